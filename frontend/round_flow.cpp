// The front end's part in the round's flow: the team assignments of the
// round start, the host's call back to the lobby from the end screen, the
// end screen's session change, and the resets on entering the lobby.
//
//   teams       get_team
//   play again  get_host, end_screen_session_change
//   lobby       lobby_init
#include <string>

#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"

namespace game {

namespace {

void goto_room(eng::Runtime& rt, const char* name) {
  const int room = rt.room_index(name);
  if (room >= 0) rt.goto_room(room);
}

eng::Instance* own_player(eng::Runtime& rt) {
  const eng::KindId k = rt.kind_by_name("Player");
  return k == eng::no_kind ? nullptr : rt.first(k);
}

}  // namespace

// Teams -------------------------------------------------------------------------------

void get_team(eng::Runtime& rt, const std::string& name, int team) {
  State& s = state(rt);
  const int row = s.players.find(players_col::name, eng::Value(name));
  if (row >= 0) s.players.set(players_col::team, row, team);
  ClientRoutines* client = find_client_routines(rt);
  if (client && name == client->cvn_self_name()) {
    s.team = team;
    FrontEnd& fe = frontend(rt);
    const int zombie = fe.sprite_number ? fe.sprite_number("spr_zombie_walk") : -1;
    eng::Instance* own = own_player(rt);
    if (s.mode == mode_infected && team == team_imposter && own && zombie >= 0) own->sprite = zombie;
  }
  // The round start waits until every row is dealt.
  if (s.set_team != s.players.height()) s.set_team += 1;
}

// Play again ----------------------------------------------------------------------------

void get_host(eng::Runtime& rt, int64_t sender, int64_t session) {
  State& s = state(rt);
  RoundHooks& h = round_hooks(rt);
  const EndScreenHook end = h.end_screen ? h.end_screen(rt) : EndScreenHook{};
  if (!end.sub_menu || static_cast<double>(session) != s.last_session) return;
  // Only the host the end screen knew reopens the lobby.
  if (end.host_id != 0 && sender != end.host_id) return;
  s.start = start_idle;
  if (*end.sub_menu != 1) return;
  ClientRoutines* client = find_client_routines(rt);
  if (!client) return;
  clear_grids(s);
  client->cvn_session_join(static_cast<int64_t>(s.last_session));
  s.last_session = static_cast<double>(client->cvn_session_current_id());
}

void end_screen_session_change(eng::Runtime& rt, ClientRoutines& client) {
  State& s = state(rt);
  const int64_t session = client.cvn_session_current_id();
  if (client.cvn_session_type(session) != session_game || s.host != 0 || s.start != start_idle) return;
  const auto players = read_session_key(client, session, "players").whole_in(4, 12);
  const auto inprogress = read_session_key(client, session, "inprogress").whole_in(0, 1);
  const int count = client.cvn_session_player_count(session);
  // Keys no host writes that way count as a session that cannot be entered.
  if (!players || !inprogress || count > *players || *inprogress == 1) {
    client.cvn_session_join(static_cast<int64_t>(s.last_session));
    error_init(s, error_session_full);
    goto_room(rt, rm_join);
    return;
  }
  goto_room(rt, rm_lobby);
}

// Lobby -----------------------------------------------------------------------------------

void lobby_init(eng::Runtime& rt) {
  customise_init(rt);
  State& s = state(rt);
  s.start = start_idle;
  s.result = result_none;
  frontend(rt).message.clear();
  s.set_team = 0;
  s.error.clear();
  // In chosen sides no team is dealt: the side picked is the side played.
  if (s.mode != mode_chosen) s.team = team_none;
}

}  // namespace game
