// The lobby screen: its state, the start rules, the countdown and its end,
// and LobbyScreen's step.
//
//   shared       the lobby's state, names, the controller
//   start rules  the sides the others publish, when Start is enabled
//   countdown    handle_lobby, the abort, countdown_end
//   set-up       LobbyScreen's events and the round's slots
#include <algorithm>
#include <cmath>
#include <string>

#include "core/core.h"
#include "engine/base/text.h"
#include "frontend/frontend.h"
#include "frontend/lobby_parts.h"
#include "round/round.h"

namespace game {

namespace lobby {

// Shared -------------------------------------------------------------------------------------

LobbyState& lobby_state(eng::Runtime& rt) {
  // The state is made on first use, so callers get a valid reference whether or not install_lobby
  // has run.
  if (LobbyState* l = rt.find<LobbyState>()) return *l;
  return rt.emplace<LobbyState>();
}

// Each colour row's head sprite is derived from its walk sprite through the shared sprite name.
// The result is kept in LobbyState and recomputed on each call until at least one head is found.
const std::array<int, colours_col::rows>& colour_heads(eng::Runtime& rt) {
  LobbyState& l = lobby_state(rt);
  if (l.heads_known) return l.heads;
  const State& s = state(rt);
  for (int row = 0; row < colours_col::rows; ++row) {
    const int walk = static_cast<int>(s.colours.num(colours_col::sprite, row));
    // Rows beyond the grid's height get -1, which readers must treat as no head.
    l.heads[static_cast<size_t>(row)] = row < s.colours.height() ? world::sprite_sibling(rt, walk, "walk", "head") : -1;
  }
  // Without the art's names nothing is known yet; ask again next time.
  l.heads_known = std::any_of(l.heads.begin(), l.heads.end(), [](int h) { return h >= 0; });
  return l.heads;
}

int colour_row_of_head(eng::Runtime& rt, double head) {
  const auto& heads = colour_heads(rt);
  // The test for heads[row] >= 0 keeps a head of -1 from matching a row whose sprite is unknown.
  for (size_t row = 0; row < heads.size(); ++row)
    if (heads[row] >= 0 && heads[row] == head) return static_cast<int>(row);
  return -1;
}

const std::string& row_name(const eng::Grid& players, int row) {
  return players.get(players_col::name, row).text();
}

bool same_name(std::string_view a, std::string_view b) { return eng::equals_nocase(a, b); }

// Gives the first row whose text matches without regard to case, or -1; cells that hold no text
// are passed over.
int find_name(const eng::Grid& g, int col, std::string_view name) {
  for (int r = 0; r < g.height(); ++r) {
    const eng::Value& v = g.get(col, r);
    if (v.is_text() && same_name(v.text(), name)) return r;
  }
  return -1;
}

// Null while no controller exists, so each caller has to test the result before using it.
world::ControllerFields* controller(eng::Runtime& rt) {
  eng::Instance* c = world::find_controller(rt);
  return c ? &world::controller_fields(*c) : nullptr;
}


void write_session_key(ClientRoutines& client, const char* key, const eng::Value& v) {
  client.cvn_ini_game_write(session_section(client.cvn_session_current_id()), key, v);
}

}  // namespace lobby

using namespace lobby;

// The own name is compared first, so the own player counts as present without a lookup among the
// others.
bool member_present(const ClientRoutines& client, const std::string& own_name, const std::string& name) {
  return same_name(name, own_name) || client.cvn_other_find_by_name(name) != -1;
}

// Start rules -------------------------------------------------------------------------------

SideCounts count_other_sides(const ClientRoutines& client, int members) {
  SideCounts n;
  for (int i = 0; i < members; ++i) {
    const int64_t id = client.cvn_other_find(i);
    if (id == 0) continue;  // past the others: the count holds the own player too
    const double team = client.cvn_other_get_real(id, "global.team");
    // A member whose team is neither value adds to neither side, so the two counts can sum to less
    // than the others present.
    if (team == team_imposter) ++n.imposters;
    else if (team == team_crew) ++n.crew;
  }
  return n;
}

// The chosen mode judges the sides: 7 crew with 2 imposters passes, 6 with 2 does not. The random
// and infected modes ignore the sides and compare the member count with the session's imposters
// key.
bool start_rules_hold(int mode, int crew, int imposters, const SessionKey& imposters_key, int members) {
  if (mode == mode_chosen)
    return (crew >= 3 && crew <= 11 && imposters == 1) || (crew >= 7 && crew <= 10 && imposters == 2) ||
           (crew >= 9 && imposters == 3);
  if (mode != mode_random && mode != mode_infected) return false;
  const std::optional<int64_t> wanted = imposters_key.whole_in(1, 3);
  if (!wanted) return false;
  // Indexed by the wanted imposters, so 2 needs 7 members. Entry 0 only pads the table, as the
  // range check admits 1 to 3.
  static constexpr int least_members[] = {0, 4, 7, 9};
  return members >= least_members[*wanted];
}

// Countdown ----------------------------------------------------------------------------------

namespace {

// The first listed member, other than the own player, that nobody present bears.
bool a_member_departed(const State& s, const ClientRoutines& client, const std::string& own) {
  for (int r = 0; r < s.players.height(); ++r) {
    const std::string& name = row_name(s.players, r);
    if (same_name(name, own)) continue;
    if (client.cvn_other_find_by_name(name) == -1) return true;
  }
  return false;
}

void abort_countdown(State& s, world::ControllerFields& c, ClientRoutines& client) {
  // The state must leave start_countdown along with the timer reset, because handle_lobby takes a
  // timer of -1 during a countdown as its end.
  s.start = start_idle;
  c.start_timer = -1;
  // Every client resets its own countdown, but only the host touches the button and the session
  // key. With inprogress at 0, tap_refusal no longer turns joiners away on that key.
  if (s.host != 1) return;
  c.enable_start_button = 0;
  write_session_key(client, "inprogress", 0);
}

}  // namespace

void countdown_end(eng::Runtime& rt) {
  State& s = state(rt);
  // Once this is set, handle_lobby returns before its countdown part, so the end runs once.
  s.start = start_begun;
  if (world::ControllerFields* c = controller(rt)) c->start_timer = -1;
  // Only ever widens the grid, and the row count stays the same.
  if (s.players.width() < players_col::round_width) s.players.resize(players_col::round_width, s.players.height());
  for (int row = 0; row < s.colours.height(); ++row) s.colours.set(colours_col::chosen, row, 0);
  s.chat_log = eng::Grid(chat_log_col::width, 0);
  save_games_started(s);
  world::start_fade(rt);
}

// The host publishes the sides and re-evaluates the start button on every step, countdown or not;
// the countdown below runs on every client.
void handle_lobby(eng::Runtime& rt) {
  State& s = state(rt);
  ClientRoutines* client = find_client_routines(rt);
  world::ControllerFields* c = controller(rt);
  if (!client || !c) return;
  const int64_t session = client->cvn_session_current_id();
  if (s.host == 1) {
    const int members = client->cvn_session_player_count(session);
    const SideCounts sides = count_other_sides(*client, members);
    const std::string section = session_section(session);
    client->cvn_ini_game_write(section, "tamselcount", sides.crew);
    client->cvn_ini_game_write(section, "roguecount", sides.imposters);
    const SessionKey wanted = read_session_key(*client, session, "imposters");
    c->enable_start_button = start_rules_hold(s.mode, sides.crew, sides.imposters, wanted, members) ? 1 : 0;
  }
  if (s.start != start_countdown) return;
  // The timer is tested before it is lowered, so the step that takes it from 0.5 to below zero
  // does not end the countdown; the next one does.
  if (c->start_timer > 0) c->start_timer -= sync_speed(rt.platform(), 1);
  else countdown_end(rt);
  // The frame that ends the countdown has made the fade: no departure stops it then.
  if (rt.exists_kind(world::kinds::Fade)) return;
  if (a_member_departed(s, *client, client->cvn_self_name())) abort_countdown(s, *c, *client);
}

// Set-up ---------------------------------------------------------------------------------------

namespace {

void lobby_screen_step(eng::Runtime& rt, eng::Instance&) {
  // Runs first, so its departure check reads s.players before the other two calls of this step.
  handle_lobby(rt);
  players_leave(rt);
  players_get(rt);
}

}  // namespace

void install_lobby(eng::Runtime& rt) {
  lobby_state(rt);
  // The step is attached only if the LobbyScreen kind is already defined, so that definition has
  // to come before this call; the slots below are filled either way.
  if (eng::ObjectKind* k = rt.kind_mut(world::kinds::LobbyScreen))
    k->on(eng::EventType::step, lobby_screen_step);  // its create is the front end's lobby_init
  world::RoundRoutines& slots = world::round_routines(rt);
  slots.players_leave = players_leave;
  slots.host_handover = host_handover;
  slots.kick_inactivity = kick_inactivity;
  slots.lobby_window = lobby_window;
}

}  // namespace game
