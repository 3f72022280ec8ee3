// The handlers of the lobby's messages.
//
//   get_setting       a host's step of a match setting, or Recommended
//   get_start         the countdown, in the lobby only
//   kick_player       back to the session the player came from
//   get_invite        an invitation, checked and kept
//   get_notification  a local notification, at most once a minute
#include <cmath>
#include <string>

#include "core/core.h"
#include "engine/base/text.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"

namespace game {

namespace {

void goto_room(eng::Runtime& rt, const char* name) {
  int room = rt.room_index(name);
  if (room >= 0) rt.goto_room(room);
}

int setting_row_named(const State& s, const std::string& name) {
  for (int r = 0; r < s.settings.height(); ++r) {
    const eng::Value& v = s.settings.get(settings_col::name, r);
    if (v.is_text() && v.text() == name) return r;
  }
  return -1;
}

void set_flag(State& s, double flag) {
  s.recommended = flag;
  s.settings.set(settings_col::setting, setting_row::recommended, flag);
}

// Only the host's own client writes the session's keys.
void write_key(eng::Runtime& rt, const char* key, double value) {
  if (state(rt).host != 1) return;
  ClientRoutines* client = find_client_routines(rt);
  if (client) client->cvn_ini_game_write(session_section(client->cvn_session_current_id()), key, value);
}

void restore_recommended(eng::Runtime& rt, State& s) {
  if (s.settings.get(settings_col::setting, setting_row::recommended).num() == 1) return;
  set_flag(s, 1);
  for (int row = setting_row::light_distance; row <= setting_row::kill_distance; ++row) {
    double v = s.settings.get(settings_col::recommended_value, row).num();
    setting_global(s, row) = v;
    s.settings.set(settings_col::setting, row, setting_shown(row, v));
  }
  write_key(rt, "recommended", 1);
  for (int row = setting_row::light_distance; row <= setting_row::kill_distance; ++row)
    write_key(rt, setting_keys[static_cast<size_t>(row)], setting_global(s, row));
}

bool same_name(std::string_view a, std::string_view b) { return eng::equals_nocase(a, b); }

}  // namespace

void get_setting(eng::Runtime& rt, const std::string& name, int step) {
  State& s = state(rt);
  const int row = setting_row_named(s, name);
  if (row == setting_row::recommended) return restore_recommended(rt, s);
  if (row < 0) return;
  const double lo = s.settings.get(settings_col::minimum, row).num();
  const double hi = s.settings.get(settings_col::maximum, row).num();
  const double inc = s.settings.get(settings_col::increment, row).num();
  double& value = setting_global(s, row);
  // Any step but +1 lowers: the sender's minus is the only other.
  if (step == 1 && value < hi) value += inc;
  else if (step != 1 && value > lo) value -= inc;
  else return;
  s.settings.set(settings_col::setting, row, setting_shown(row, value));
  set_flag(s, -1);
  write_key(rt, "recommended", -1);
  write_key(rt, setting_keys[static_cast<size_t>(row)], value);
}

// A late echo must not run "Starting in" through a round: the countdown
// belongs to the lobby before its fade.
void get_start(eng::Runtime& rt) {
  if (rt.room_name() != rm_lobby || fade_exists(rt)) return;
  state(rt).start = start_countdown;
  if (controller_exists(rt)) {
    RoundHooks& h = round_hooks(rt);
    if (h.start_countdown) h.start_countdown(rt, start_countdown_frames);
    else if (eng::Instance* c = rt.first(rt.kind_by_name("Controller"))) {
      c->set_var("enable_start_button", 1);
      c->set_var("start_timer", start_countdown_frames);
    }
  }
}

// The reason is always 60: the codes 1 and 5 would log the player in again
// under another name. A kick counts only where a host can give one.
void kick_player(eng::Runtime& rt, int64_t) {
  const std::string room = rt.room_name();
  if (room != rm_lobby && room != rm_map1) return;
  State& s = state(rt);
  ClientRoutines* client = find_client_routines(rt);
  if (client) {
    int64_t back = static_cast<int64_t>(s.last_session);
    if (back == 0) {
      // A host's own session has nothing to go back to: the first hub.
      for (int i = 0; i < client->cvn_session_count(); ++i) {
        int64_t id = client->cvn_session_id(i);
        if (client->cvn_session_type(id) == session_hub) {
          back = id;
          break;
        }
      }
    }
    client->cvn_session_join(back);
  }
  clear_grids(s);
  s.host = 0;
  error_init(s, error_kicked);
  goto_room(rt, rm_join);
}

void get_invite(eng::Runtime& rt, int64_t sender, const std::string& inviter, const std::string& sent_to,
                int64_t session) {
  if (session < 1 || session > 65535) return;
  ClientRoutines* client = find_client_routines(rt);
  if (!client || !same_name(sent_to, client->cvn_self_name())) return;
  // A known member cannot invite in another's name.
  std::string known = sender == client->cvn_self_playerid() ? client->cvn_self_name()
                                                             : client->cvn_other_get_string(sender, "name");
  if (!known.empty() && !same_name(known, inviter)) return;
  State& s = state(rt);
  bool friend_of_ours = false;
  for (int r = 0; r < s.friends.height() && !friend_of_ours; ++r) {
    const eng::Value& v = s.friends.get(friends_col::name, r);
    friend_of_ours = v.is_text() && v.text() == inviter;
  }
  if (!friend_of_ours) return;
  for (int r = 0; r < s.invites.height(); ++r) {
    const eng::Value& v = s.invites.get(invites_col::session_id, r);
    if (v.is_number() && v.num() == static_cast<double>(session)) return;
  }
  if (s.invites.height() >= static_cast<int>(invites_limit)) eng::remove_row(s.invites, 0);
  int row = s.invites.add_row();
  s.invites.set(invites_col::inviter, row, inviter);
  s.invites.set(invites_col::session_id, row, static_cast<double>(session));
  SessionKey mode = read_session_key(*client, session, "gamemode");
  if (!mode.is_number() || mode.number != s.mode) return;
  if (JoinFields* j = join_screen(rt); j && j->new_invite == 0) j->new_invite = 1;
}

void get_notification(eng::Runtime& rt, int64_t) {
  FrontEnd& fe = frontend(rt);
  const int64_t now = static_cast<int64_t>(rt.frame_count());
  if (fe.notified_frame >= 0 && now - fe.notified_frame < notification_interval) {
    rt.platform().debug("lobby notification dropped: one was posted less than a minute ago");
    return;
  }
  fe.notified_frame = now;
  rt.platform().notify("New Lobby Created!", "A lobby has opened with your chosen settings", 0);
  rt.platform().debug("message box: worked");
}

}  // namespace game
