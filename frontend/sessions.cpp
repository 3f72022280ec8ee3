// The session change and the session keys.
//
//   keys          the reader, the facts a joiner checks, the refusal rules
//   branches      B the host's new session, C a joiner's check, D a join
//                 that ended outside a game session; A, the end screen's,
//                 is with the round's flow (round_flow.cpp)
//   session_init  the branch of the current room
#include <algorithm>
#include <cmath>
#include <string>

#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"

namespace game {

// Keys ------------------------------------------------------------------------------

const std::array<const char*, 7> setting_keys = {"recommended", "lightdistance", "votingtime", "killcooldown",
                                                 "movespeed",   "roundtime",     "killdistance"};

std::optional<int64_t> SessionKey::whole_in(int64_t lo, int64_t hi) const {
  if (!is_number() || !std::isfinite(number) || std::floor(number) != number) return std::nullopt;
  if (number < static_cast<double>(lo) || number > static_cast<double>(hi)) return std::nullopt;
  return static_cast<int64_t>(number);
}

std::optional<double> SessionKey::finite() const {
  if (!is_number() || !std::isfinite(number)) return std::nullopt;
  return number;
}

std::string session_section(int64_t session) { return std::to_string(session); }

// A key the copy does not hold reads "" from the client; asking whether it
// exists keeps it apart from a stored empty text.
SessionKey read_session_key(ClientRoutines& client, int64_t session, const std::string& key) {
  SessionKey k;
  const std::string section = session_section(session);
  if (!client.cvn_ini_game_exists(section, key)) return k;
  eng::Value v = client.cvn_ini_game_read(section, key);
  if (v.is_number()) {
    k.kind = SessionKey::Kind::number;
    k.number = v.num();
  } else {
    k.kind = SessionKey::Kind::text;
    k.text = v.text();
  }
  return k;
}

SessionFacts read_session_facts(ClientRoutines& client, int64_t session) {
  auto key = [&](const char* name) { return read_session_key(client, session, name); };
  SessionFacts f;
  auto players = key("players").whole_in(4, 12);
  auto imposters = key("imposters").whole_in(1, 3);
  auto inprogress = key("inprogress").whole_in(0, 1);
  f.valid = players && imposters && inprogress;
  if (f.valid) {
    f.players = *players;
    f.imposters = *imposters;
    f.inprogress = *inprogress;
  }
  f.is_private = key("private").whole_in(1, 1).has_value();
  // Counts the host has not written yet (or garbled) count nobody.
  f.tamselcount = key("tamselcount").whole_in(0, 12).value_or(0);
  f.roguecount = key("roguecount").whole_in(0, 12).value_or(0);
  return f;
}

int join_refusal(const SessionFacts& f, int count, int own_team) {
  if (count > f.players) return error_session_full;
  if (own_team == team_crew && f.tamselcount == f.players - f.imposters) return error_team_full;
  if (own_team == team_imposter && f.roguecount == f.imposters) return error_team_full;
  if (f.inprogress == 1) return error_session_full;
  return 0;
}

namespace {

void goto_room(eng::Runtime& rt, const char* name) {
  int room = rt.room_index(name);
  if (room >= 0) rt.goto_room(room);
}

// Back to the session that was left, with the reason on the panel.
void refuse(eng::Runtime& rt, ClientRoutines& client, int code) {
  State& s = state(rt);
  client.cvn_session_join(static_cast<int64_t>(s.last_session));
  error_init(s, code);
}

// B: the host's new session gets its sixteen keys, in this order.
void publish_session(eng::Runtime& rt, ClientRoutines& client, int64_t session) {
  State& s = state(rt);
  FrontEnd& fe = frontend(rt);
  const std::string section = session_section(session);
  auto put = [&](const char* key, const eng::Value& v) { client.cvn_ini_game_write(section, key, v); };
  put("players", fe.max_players);
  put("imposters", fe.imposters);
  put("private", fe.private_session);
  put("inprogress", 0);
  put("hostname", client.cvn_self_name());
  put("tamselcount", 0);
  put("roguecount", 0);
  put("gamemode", s.mode);
  put("recommended", s.settings.get(settings_col::setting, setting_row::recommended));
  for (int row = setting_row::light_distance; row <= setting_row::kill_distance; ++row)
    put(setting_keys[static_cast<size_t>(row)], setting_global(s, row));
  put("language", s.language);
  goto_room(rt, rm_lobby);
}

// A setting from a session key: a finite number, kept within its row's
// range and put on its step; anything else leaves the own value.
void adopt_setting(State& s, int row, const SessionKey& key) {
  auto v = key.finite();
  if (!v) return;
  const double lo = s.settings.get(settings_col::minimum, row).num();
  const double hi = s.settings.get(settings_col::maximum, row).num();
  const double inc = s.settings.get(settings_col::increment, row).num();
  double value = std::clamp(*v, lo, hi);
  if (inc > 0) value = std::min(hi, lo + std::round((value - lo) / inc) * inc);
  setting_global(s, row) = value;
  s.settings.set(settings_col::setting, row, setting_shown(row, value));
}

void adopt_settings(eng::Runtime& rt, ClientRoutines& client, int64_t session) {
  State& s = state(rt);
  SessionKey flag = read_session_key(client, session, "recommended");
  if (flag.is_number() && (flag.number == 1 || flag.number == -1)) {
    s.recommended = flag.number;
    s.settings.set(settings_col::setting, setting_row::recommended, flag.number);
  }
  for (int row = setting_row::light_distance; row <= setting_row::kill_distance; ++row)
    adopt_setting(s, row, read_session_key(client, session, setting_keys[static_cast<size_t>(row)]));
}

// Whether `invites` holds the session, and taking its row out.
int invite_row(const State& s, int64_t session) {
  for (int r = 0; r < s.invites.height(); ++r) {
    const eng::Value& v = s.invites.get(invites_col::session_id, r);
    if (v.is_number() && v.num() == static_cast<double>(session)) return r;
  }
  return -1;
}

void delete_invite(State& s, int64_t session) {
  int r = invite_row(s, session);
  if (r >= 0) eng::remove_row(s.invites, r);
}

// C: a joiner checks the session it arrived in. Keys a host never wrote
// that way refuse it before anything is adopted.
void check_joined(eng::Runtime& rt, ClientRoutines& client, int64_t session, int count) {
  State& s = state(rt);
  SessionFacts f = read_session_facts(client, session);
  if (!f.valid) return refuse(rt, client, error_session_gone);
  adopt_settings(rt, client, session);
  if (f.is_private && invite_row(s, session) < 0) return refuse(rt, client, error_session_gone);
  delete_invite(s, session);
  if (int code = join_refusal(f, count, s.team)) return refuse(rt, client, code);
  clear_grids(s);
  goto_room(rt, rm_lobby);
}

// D: the join ended outside a game session. A refusal's own text stays on
// the panel; 58 only says something when nothing else has.
void join_failed(eng::Runtime& rt) {
  State& s = state(rt);
  if (s.last_session == 0) return;
  s.last_session = 0;
  if (s.error.empty()) error_init(s, error_session_gone);
  if (JoinFields* j = join_screen(rt)) j->spinner.load = 0;
}

}  // namespace

// session_init -----------------------------------------------------------------------

void session_init(eng::Runtime& rt, int64_t) {
  ClientRoutines* client = find_client_routines(rt);
  if (!client) return;
  State& s = state(rt);
  const std::string room = rt.room_name();
  if (room == rm_end) return end_screen_session_change(rt, *client);
  if (room != rm_team && room != rm_join) return;
  const int64_t session = client->cvn_session_current_id();
  const bool game_session = client->cvn_session_type(session) == session_game;
  if (game_session && s.host == 1) return publish_session(rt, *client, session);
  if (game_session) return check_joined(rt, *client, session, client->cvn_session_player_count(session));
  join_failed(rt);
}

}  // namespace game
