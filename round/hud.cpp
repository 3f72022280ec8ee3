// The heads-up display of the lobby and the round, drawn by the Controller
// on the screen layer every frame, and the pause menu with Leave.
//
//   drawing     sprites by name, outlined and plain texts
//   buttons     use and act (with the cooldown), the spectator keys, menu
//   lobby       the match settings, the list icon, the chat button
//   round       the counter, the round clock
//   ping        the client's last ping, always
//   notices     departures and infections, newest on top
//   pause       pause_menu: the panel, its close icon and Leave
//   draw_gui    the whole HUD in its order
#include <cmath>
#include <string>

#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "frontend/frontend.h"
#include "round/round.h"

namespace world {

namespace {

namespace col = game::players_col;

constexpr eng::Colour notice_red = 255, notice_green = 32768;

// Drawing ------------------------------------------------------------------------------

struct Hud {
  eng::Runtime& rt;
  game::State& s;
  eng::Renderer& r;
  ControllerFields& c;
};

void sprite(Hud& h, std::string_view name, int frame, double x, double y, double alpha = 1) {
  RoundMedia& m = round_media(h.rt);
  const int n = m.sprite_number ? m.sprite_number(name) : -1;
  const eng::Sprite* spr = n >= 0 && h.s.drawing.sprites ? h.s.drawing.sprites->find(n) : nullptr;
  if (spr) h.r.draw_sprite_ext(*spr, frame, x, y, 1, 1, 0, eng::c_white, alpha);
}

void text(Hud& h, double x, double y, const std::string& t, double scale, eng::Colour colour = eng::c_white,
          eng::HAlign align = eng::HAlign::left) {
  h.r.set_font(h.s.drawing.fnt_Arial);
  h.r.set_halign(align);
  h.r.set_valign(eng::VAlign::top);
  h.r.set_colour(colour);
  game::draw_text_outline(h.r, x, y, t, 1, eng::c_black, 8, scale, scale);
  h.r.set_colour(eng::c_white);
}

std::string words(const Hud& h, int row) { return game::language_text(h.s, row); }

// Buttons ------------------------------------------------------------------------------

void buttons(Hud& h) {
  const double vw = h.c.vw;
  const bool infected = h.s.mode == game::mode_infected;
  if (h.rt.exists_kind(kinds::Player)) {
    sprite(h, "spr_buttons", infected && h.s.team == game::team_imposter ? 5 : 1, vw - 67, 200, h.c.alpha_use_button);
    const bool strikes = h.s.team == game::team_imposter || infected;
    sprite(h, "spr_buttons", strikes ? 0 : 2, vw - 130, 255, h.c.alpha_act_button);
    if (strikes && h.c.time_to_kill > cooldown_ready && h.rt.room_name() != rm_lobby &&
        !h.rt.exists_kind(kinds::Fade))
      text(h, vw - 100, 285, std::to_string(static_cast<int>(std::round(h.c.time_to_kill / 60))), 1);
  } else {
    // A spectator's previous and next player keys.
    sprite(h, "spr_buttons", 4, vw - 67, 200);
    sprite(h, "spr_buttons", 3, vw - 130, 255);
  }
  sprite(h, "spr_menu_icons", 1, vw - 40, 10);
}

// Lobby --------------------------------------------------------------------------------

void lobby(Hud& h) {
  for (int i = 0; i < 7 && i < h.s.settings.height(); ++i)
    text(h, 12, 22 + 14.0 * i, words(h, 70 + i) + ": " + h.s.settings.get(6, i).str(), 0.4);
  sprite(h, "spr_menu_icons", 7, h.c.vw - 40, 54);
  // The customise menu comes with the front end.
  if (!h.c.enable_lobby_window) sprite(h, "spr_log_buttons", h.c.chat_new, h.c.vw / 2 + 165, 35);
}

// Round --------------------------------------------------------------------------------

// The counter: how far the own side has come, against the crew less the
// imposters of the whole roster (dead and departed rows included).
std::string counter(const game::State& s) {
  const eng::Grid& p = s.players;
  if (p.width() < col::round_width) return "";
  int allies = 0, killed = 0, turned = 0;
  for (int r = 0; r < p.height(); ++r) {
    const bool imposter = p.num(col::team, r) == game::team_imposter, dead = p.num(col::dead, r) == 1;
    if (p.num(col::ally, r) == 1) ++allies;
    if (!imposter && dead) ++killed;
    if (imposter || dead) ++turned;
  }
  const int t = static_cast<int>(-p.column_sum(col::team));
  if (s.mode == game::mode_infected)
    return game::language_text(s, 50) + ": " + std::to_string(turned) + "/" + std::to_string(p.height());
  if (s.team == game::team_crew) return game::language_text(s, 47) + ": " + std::to_string(allies) + "/" + std::to_string(t);
  if (s.team == game::team_imposter) return game::language_text(s, 48) + ": " + std::to_string(killed) + "/" + std::to_string(t);
  return "";
}

void round_part(Hud& h, eng::Instance& controller) {
  if (const std::string line = counter(h.s); !line.empty()) text(h, 12, 22, line, 0.4);
  task_radar(h.rt);
  if (h.c.enable_chat_window) vote_window(h.rt, controller);
  else round_timer(h.rt, controller);
  if (h.c.enable_vote_result) result_vote(h.rt, controller);
}

// Ping ---------------------------------------------------------------------------------

void ping(Hud& h) {
  const game::ClientRoutines* cl = game::find_client_routines(h.rt);
  text(h, h.c.vw - 130, 10, "Ping: " + std::to_string(cl ? cl->cvn_info_ping() : 0), 0.5);
}

// Notices ------------------------------------------------------------------------------

void notices(Hud& h, eng::Grid& g, int row_text, double top, eng::Colour colour) {
  namespace nc = game::notice_col;
  double y = top;
  for (int r = g.height() - 1; r >= 0; --r) {
    if (!(g.num(nc::time_left, r) > 0)) continue;
    text(h, 12, y, shown_name(g.get(nc::name, r).str()) + " " + words(h, row_text), 0.4, colour);
    y += 14;
  }
}

// A notice's time runs whether or not anything is drawn: the lobby drops
// finished notices, and only then is a member who comes back and goes
// again noticed again.
void count_down_notices(eng::Grid& g) {
  namespace nc = game::notice_col;
  for (int r = 0; r < g.height(); ++r)
    if (g.num(nc::time_left, r) > 0) g.set(nc::time_left, r, g.num(nc::time_left, r) - 1);
}

// Pause ----------------------------------------------------------------------------------

bool released_in(eng::Runtime& rt, double x1, double y1, double x2, double y2) {
  const eng::Input& in = rt.input();
  if (!in.mouse_released(eng::MouseButton::left)) return false;
  const eng::Input::Pointer& p = in.pointer(0);
  return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2;
}

}  // namespace

void leave_round(eng::Runtime& rt) {
  game::State& s = game::state(rt);
  game::ClientRoutines* cl = game::find_client_routines(rt);
  // From the lobby the own colour goes back to the others.
  if (cl && rt.room_name() == rm_lobby)
    cl->cvn_p2p_send(game::p2p_colours, game::p2p_target_session,
                     {eng::Value(-1), eng::Value(sprite_sibling(rt, static_cast<int>(s.colour), "head", "walk"))});
  game::clear_grids(s);
  if (cl && cl->cvn_info_isloggedin()) cl->cvn_logout();
  const int menu = rt.room_index(game::rm_main);
  if (menu >= 0) rt.goto_room(menu);
}

void pause_menu(eng::Runtime& rt, eng::Instance& controller) {
  ControllerFields& c = controller_fields(controller);
  const double vw = c.vw;
  game::State& s = game::state(rt);
  if (s.drawing.renderer) {
    Hud h{rt, s, *s.drawing.renderer, c};
    sprite(h, "spr_sub_menu", 0, vw / 2, 43);
    sprite(h, "spr_menu_icons", 5, vw / 2 + 155, 43);
    h.r.set_font(s.drawing.fnt_Arial);
    h.r.set_halign(eng::HAlign::centre);
    h.r.set_valign(eng::VAlign::top);
    h.r.set_colour(eng::c_white);
    h.r.draw_text_transformed(vw / 2, 45, "Pause", 0.75, 0.75, 0);
    sprite(h, "spr_button_small", 0, vw / 2 - 43, 210);
    h.r.set_valign(eng::VAlign::middle);
    h.r.draw_text_transformed(vw / 2 + 1, 223, words(h, 46), 0.6, 0.6, 0);
    h.r.set_valign(eng::VAlign::top);
  }
  if (released_in(rt, vw / 2 + 155, 43, vw / 2 + 188, 76)) {
    c.enable_pause_menu = 0;
    if (!c.enable_chat_window) c.enable_button_1 = c.enable_button_2 = c.enable_joystick = 1;
    return;
  }
  if (released_in(rt, vw / 2 - 42, 210, vw / 2 + 46, 237)) leave_round(rt);
}

// draw_gui --------------------------------------------------------------------------------

void hud(eng::Runtime& rt, eng::Instance& controller) {
  game::State& s = game::state(rt);
  ControllerFields& c = controller_fields(controller);
  if (s.drawing.renderer) {
    Hud h{rt, s, *s.drawing.renderer, c};
    buttons(h);
    if (rt.room_name() == rm_lobby) lobby(h);
    else round_part(h, controller);
    if (rt.room_name() == rm_lobby && c.enable_lobby_window) lobby_window(rt, controller);
    // The chat panel comes with the front end.
    ping(h);
    if (c.start_timer > 0)
      text(h, c.vw / 2, 224, words(h, 37) + "... " + std::to_string(static_cast<int>(std::round(c.start_timer / 60))),
           0.65, eng::c_white, eng::HAlign::centre);
    notices(h, s.players_left, 49, 150, notice_red);
    notices(h, s.players_infected, 51, 36, notice_green);
  } else if (rt.room_name() != rm_lobby) {
    // Headless without a renderer the clock and the meetings still run.
    if (c.enable_chat_window) vote_window(rt, controller);
    else round_timer(rt, controller);
    if (c.enable_vote_result) result_vote(rt, controller);
  } else if (c.enable_lobby_window) {
    // And the lobby window still takes its taps.
    lobby_window(rt, controller);
  }
  count_down_notices(s.players_left);
  count_down_notices(s.players_infected);
  // The front end's panels, also without a renderer: their taps still act.
  if (rt.room_name() == rm_lobby && c.enable_customise_menu && c.enable_chat_log != 1)
    game::handle_customise(rt, controller);
  if (c.enable_chat_log) game::chat_log_panel(rt, controller);
  if (c.enable_pause_menu) pause_menu(rt, controller);
}

}  // namespace world
