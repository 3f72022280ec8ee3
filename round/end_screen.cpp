// The end screen of rm_end: the outcome in large letters over a glow, a
// lineup of the winners, and two ways on: leave (Escape) or play again
// (Space), which reopens the lobby, waits in the hub for the host, or goes
// back to the mode screen.
//
//   fields      end_screen, the result texts
//   create      end_init
//   step        end_step: leave and play again by role and mode
//   draw        end_draw with the lineup, draw_menu with its Leave
//   offered     end_game
//   set-up      install_end_screen
#include <algorithm>
#include <string>

#include "core/core.h"
#include "frontend/frontend.h"
#include "round/drawing_parts.h"
#include "round/round.h"

namespace world {

namespace {

namespace col = game::players_col;

constexpr eng::Colour blue = 16711680, red = 255;
constexpr double end_key_size = 60;

void goto_named(eng::Runtime& rt, const char* name) {
  const int room = rt.room_index(name);
  if (room >= 0) rt.goto_room(room);
}

std::string own_name(eng::Runtime& rt) {
  game::ClientRoutines* cl = game::find_client_routines(rt);
  return game::state(rt).online && cl ? cl->cvn_self_name() : std::string("Player");
}

}  // namespace

EndScreenFields* end_screen(eng::Runtime& rt) {
  eng::Instance* e = rt.kind(kinds::EndScreen) ? rt.first(kinds::EndScreen) : nullptr;
  return e ? &e->data_as<EndScreenFields>() : nullptr;
}

// Create ----------------------------------------------------------------------------------

namespace {

// The first listed session of type 0; with none it stays where it is.
void join_hub(game::ClientRoutines& cl) {
  for (int i = 0; i < cl.cvn_session_count(); ++i) {
    const int64_t id = cl.cvn_session_id(i);
    if (cl.cvn_session_type(id) == game::session_hub) {
      cl.cvn_session_join(id);
      return;
    }
  }
}

// A joiner waits in the hub.
void joiner_to_hub(game::State& s, game::ClientRoutines& cl) {
  s.last_session = static_cast<double>(cl.cvn_session_current_id());
  join_hub(cl);
}

std::string chosen_text(const game::State& s, const EndScreenFields& e) {
  if (s.result == game::result_disconnected) return e.result[2];
  const bool imposter = s.team == game::team_imposter;
  if (s.result == game::result_imposters_won) return imposter ? e.result[0] : e.result[1];
  return imposter ? e.result[1] : e.result[0];
}

}  // namespace

void end_init(eng::Runtime& rt, eng::Instance& self) {
  game::State& s = game::state(rt);
  EndScreenFields& e = self.data_as<EndScreenFields>();
  e = EndScreenFields{};
  font_pixel(rt);
  for (int i = 0; i < 3; ++i) e.result[static_cast<size_t>(i)] = game::language_text(s, 42 + i);
  e.vw = s.width;
  e.vh = s.height;
  e.list_x = e.vw / 2;
  for (int k : {kinds::Player, kinds::OtherPlayer, kinds::DummyPlayer, kinds::DeadPlayer})
    for (eng::Instance* p : rt.instances(k)) rt.destroy(*p);
  RoundMedia& m = round_media(rt);
  if (m.stop_sound) m.stop_sound("snd_footsteps");
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (cl && s.online) {
    // Who reopens the lobby: the host as known now, before a joiner moves
    // to the hub and stops seeing it.
    const int64_t host = game::session_host_id(*cl);
    e.host_id = host > 0 ? host : 0;
    if (s.host == 0) joiner_to_hub(s, *cl);
  }
  eng::View& v = rt.view(0);
  v.port_width = s.width;
  v.port_height = s.height;
  rt.input().add_virtual_key(35, 240, end_key_size, end_key_size, eng::key::escape);
  rt.input().add_virtual_key(e.vw - 88, 240, end_key_size, end_key_size, eng::key::space);
  const int own = s.players.find(col::name, eng::Value(own_name(rt)));
  if (own > 0) eng::bring_row_to_top(s.players, own);
  e.text = chosen_text(s, e);
}

// Step --------------------------------------------------------------------------------------

namespace {

void leave(eng::Runtime& rt) {
  game::State& s = game::state(rt);
  game::clear_grids(s);
  // Also offline, where the client is not logged in.
  if (game::ClientRoutines* cl = game::find_client_routines(rt)) cl->cvn_logout();
  goto_named(rt, game::rm_main);
}

// The host reopens the lobby and calls back every row it can name; the
// rows it no longer knows go to the players outside the session, once.
void host_reopens(eng::Runtime& rt, game::ClientRoutines& cl) {
  game::State& s = game::state(rt);
  s.start = game::start_idle;
  const int64_t session = cl.cvn_session_current_id();
  const std::string section = game::session_section(session);
  for (const char* key : {"inprogress", "tamselcount", "roguecount"}) cl.cvn_ini_game_write(section, key, 0);
  bool outside_sent = false;
  for (int r = 0; r < s.players.height(); ++r) {
    const int64_t id = cl.cvn_other_find_by_name(s.players.get(col::name, r).str());
    if (id == cl.cvn_self_playerid()) continue;
    if (id == -1) {
      if (outside_sent) continue;
      outside_sent = true;
    }
    cl.cvn_p2p_send(game::p2p_host, id, {eng::Value(static_cast<double>(session))});
  }
  game::clear_grids(s);
  goto_named(rt, rm_lobby);
}

void play_again(eng::Runtime& rt, EndScreenFields& e) {
  game::State& s = game::state(rt);
  game::ClientRoutines* cl = game::find_client_routines(rt);
  const bool dealt = s.mode == game::mode_random || s.mode == game::mode_infected;
  if (!s.online || !cl) {
    game::clear_grids(s);
    goto_named(rt, game::rm_team);
  } else if (s.host == 1 && dealt) {
    host_reopens(rt, *cl);
  } else if (s.host == 1) {
    game::clear_grids(s);
    // A host came from the mode screen, where last_session is 0: no
    // session to go back to. Asking for session 0 would be answered with
    // its own game session, which the mode screen takes for a session just
    // created; the hub is where it waits instead.
    if (s.last_session != 0) cl->cvn_session_join(static_cast<int64_t>(s.last_session));
    else join_hub(*cl);
    goto_named(rt, game::rm_team);
  } else if (dealt && s.start == game::start_idle) {
    // The host has reopened: back to the game session, the hub to fall back to.
    game::clear_grids(s);
    cl->cvn_session_join(static_cast<int64_t>(s.last_session));
    s.last_session = static_cast<double>(cl->cvn_session_current_id());
  } else if (dealt) {
    e.sub_menu = 1;
  } else {
    game::clear_grids(s);
    goto_named(rt, game::rm_team);
  }
}

}  // namespace

void end_step(eng::Runtime& rt, eng::Instance& self) {
  EndScreenFields& e = self.data_as<EndScreenFields>();
  if (e.sub_menu == 1) return;
  const eng::Input& in = rt.input();
  if (in.key_released(eng::key::escape)) leave(rt);
  else if (in.key_released(eng::key::space)) play_again(rt, e);
}

// Draw --------------------------------------------------------------------------------------

namespace {

bool shown_in_lineup(const game::State& s, int row) {
  const double team = s.players.num(col::team, row);
  if (s.result == game::result_imposters_won) return team == game::team_imposter;
  if (s.result == game::result_crew_won) return team == game::team_crew;
  return true;
}

void lineup(eng::Runtime& rt, const EndScreenFields& e) {
  const game::State& s = game::state(rt);
  const int zombie = s.mode == game::mode_infected ? draw::sprite_number(rt, "spr_zombie_large") : -1;
  int m = 0;
  for (int row = 0; row < s.players.height(); ++row) {
    if (!shown_in_lineup(s, row)) continue;
    const bool infected = s.players.num(col::team, row) == game::team_imposter;
    draw_lineup_figure(rt, row, lineup_place(++m, e.list_x, e.list_y), infected ? zombie : -1);
  }
}

}  // namespace

void end_draw(eng::Runtime& rt, eng::Instance& self) {
  EndScreenFields& e = self.data_as<EndScreenFields>();
  if (eng::Renderer* r = game::state(rt).drawing.renderer) {
    const eng::Colour colour = e.text == e.result[0] ? blue : red;
    draw::text(rt, e.vw / 2, 40, e.text, 1, colour, eng::HAlign::centre, eng::VAlign::middle, font_pixel(rt));
    r->draw_ellipse_colour(50, 100, e.vw - 50, e.vh - 100, colour, eng::c_black, false);
    draw::named(rt, "spr_end_buttons", 0, 35, 240);
    draw::named(rt, "spr_end_buttons", 1, e.vw - 88, 240);
    lineup(rt, e);
  }
  if (e.sub_menu == 1) draw_menu(rt, self);
}

void draw_menu(eng::Runtime& rt, eng::Instance& self) {
  EndScreenFields& e = self.data_as<EndScreenFields>();
  game::State& s = game::state(rt);
  const double vw = e.vw;
  draw::named(rt, "spr_sub_menu", 0, vw / 2, 43);
  draw::text(rt, vw / 2, 97, game::language_text(s, 45), 0.5, eng::c_white, eng::HAlign::centre, eng::VAlign::middle);
  draw::named(rt, "spr_button_small", 0, vw / 2 - 42, 210);
  draw::text(rt, vw / 2 + 2, 213, game::language_text(s, 46), 0.6, eng::c_white, eng::HAlign::centre);
  if (draw::released_in(rt, vw / 2 - 42, 210, vw / 2 + 46, 237)) {
    game::clear_grids(s);
    game::ClientRoutines* cl = game::find_client_routines(rt);
    if (cl && cl->cvn_info_isloggedin()) cl->cvn_logout();
    goto_named(rt, game::rm_main);
  }
}

// Offered -----------------------------------------------------------------------------------

void end_game(eng::Runtime& rt) {
  const game::State& s = game::state(rt);
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (!cl) return;
  for (int r = 0; r < s.players.height(); ++r) {
    const int64_t id = cl->cvn_other_find_by_name(s.players.get(col::name, r).str());
    if (id != cl->cvn_self_playerid()) cl->cvn_p2p_send(game::p2p_host, id, {eng::Value(0)});
  }
}

// Set-up ------------------------------------------------------------------------------------

void install_end_screen(eng::Runtime& rt) {
  if (eng::ObjectKind* k = rt.kind_mut(kinds::EndScreen))
    k->on(eng::EventType::create, end_init)
        .on(eng::EventType::step, end_step)
        .on(eng::EventType::draw_screen, end_draw);
  // What the front end reads of the end screen: its panel and the host.
  game::round_hooks(rt).end_screen = [](eng::Runtime& r) {
    game::EndScreenHook h;
    if (EndScreenFields* e = end_screen(r)) {
      h.sub_menu = &e->sub_menu;
      h.host_id = e->host_id;
    }
    return h;
  };
}

}  // namespace world
