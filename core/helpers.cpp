// Timing and geometry helpers every screen uses.
//
//   sync_speed            frame-rate compensation of per-frame amounts
//   outline_offsets       where the copies of an outline go
//   screenshot numbers    a screenshot name that overwrites nothing
#include <algorithm>
#include <cmath>
#include <numbers>
#include <system_error>

#include "core/core.h"
#include "engine/base/value.h"

namespace game {

double sync_speed(double measured_fps, double v) {
  // A rate above 60 counts as 60: the correction only ever speeds up, so a
  // step never shrinks to zero or turns round on a fast machine.
  double fps = std::min(measured_fps, double(room_speed));
  double f = (room_speed - fps) / room_speed;
  if (f < 1) return v + v * f;
  return v;  // no rate measured yet
}

std::vector<std::pair<double, double>> outline_offsets(double r, int n) {
  std::vector<std::pair<double, double>> out;
  if (n <= 0) return out;
  double step = 360.0 / n;
  // Counting copies rather than adding up angles keeps n = 3 or 7 from
  // gaining or losing a copy to rounding.
  for (int i = 0; 45 + i * step < 405 - 1e-9; ++i) {
    double a = (45 + i * step) * std::numbers::pi / 180;
    out.emplace_back(r * std::cos(a), -r * std::sin(a));
  }
  return out;
}

int next_screenshot_number(const State& s) {
  std::filesystem::path dir = s.data_dir / "Screens";
  int next = std::max(s.num, 0);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with("Screen_") || !name.ends_with(".png")) continue;
    std::string digits = name.substr(7, name.size() - 11);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    next = std::max(next, std::stoi(digits) + 1);
  }
  return next;
}

std::filesystem::path screenshot_path(const State& s, int number) {
  return s.data_dir / "Screens" / ("Screen_" + std::to_string(number) + ".png");
}

}  // namespace game
