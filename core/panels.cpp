// The error panel's text and the loading spinner's clock.
//
//   error texts   the fixed English text of codes 54 to 60
//   error_init    a code to the panel text, or a new name and another login
//   spinner       load_init, load_bar_step, load_timeout
//
// The drawing of both panels is in drawing.cpp, which needs the renderer;
// what is here decides what they show and builds without it.
#include <cstdint>
#include <limits>

#include "core/core.h"
#include "engine/base/text.h"

namespace game {

namespace {

struct ErrorText {
  int code;
  const char* text;
};

// "verion" is misspelt on purpose: this is the game's own wording of the
// message, and it stays exactly so.
constexpr ErrorText errors[] = {
    {error_outdated, "Download the latest verion!"},
    {error_no_connection, "No connection found."},
    {error_session_full, "Session is full or#has already started."},
    {error_team_full, "Session has maximum players#on your team."},
    {error_session_gone, "Session is no longer available."},
    {error_inactive, "You may have been inactive or#your connection is slow."},
    {error_kicked, "You were kicked."},
};

constexpr int spinner_frames = 5 * room_speed;

// A taken name is tried again as its letters and the next number, up to 10.
void relogin_renamed(State& s) {
  int64_t d = name_digits_value(s.username);
  if (d < 0 || d > 9) return;
  s.username = eng::strip_digits(s.username) + std::to_string(d + 1);
  if (!s.network) return;
  s.network->cvn_login_set_username(s.username);
  s.network->cvn_login_execute();
}

}  // namespace

std::string error_text(int code) {
  for (const ErrorText& e : errors)
    if (e.code == code) return e.text;
  return {};
}

int64_t name_digits_value(std::string_view name) {
  constexpr int64_t int64_max = std::numeric_limits<int64_t>::max();
  int64_t v = 0;
  for (char c : eng::digits_only(name)) {
    int digit = c - '0';
    v = v > (int64_max - digit) / 10 ? int64_max : v * 10 + digit;
  }
  return v;
}

void error_init(State& s, int code) {
  if (code == login_password_required || code == login_name_in_use) {
    relogin_renamed(s);
    return;
  }
  std::string text = error_text(code);
  if (!text.empty()) s.error = text;
}

void load_init(LoadSpinner& sp) {
  sp.load = 1;
  sp.load_timer = spinner_frames;
  sp.load_index = 0;
}

void load_bar_step(State& s, LoadSpinner& sp, int loading_frames) {
  if (sp.load_index < loading_frames) sp.load_index += 0.25;
  else sp.load_index = 0;
  if (sp.load_timer > 0) sp.load_timer -= 1;
  // The 300th drawn frame is the last: the time-out comes with it, not one
  // frame later.
  if (sp.load_timer <= 0 && sp.load == 1) load_timeout(s, sp);
}

void load_timeout(State& s, LoadSpinner& sp) {
  error_init(s, error_no_connection);
  sp.load = 0;
}

}  // namespace game
