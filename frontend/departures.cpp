// Departures: every client notices for itself that a listed member is
// gone, shows the notice, in a round marks the member and frees what it
// held, and ends the round when too few are left; the host role passes on
// when its holder goes; phones left alone too long are sent to the login.
//
//   present      who counts as present
//   notices      players_left
//   round marks  dead, ally, infected
//   map objects  consoles and vents of departed members
//   endings      the classic and the infected round
//   players_leave, host_handover, kick_inactivity
#include <algorithm>
#include <cmath>
#include <string>

#include "core/core.h"
#include "frontend/frontend.h"
#include "frontend/lobby_parts.h"
#include "round/round.h"

namespace game {

using namespace lobby;
namespace col = players_col;

namespace {

// Present ------------------------------------------------------------------------------------

struct Roster {
  State& s;
  ClientRoutines& client;
  std::string own;
  bool present(int row) const {
    const eng::Value& v = s.players.get(col::name, row);
    return v.is_text() && member_present(client, own, v.text());
  }
  bool own_row(int row) const {
    const eng::Value& v = s.players.get(col::name, row);
    return v.is_text() && same_name(v.text(), own);
  }
};

bool in_round(const eng::Runtime& rt) { return rt.room_name() != rm_lobby; }

// Notices -------------------------------------------------------------------------------------

// A departed member is noted once: while its name has a notice row.
bool note_departure(State& s, const std::string& name) {
  if (find_name(s.players_left, notice_col::name, name) >= 0) return false;
  s.players_left.add_row({name, notice_col::start_frames});
  return true;
}

// Finished notices leave the lobby's list; in a round they stay.
void drop_finished_notices(State& s) {
  s.players_left.sort(notice_col::time_left, false);
  while (s.players_left.height() > 0 && s.players_left.num(notice_col::time_left, s.players_left.height() - 1) <= 0)
    s.players_left.resize(s.players_left.width(), s.players_left.height() - 1);
}

// Round marks ------------------------------------------------------------------------------------

void mark_absent(const Roster& ro) {
  eng::Grid& p = ro.s.players;
  if (p.width() < col::round_width) return;
  for (int r = 0; r < p.height(); ++r) {
    if (ro.own_row(r) || ro.present(r)) continue;
    p.set(col::dead, r, 1);
    if (p.num(col::team, r) == team_crew) p.set(col::ally, r, 1);
    if (ro.s.mode == mode_infected) p.set(col::team, r, team_imposter);
  }
}

// Endings -------------------------------------------------------------------------------------

// While this client's meeting runs (its voting, reveal or outcome), the
// meeting's outcome comes first: a quicker client may have carried out the
// same ejection already, and its ejected imposter's way to the end screen
// reads here as a departure that would end the round as a disconnection.
bool meeting_running(eng::Runtime& rt) {
  eng::Instance* ctl = world::find_controller(rt);
  if (!ctl) return false;
  const world::ControllerFields& c = world::controller_fields(*ctl);
  return c.enable_chat_window == 1 || c.enable_vote_result == 1;
}

// Every present row counts alike, the own row whether its player is dead or
// not: so every client that sees the same members reaches the same ending.
void classic_ending(eng::Runtime& rt, const Roster& ro) {
  State& s = ro.s;
  if (meeting_running(rt)) return;
  int crew = 0, imposters = 0;
  for (int r = 0; r < s.players.height(); ++r) {
    if (!ro.present(r)) continue;
    if (s.players.num(col::team, r) == team_imposter) ++imposters;
    else ++crew;
  }
  const bool all_dealt = s.set_team == s.players.height();
  if (crew > imposters && !(imposters == 0 && all_dealt)) return;
  for (eng::Instance* body : rt.instances(world::kinds::DeadPlayer)) rt.destroy(*body);
  const bool decides = s.mode == mode_chosen || all_dealt;
  if (decides && s.result == result_none) {
    s.result = result_disconnected;
    world::start_fade(rt);
  }
}

void infected_ending(eng::Runtime& rt, const Roster& ro) {
  State& s = ro.s;
  if (s.set_team != s.players.height() || s.result != result_none) return;
  int infected = 0, survivors = 0;
  for (int r = 0; r < s.players.height(); ++r) {
    if (!ro.present(r)) continue;
    if (s.players.num(col::team, r) == team_imposter) ++infected;
    else ++survivors;
  }
  if (survivors == 0) s.result = result_imposters_won;
  else if (infected == 0) s.result = result_crew_won;
  else return;
  world::start_fade(rt);
}

}  // namespace

// players_leave -------------------------------------------------------------------------------

void players_leave(eng::Runtime& rt) {
  State& s = state(rt);
  ClientRoutines* client = find_client_routines(rt);
  if (s.online == 0 || !client) return;
  if (s.players_left.width() == 0) s.players_left.resize(notice_col::width, 0);
  const Roster ro{s, *client, client->cvn_self_name()};
  const bool round = in_round(rt);
  for (int r = 0; r < s.players.height(); ++r) {
    const eng::Value& cell = s.players.get(col::name, r);
    if (!cell.is_text() || ro.present(r)) continue;
    if (!note_departure(s, cell.text())) continue;
    world::release_departed_objects(rt);
  }
  // Every frame of a round, not only with a new notice: a member who went
  // while the fade led out of the lobby was noted there, where nobody is
  // marked, and must still count as dead once the round is on.
  if (round && s.result == result_none) mark_absent(ro);
  if (!round) {
    drop_finished_notices(s);
    return;
  }
  if (s.mode == mode_random || s.mode == mode_chosen) classic_ending(rt, ro);
  else if (s.mode == mode_infected) infected_ending(rt, ro);
}

// host_handover -----------------------------------------------------------------------------------

// The greatest name among the present members (by character codes), so that
// every client reaches the same one; a departed host's row, which a round
// keeps, is passed over.
void host_handover(eng::Runtime& rt) {
  State& s = state(rt);
  ClientRoutines* client = find_client_routines(rt);
  if (s.online == 0 || !client) return;
  const int64_t session = client->cvn_session_current_id();
  const SessionKey hostname = read_session_key(*client, session, "hostname");
  if (hostname.kind == SessionKey::Kind::text && client->cvn_other_find_by_name(hostname.text) != -1) return;
  const Roster ro{s, *client, client->cvn_self_name()};
  const std::string* greatest = nullptr;
  for (int r = 0; r < s.players.height(); ++r) {
    if (!ro.present(r)) continue;
    const std::string& name = row_name(s.players, r);
    if (!greatest || *greatest < name) greatest = &name;
  }
  if (!greatest || !same_name(*greatest, ro.own) || s.host != 0) return;
  s.host = 1;
  write_session_key(*client, "hostname", ro.own);
  frontend(rt).private_session = 0;
  write_session_key(*client, "private", 0);
  // A host gone during its countdown stopped it on every client, but only
  // a host makes the session joinable again, and there was none then: the
  // new one does, as long as no round is under way.
  if (!in_round(rt) && s.start == start_idle) write_session_key(*client, "inprogress", 0);
}

// kick_inactivity -------------------------------------------------------------------------------------

// Two frames 30 s or more apart on the monotonic clock, on a phone, in the
// lobby or the round: the player was away (the app in the background) and
// the session has moved on. A wall clock set back or forward kicks nobody.
void kick_inactivity(eng::Runtime& rt) {
  const eng::OsType os = rt.platform().os;
  if (os != eng::OsType::android && os != eng::OsType::ios) return;
  const std::string room = rt.room_name();
  if (room != rm_lobby && room != rm_map1) return;
  world::ControllerFields* c = controller(rt);
  if (!c) return;
  const int64_t now = rt.platform().now_us();
  const int64_t before = c->last_frame_us;
  c->last_frame_us = now;
  if (before < 0 || now - before < inactivity_limit_us) return;
  State& s = state(rt);
  if (ClientRoutines* client = find_client_routines(rt)) client->cvn_logout();
  clear_grids(s);
  error_init(s, error_inactive);
  const int login = rt.room_index(rm_login);
  if (login >= 0) rt.goto_room(login);
}

}  // namespace game
