/*
 * Supplies clocks, seeds, messages and outside requests, with the mode chosen at construction
 * deciding between the machine and manual values. In test mode the clocks and seeds come from
 * fields and a counter, so runs repeat. Messages pass through debug(), which keeps a bounded
 * history; warn() and fatal() build on it.
 */
#include "engine/base/platform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace eng {

int logical_width_for(int display_width, int display_height, int last_width) {
  if (display_width <= 0 || display_height <= 0) return last_width;
  // A display of 1138 by 640 gives 320 * 1138 / 640 = 569. Working in double keeps the product
  // from overflowing int, and a very narrow display still gets width 1.
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(logical_height) * display_width / display_height)));
}

Platform::Platform(Mode mode) : mode_(mode) {
  if (mode_ == Mode::real) echo_debug = echo_warnings = true;
}

int64_t Platform::now_us() const {
  if (mode_ == Mode::test) return manual_us_;
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

WallTime Platform::wall_clock() const {
  std::time_t t;
  if (mode_ == Mode::test) {
    // Move the set time on by the monotonic time passed since it was set.
    std::tm base{};
    base.tm_year = manual_wall_.year - 1900;
    base.tm_mon = manual_wall_.month - 1;
    base.tm_mday = manual_wall_.day;
    base.tm_hour = manual_wall_.hour;
    base.tm_min = manual_wall_.minute;
    base.tm_sec = manual_wall_.second;
    // timegm and gmtime_r both work in UTC, so the machine's time zone does not shift the set
    // time. Whole seconds count: 1,500,000 us moves it on by 1.
    t = timegm(&base) + (manual_us_ - manual_us_at_wall_) / 1000000;
  } else {
    t = std::time(nullptr);
  }
  std::tm tm{};
  if (mode_ == Mode::test) gmtime_r(&t, &tm);
  else localtime_r(&t, &tm);
  return WallTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void Platform::randomize() {
  if (fixed_seed) {
    random.seed(*fixed_seed);
  } else if (mode_ == Mode::real) {
    std::random_device rd;
    random.seed((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(now_us()));
  } else {
    // The counter starts at 1 and is raised first, so the seeds run 2, 3, 4 and so on.
    random.seed(++seed_counter_);
  }
}

void Platform::debug(const std::string& line) {
  if (debug_lines_.size() >= 1000) debug_lines_.erase(debug_lines_.begin());
  debug_lines_.push_back(line);
  if (echo_debug) std::fprintf(stderr, "%s\n", line.c_str());
}

void Platform::warn(const std::string& line) {
  debug(line);
  // With echo_debug on, debug() has already printed the line.
  if (echo_warnings && !echo_debug) std::fprintf(stderr, "airlock: %s\n", line.c_str());
}

void Platform::fatal(const std::string& text) {
  debug("fatal: " + text);
  if (on_fatal) on_fatal(text);
  // The handler has run by now in either mode; when it returns, the call still ends in a throw or
  // an exit.
  if (mode_ == Mode::test) throw FatalError(text);
  std::fprintf(stderr, "Airlock: fatal error: %s\n", text.c_str());
  std::exit(1);
}

void Platform::open_url(const std::string& url) {
  opened_urls.push_back(url);
  debug("open url: " + url);
  if (on_open_url) on_open_url(url);
}

void Platform::notify(const std::string& title, const std::string& text, double delay_s) {
  notifications.push_back(Notification{title, text, delay_s});
}

}  // namespace eng
