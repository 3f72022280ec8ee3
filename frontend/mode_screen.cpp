// The mode screen: mode and side, the host's options, and the three ways
// on from Start.
//
//   check_version  the version gate of the game ini's "settings>version"
//   options        which maximum goes with how many imposters
//   TeamScreen     create (gate, the new match's globals), step (tiles,
//                  Back, Start, the host's wait), draw (tiles, buttons, the
//                  host's option rows and their presses)
#include <cmath>
#include <string>

#include "engine/base/text.h"
#include "frontend/frontend.h"
#include "frontend/screen_parts.h"

namespace game {

// check_version -------------------------------------------------------------------

// A stored version that is no finite number counts as none, so a garbled
// key can neither lock every client out nor stay garbled.
void check_version(eng::Runtime& rt, double version) {
  ClientRoutines* client = find_client_routines(rt);
  if (!client) return;
  SessionKey stored;
  if (client->cvn_ini_game_exists("settings", "version")) {
    eng::Value v = client->cvn_ini_game_read("settings", "version");
    if (v.is_number() && std::isfinite(v.num())) {
      stored.kind = SessionKey::Kind::number;
      stored.number = v.num();
    }
  }
  if (!stored.is_number() || version > stored.number) {
    client->cvn_ini_game_write("settings", "version", version);
    return;
  }
  if (version < stored.number) {
    error_init(state(rt), error_outdated);
    screens::goto_room(rt, rm_main);
  }
}

// Options -------------------------------------------------------------------------

bool players_option_available(int max_players, int imposters) {
  if (imposters == 2) return max_players > 6;
  if (imposters == 3) return max_players > 8;
  return true;
}

int players_after_imposters(int max_players, int imposters) {
  if (imposters == 2 && max_players <= 6) return 7;
  if (imposters == 3 && max_players <= 8) return 9;
  return max_players;
}

namespace {

using screens::Control;

Control random_tile(double vw) { return {vw / 2 - 220, 92, 98, 95, 'A'}; }
Control imposter_tile(double vw) { return {vw / 2 - 105, 92, 98, 95, 'S'}; }
Control crew_tile(double vw) { return {vw / 2 + 12, 92, 98, 95, 'D'}; }
Control infected_tile(double vw) { return {vw / 2 + 130, 92, 98, 95, 'F'}; }
Control back_button(double vh) { return {18, vh - 48, 90, 27, eng::key::shift}; }
Control start_button(double vw, double vh) { return {vw - 105, vh - 48, 90, 27, eng::key::enter}; }

// The number tile's size when the art is not there: the tile rules still
// hold where nothing is drawn.
constexpr double tile_size = 28;
constexpr double option_dx = -150, players_row_y = 200, imposters_row_y = 240;
constexpr uint32_t silver = 12632256, red = 255, lime = 65280, grey = 8421504;

TeamFields& fields(eng::Instance& self) { return self.data_as<TeamFields>(); }

void team_create(eng::Runtime& rt, eng::Instance& self) {
  State& s = state(rt);
  check_version(rt, s.version);
  TeamFields& f = fields(self);
  f = TeamFields{};
  s.team = team_none;
  s.mode = mode_random;
  s.last_session = 0;
  FrontEnd& fe = frontend(rt);
  fe.private_session = 0;
  fe.imposters = 0;
  fe.max_players = 12;
  s.result = result_none;
  s.set_team = 0;
  s.start = start_idle;
  f.vw = s.width;
  f.vh = s.height;
  for (const Control& c : {random_tile(f.vw), imposter_tile(f.vw), crew_tile(f.vw), infected_tile(f.vw),
                           back_button(f.vh), start_button(f.vw, f.vh)})
    screens::add_control(rt, c);
}

// An online host whose session never came: after 5 s it is logged out and
// back on the login screen, whose panel says why.
void host_wait(eng::Runtime& rt, TeamFields& f) {
  State& s = state(rt);
  if (s.online != 1 || s.host != 1) return;
  if (f.spinner.load_timer > 0) f.spinner.load_timer -= 1;
  if (f.spinner.load_timer > 0) return;
  if (s.network) s.network->cvn_logout();
  error_init(s, error_no_connection);
  f.spinner.load = 0;
  screens::goto_room(rt, rm_login);
}

void start(eng::Runtime& rt, TeamFields& f) {
  State& s = state(rt);
  FrontEnd& fe = frontend(rt);
  if (s.online == 1 && s.host != 1) {
    screens::goto_room(rt, rm_join);
  } else if (s.online == 1) {
    fe.imposters = f.imposters_selected;
    fe.max_players = f.players_selected;
    if (ClientRoutines* client = find_client_routines(rt)) client->cvn_session_create(session_game);
  } else {
    // The round's fade into practice (the core's slot, which the round fills).
    if (!fade_exists(rt) && s.frontend.practice_start) s.frontend.practice_start(rt);
  }
  load_init(f.spinner);
}

void team_step(eng::Runtime& rt, eng::Instance& self) {
  screens::destroy_players(rt);
  TeamFields& f = fields(self);
  if (f.spinner.load == 1) return host_wait(rt, f);
  State& s = state(rt);
  eng::Input& in = rt.input();
  const bool online = s.online == 1;
  if (in.key_released('A')) s.team = team_none, s.mode = mode_random;
  if (online && in.key_released('S')) s.team = team_imposter, s.mode = mode_chosen;
  if (online && in.key_released('D')) s.team = team_crew, s.mode = mode_chosen;
  if (in.key_released('F')) s.team = team_none, s.mode = mode_infected;
  if (in.key_released(eng::key::shift)) {
    if (online && s.network) s.network->cvn_logout();
    return screens::goto_room(rt, online ? rm_login : rm_main);
  }
  if (in.key_released(eng::key::enter)) start(rt, f);
}

}  // namespace

uint32_t mode_tile_tint(const State& s, int tile) {
  switch (tile) {
    case 'A': return s.mode == mode_random ? silver : 0xFFFFFF;
    case 'F': return s.mode == mode_infected ? silver : 0xFFFFFF;
    case 'S':
      if (s.online != 1) return red;
      return s.mode == mode_chosen && s.team == team_imposter ? silver : 0xFFFFFF;
    case 'D':
      if (s.online != 1) return red;
      return s.mode == mode_chosen && s.team == team_crew ? silver : 0xFFFFFF;
  }
  return 0xFFFFFF;
}

namespace {

bool inside(double px, double py, double x, double y, double w, double h) {
  return px >= x && px < x + w && py >= y && py < y + h;
}

// One option row: its label, its tiles, and the press a tile takes. True
// when a tile of the row took the press.
template <size_t N, class Available, class Choose>
bool option_row(eng::Runtime& rt, double vw, double y, int label_row, const int (&options)[N], int chosen,
                Available available, Choose choose, bool pressed, double px, double py) {
  State& s = state(rt);
  const int tile = screens::sprite(rt, "spr_numbers");
  const double w = tile >= 0 ? screens::sprite_width(rt, tile) : tile_size;
  const double h = tile >= 0 ? screens::sprite_height(rt, tile) : tile_size;
  if (eng::Renderer* r = s.drawing.renderer) {
    r->set_font(s.drawing.fnt_Arial);
    r->set_halign(eng::HAlign::right);
    r->set_valign(eng::VAlign::top);
    r->set_colour(eng::c_white);
    r->draw_text_transformed(vw / 2 - 155, y + 4, language_text(s, label_row) + ":", 0.5, 0.5, 0);
  }
  bool taken = false;
  double x = vw / 2 + option_dx;
  for (int n : options) {
    const bool open = available(n);
    const uint32_t tint = !open ? grey : n == chosen ? lime : 0xFFFFFF;
    screens::draw_sprite(rt, tile, 0, x, y, tint);
    if (eng::Renderer* r = s.drawing.renderer) {
      r->set_halign(eng::HAlign::centre);
      r->set_valign(eng::VAlign::middle);
      // Dark numbers on the light tiles; a grey tile's number fades with it.
      r->set_colour(open ? eng::c_black : 0x404040);
      r->draw_text_transformed(x + w / 2, y + h / 2, std::to_string(n), 0.5, 0.5, 0);
    }
    if (!taken && pressed && open && inside(px, py, x, y, w, h)) {
      choose(n);
      taken = true;
    }
    x += w + 10;
  }
  return taken;
}

void host_options(eng::Runtime& rt, TeamFields& f) {
  const eng::Input::Pointer& p = rt.input().pointer(0);
  const bool pressed = p.pressed;
  bool taken = option_row(
      rt, f.vw, players_row_y, 9, player_options, f.players_selected,
      [&](int n) { return players_option_available(n, f.imposters_selected); },
      [&](int n) { f.players_selected = n; }, pressed, p.x, p.y);
  option_row(
      rt, f.vw, imposters_row_y, 8, imposter_options, f.imposters_selected, [](int) { return true; },
      [&](int n) {
        f.imposters_selected = n;
        f.players_selected = players_after_imposters(f.players_selected, n);
      },
      pressed && !taken, p.x, p.y);
}

void team_draw(eng::Runtime& rt, eng::Instance& self) {
  State& s = state(rt);
  TeamFields& f = fields(self);
  screens::draw_button(rt, back_button(f.vh), language_text(s, text_row::back));
  screens::draw_button(rt, start_button(f.vw, f.vh), language_text(s, text_row::start));
  const int modes = screens::sprite(rt, "spr_modes");
  struct Tile {
    Control c;
    int frame;
  };
  for (Tile t : {Tile{random_tile(f.vw), 2}, Tile{imposter_tile(f.vw), 0}, Tile{crew_tile(f.vw), 1},
                 Tile{infected_tile(f.vw), 3}})
    screens::draw_sprite(rt, modes, t.frame, t.c.x, t.c.y, mode_tile_tint(s, t.c.code));
  // The option tiles are not blocked by a pending Start.
  if (s.host == 1 && s.online == 1) host_options(rt, f);
}

}  // namespace

void define_team_screen(eng::Runtime& rt) {
  eng::ObjectKind& k = rt.define_kind(screen_kinds::TeamScreen, "TeamScreen");
  k.on(eng::EventType::create, team_create).on(eng::EventType::step, team_step);
  k.on(eng::EventType::draw_screen, team_draw);
}

}  // namespace game
