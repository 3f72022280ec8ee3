// Platform services: everything the game asks of the operating system, each
// a plain field or a small recorder that a test can set and read. A runtime
// owns one Platform; nothing here is process-wide.
//
//   screen     the logical screen's height and its width rule
//   facts      os type, display size, network status
//   time       monotonic ms/us clocks, wall clock, measured frame rate
//   random     the runtime's generator
//   output     debug lines, the fatal error
//   stand-ins  web pages, on-screen keyboard, local notifications, adverts
//
// In Mode::real the clocks read the machine and fatal() ends the program;
// in Mode::test the clocks stand still until advanced and fatal() throws
// FatalError with the exact text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/random.h"

namespace eng {

enum class OsType { desktop, android, ios };

struct WallTime {
  int year = 2026, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The on-screen text keyboard of phones; on desktop it only records.
struct VirtualKeyboard {
  bool visible = false;
  int kind = 0;          // what was asked for (text, number ...)
  std::string text;      // its text buffer
  int height = 0;        // reported height in display pixels
  int shows = 0, hides = 0;
  void show(int kind_) { visible = true; kind = kind_; ++shows; }
  void hide() { visible = false; ++hides; }
};

struct Notification {
  std::string title, text;
  double delay_s;
};

// The advertising service, a stand-in: it records what was asked and reports
// an interstitial loaded once one was requested. No advert is ever shown.
struct AdService {
  std::string app_id = "airlock-app";               // settings
  std::string interstitial_unit_id = "airlock-interstitial";
  bool initialised = false;
  bool loaded = false;
  int load_requests = 0;
  std::string last_init_id, last_unit_id;
  void init(const std::string& id) { initialised = true; last_init_id = id; }
  void load_interstitial(const std::string& unit) { last_unit_id = unit; ++load_requests; loaded = true; }
  bool interstitial_loaded() const { return loaded; }
};

// The logical screen the game draws on: 320 pixels high, as wide as the
// display's aspect keeps it. A display that reports no size keeps the last
// width (a square screen when there is none yet) rather than dividing by
// zero. The window shell and the game core both size by this rule.
constexpr int logical_height = 320;
int logical_width_for(int display_width, int display_height, int last_width = logical_height);

class Platform {
 public:
  enum class Mode { real, test };
  explicit Platform(Mode mode = Mode::test);

  Mode mode() const { return mode_; }

  // Facts.
  OsType os = OsType::desktop;
  int display_width = 1138;
  int display_height = 640;
  bool network_present = true;

  // Time. In Test mode the monotonic clock moves only by advance_us().
  int64_t now_us() const;
  int64_t now_ms() const { return now_us() / 1000; }
  void advance_us(int64_t us) { manual_us_ += us; }
  WallTime wall_clock() const;
  // Test mode: the wall clock stands at this time (and moves with advance_us).
  void set_wall_clock(const WallTime& t) { manual_wall_ = t; manual_us_at_wall_ = manual_us_; }
  // The frame rate actually reached, as the engine measured it (or a test set).
  double measured_fps = 60;

  Random random;
  // A fresh seed: from the machine in Real mode, a counter in Test mode;
  // with fixed_seed set, always that one, so a run can be repeated.
  void randomize();
  std::optional<uint64_t> fixed_seed;

  // Output. Every debug line is kept (the last 1000) and, when echo_debug is
  // set, written to standard error.
  void debug(const std::string& line);
  const std::vector<std::string>& debug_lines() const { return debug_lines_; }
  bool echo_debug = false;
  // A problem the player must hear of although the game goes on (a save
  // file it cannot use): a debug line, and with echo_warnings on standard
  // error even when debug lines are not echoed there. The program sets it in
  // a headless run too, which steps on the Test mode's clocks.
  void warn(const std::string& line);
  bool echo_warnings = false;
  // Ends the program with the platform's error box (standard error here);
  // throws FatalError in Test mode. A program can install its own handler.
  [[noreturn]] void fatal(const std::string& text);
  std::function<void(const std::string&)> on_fatal;

  // Stand-ins.
  // Every page asked for is kept; a program with a desktop hands it on to
  // on_open_url (a headless run only keeps it).
  void open_url(const std::string& url);
  std::vector<std::string> opened_urls;
  std::function<void(const std::string&)> on_open_url;
  VirtualKeyboard keyboard;
  void notify(const std::string& title, const std::string& text, double delay_s);
  std::vector<Notification> notifications;
  AdService ads;

 private:
  Mode mode_;
  int64_t manual_us_ = 0;
  WallTime manual_wall_;
  int64_t manual_us_at_wall_ = 0;
  uint64_t seed_counter_ = 1;
  std::vector<std::string> debug_lines_;
};

}  // namespace eng
