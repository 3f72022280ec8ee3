// The roster: every client's own copy of the session's members, built from
// what each member publishes about itself.
//
//   published    a member's values, checked before they enter players
//   rows         the own row, the others' rows, the friends among them
//   departures   one departed row a frame, with its colour
//   players_get  the lobby frame's upkeep
#include <cmath>
#include <string>

#include "core/core.h"
#include "frontend/frontend.h"
#include "frontend/lobby_parts.h"
#include "round/round.h"

namespace game {

using namespace lobby;
namespace col = players_col;

// Published --------------------------------------------------------------------------------

Published read_published(eng::Runtime& rt, const ClientRoutines& client, int64_t player) {
  const State& s = state(rt);
  Published p;
  const double colour = client.cvn_other_get_real(player, "global.colour");
  p.colour = colour_row_of_head(rt, colour) >= 0 ? colour : 0;
  p.rank = world::peer_rank(client, player);
  p.team = world::peer_team(client, player);
  p.hat = world::peer_hat(s, client, player);
  return p;
}

namespace {

// Rows -----------------------------------------------------------------------------------------

void set_if_changed(eng::Grid& g, int column, int row, double v) {
  if (g.num(column, row) != v || !g.get(column, row).is_number()) g.set(column, row, v);
}

void write_values(eng::Grid& g, int row, const Published& p) {
  set_if_changed(g, col::colour, row, p.colour);
  set_if_changed(g, col::rank, row, p.rank);
  set_if_changed(g, col::team, row, p.team);
  set_if_changed(g, col::hat, row, p.hat);
}

int append_row(eng::Grid& g, const std::string& name, const Published& p) {
  const int row = g.add_row({name});
  write_values(g, row, p);
  return row;
}

// Friends in the session come first; the sort keeps the order among equals.
void set_in_session(State& s, const std::string& name, int in_session, const double* rank) {
  const int f = find_name(s.friends, friends_col::name, name);
  if (f < 0) return;
  s.friends.set(friends_col::in_session, f, in_session);
  if (rank && s.friends.num(friends_col::rank, f) != *rank) s.friends.set(friends_col::rank, f, *rank);
  s.friends.sort(friends_col::in_session, false);
}

void publish_own(const State& s, ClientRoutines& client) {
  client.cvn_self_set("global.colour", s.colour);
  client.cvn_self_set("global.rank", s.rank);
  client.cvn_self_set("global.team", s.team);
  client.cvn_self_set("global.hat", s.hat);
}

void keep_own_row(State& s, ClientRoutines& client, const std::string& own) {
  const Published mine{s.colour, s.rank, static_cast<double>(s.team), s.hat};
  const int row = find_name(s.players, col::name, own);
  if (row < 0) append_row(s.players, own, mine);
  else write_values(s.players, row, mine);
  publish_own(s, client);
}

void keep_other_rows(eng::Runtime& rt, State& s, const ClientRoutines& client, int members) {
  for (int i = 0; i < members - 1; ++i) {
    const int64_t id = client.cvn_other_find(i);
    if (id == 0) continue;
    const std::string name = client.cvn_other_get_string(id, "name");
    if (name.empty()) continue;  // added once its name is known
    const Published p = read_published(rt, client, id);
    const int row = find_name(s.players, col::name, name);
    if (row >= 0) {
      write_values(s.players, row, p);
      continue;
    }
    append_row(s.players, name, p);
    set_in_session(s, name, 1, &p.rank);
  }
}

// Departures ----------------------------------------------------------------------------------

void release_colour(eng::Runtime& rt, State& s, double head) {
  const int row = colour_row_of_head(rt, head);
  if (row >= 0) s.colours.set(colours_col::chosen, row, 0);
}

// At most one row a frame goes, so two leaving together take two frames.
void remove_one_departed(eng::Runtime& rt, State& s, const ClientRoutines& client, const std::string& own) {
  for (int r = 0; r < s.players.height(); ++r) {
    const eng::Value& cell = s.players.get(col::name, r);
    if (!cell.is_text()) continue;  // a name cell of 0 or -1 marks no member
    const std::string name = cell.text();
    if (same_name(name, own) || client.cvn_other_find_by_name(name) != -1) continue;
    release_colour(rt, s, s.players.num(col::colour, r));
    eng::remove_row(s.players, r);
    set_in_session(s, name, 0, nullptr);
    return;
  }
}

}  // namespace

// players_get ----------------------------------------------------------------------------------

void players_get(eng::Runtime& rt) {
  State& s = state(rt);
  ClientRoutines* client = find_client_routines(rt);
  if (!client) return;
  if (s.players.width() == 0) s.players.resize(col::lobby_width, 0);
  const std::string own = client->cvn_self_name();
  // Once the countdown has widened it for the round, the roster belongs to
  // the round start and the departures: a stale published side must not
  // overwrite a dealt one on the way out of the lobby.
  if (s.players.width() >= col::round_width) return publish_own(s, *client);
  keep_own_row(s, *client, own);
  keep_other_rows(rt, s, *client, client->cvn_session_player_count(client->cvn_session_current_id()));
  remove_one_departed(rt, s, *client, own);
}

}  // namespace game
