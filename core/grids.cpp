// The shared grids of the controller and the logical screen.
//
//   make_grids          the six empty grids of the start-up
//   clear_grids         the way out of every session
//   set_logical_screen  320 high, as wide as the display's aspect
#include <cmath>

#include "core/core.h"

namespace game {

namespace {

// The four grids that live for one session; players is back to its lobby
// width, since a round widens it.
void empty_session_grids(State& s) {
  s.chat_log = eng::Grid(chat_log_col::width, 0);
  s.players = eng::Grid(players_col::lobby_width, 0);
  s.players_left = eng::Grid(notice_col::width, 0);
  s.players_infected = eng::Grid(notice_col::width, 0);
}

}  // namespace

void make_grids(State& s) {
  empty_session_grids(s);
  s.friends = eng::Grid(friends_col::width, 0);
  s.invites = eng::Grid(invites_col::width, 0);
}

void clear_grids(State& s) {
  empty_session_grids(s);
  // Friends and invitations outlive a session: only the session flags go.
  for (int r = 0; r < s.friends.height(); ++r) s.friends.set(friends_col::in_session, r, 0);
  for (int r = 0; r < s.colours.height(); ++r) s.colours.set(colours_col::chosen, r, 0);
}

void set_logical_screen(State& s, int display_width, int display_height) {
  s.height = eng::logical_height;
  s.width = eng::logical_width_for(display_width, display_height, s.width);
}

}  // namespace game
