// The session browser: the public and private lists with their filters,
// drag-scrolling, and the tap on a row with its re-checks before the join.
//
//   controls   the six virtual keys, the imposters tiles, the chat-language
//              options
//   create     join_init: surfaces, last_session 0, the public list
//   step       players removed; nothing while loading or typing; the keys in
//              their order; the error panel
//   draw       cool-down, Back and tabs, imposters tiles, the list
//              (handle_list, draw_list), the two panels, the chat-language
//              menu, the spinner, the error panel
//   re-checks  tap_refusal, the refusal's rebuild, the join
//   room end   the surfaces freed
#include <string>

#include "engine/base/text.h"
#include "engine/gfx/gfx.h"
#include "frontend/frontend.h"
#include "frontend/screen_parts.h"

namespace game {

namespace {

using screens::Control;

Control back_button(double vh) { return {18, vh - 48, 90, 27, eng::key::backspace}; }
Control refresh_icon(double c) { return {c + 153, 82, 33, 33, eng::key::space}; }
Control close_icon(double c) { return {c + error_close_dx, error_panel_y, 33, 33, eng::key::escape}; }
Control public_tab(double c) { return {c - 142, 50, 90, 27, eng::key::lshift}; }
Control private_tab(double c) { return {c - 44, 50, 90, 27, eng::key::rshift}; }
Control chat_menu_key(double c) { return {c + 54, 50, 90, 27, eng::key::lcontrol}; }

constexpr int refresh_frame = 6;
constexpr double cool_down = 60;
constexpr uint32_t white = 0xFFFFFF, lime = 65280, blue = 16711680;
// The visible band of the list, and the area that drags it.
constexpr double band_top = 85, band_bottom_margin = 215;
constexpr double area_half_width = 146, area_top = 82, area_bottom = 190;
constexpr double row_half_width = 140;
// The art's sizes when it is not there, so the rules hold where nothing is drawn.
constexpr double row_height = 26, tile_size = 28;

// The chat-language options in their order, with their flag frames.
struct ChatOption {
  const char* key;
  int flag;
};
constexpr ChatOption chat_options[] = {{"any", 4}, {"english", 0}, {"spanish", 1}, {"portuguese", 2}, {"russian", 3}};
constexpr int imposters_options[] = {imposters_all, 1, 2, 3};
constexpr int imposters_label = 8;  // the text row "Imposters"

JoinFields& fields(eng::Instance& self) { return self.data_as<JoinFields>(); }

bool inside(double px, double py, double x, double y, double w, double h) {
  return px >= x && px < x + w && py >= y && py < y + h;
}

eng::Renderer* renderer(eng::Runtime& rt) { return state(rt).drawing.renderer; }

// A surface of screen size, made again when the platform lost it.
void keep_surface(eng::Runtime& rt, int& id, const JoinFields& j) {
  eng::Renderer* r = renderer(rt);
  if (!r || r->surface_exists(id)) return;
  id = r->surface_create(static_cast<int>(j.vw), static_cast<int>(j.vh));
}

void free_surface(eng::Runtime& rt, int& id) {
  eng::Renderer* r = renderer(rt);
  if (r && r->surface_exists(id)) r->surface_free(id);
  id = -1;
}

void rebuild_shown(eng::Runtime& rt, JoinFields& j) {
  if (j.private_list == 1) return find_private(rt, j);
  find_public(rt, j);
}

// Create --------------------------------------------------------------------------------

void join_create(eng::Runtime& rt, eng::Instance& self) {
  State& s = state(rt);
  JoinFields& j = fields(self);
  j = JoinFields{};
  j.vw = s.width;
  j.vh = s.height;
  const double c = j.vw / 2;
  for (const Control& k : {back_button(j.vh), refresh_icon(c), close_icon(c), public_tab(c), private_tab(c),
                           chat_menu_key(c)})
    screens::add_control(rt, k);
  join_init(rt, j);
}

// Step ----------------------------------------------------------------------------------

void join_step(eng::Runtime& rt, eng::Instance& self) {
  screens::destroy_players(rt);
  JoinFields& j = fields(self);
  if (j.spinner.load == 1 || screens::keyboard_open(rt)) return;
  State& s = state(rt);
  eng::Input& in = rt.input();
  if (in.key_released(eng::key::escape)) {
    j.sub_menu = 0;
    s.error = "";
  }
  if (in.key_released(eng::key::lshift) && j.private_list == 1 && j.reset_timer == 0) {
    j.private_list = 0;
    find_public(rt, j);
  }
  if (in.key_released(eng::key::rshift) && j.private_list == 0 && j.reset_timer == 0) {
    j.new_invite = 0;
    j.private_list = 1;
    j.reset_timer = cool_down;
    find_private(rt, j);
  }
  if (in.key_released(eng::key::lcontrol) && j.chat_menu == 0) {
    j.chat_menu = 1;
    in.clear_mouse();  // the same tap must not also choose an option
  }
  if (in.key_released(eng::key::space) && j.reset_timer == 0) {
    j.reset_timer = cool_down;
    rebuild_shown(rt, j);
  }
  if (in.key_released(eng::key::backspace) && j.sub_menu == 0) {
    clear_grids(s);
    return screens::goto_room(rt, rm_team);
  }
  if (!s.error.empty()) j.sub_menu = 1;
}

// Draw: controls ------------------------------------------------------------------------

void draw_tabs(eng::Runtime& rt, const JoinFields& j) {
  const double c = j.vw / 2;
  const int tabs = screens::sprite(rt, "spr_buttons_small");
  const Control pub = public_tab(c), priv = private_tab(c);
  screens::draw_sprite(rt, tabs, 4, pub.x, pub.y, j.private_list == 0 ? lime : white);
  const uint32_t private_tint = j.private_list == 1 ? lime : j.new_invite == 1 ? blue : white;
  screens::draw_sprite(rt, tabs, 3, priv.x, priv.y, private_tint);
}

// The tiles act on a press, blocked by nothing but the cool-down.
void imposters_filter(eng::Runtime& rt, JoinFields& j) {
  State& s = state(rt);
  const double c = j.vw / 2, y = 15;
  const int tile = screens::sprite(rt, "spr_numbers");
  const double w = tile >= 0 ? screens::sprite_width(rt, tile) : tile_size;
  const double h = tile >= 0 ? screens::sprite_height(rt, tile) : tile_size;
  if (eng::Renderer* r = renderer(rt)) {
    r->set_font(s.drawing.fnt_Arial);
    r->set_halign(eng::HAlign::right);
    r->set_valign(eng::VAlign::middle);
    r->set_colour(white);
    r->draw_text_transformed(c - 145, y + h / 2, language_text(s, imposters_label) + ":", 0.5, 0.5, 0);
  }
  const eng::Input::Pointer& p = rt.input().pointer(0);
  double x = c - 140;
  for (int option : imposters_options) {
    const uint32_t tint = option == j.imposters_selected ? lime : white;
    screens::draw_sprite(rt, tile, 0, x, y, tint);
    if (eng::Renderer* r = renderer(rt)) {
      r->set_halign(eng::HAlign::centre);
      // Dark on the light tile; tinting it lime with its tile leaves it dark.
      r->set_colour(eng::c_black);
      r->draw_text_transformed(x + w / 2, y + h / 2, option == imposters_all ? "All" : std::to_string(option), 0.5,
                               0.5, 0);
    }
    if (p.pressed && j.reset_timer == 0 && inside(p.x, p.y, x, y, w, h)) {
      j.imposters_selected = option;
      j.reset_timer = cool_down;
      rebuild_shown(rt, j);
    }
    x += w + 10;
  }
}

void chat_language(eng::Runtime& rt, JoinFields& j) {
  const double c = j.vw / 2;
  const int flags = screens::sprite(rt, "spr_languages");
  if (j.chat_menu != 1) {
    for (const ChatOption& o : chat_options)
      if (j.chat_selected == o.key) screens::draw_sprite(rt, flags, o.flag, c + 54, 50);
    return;
  }
  screens::draw_sprite(rt, screens::sprite(rt, "spr_chat_select"), 0, c + 54, 50);
  eng::Input& in = rt.input();
  const eng::Input::Pointer& p = in.pointer(0);
  for (size_t i = 0; i < std::size(chat_options); ++i) {
    if (!p.released || !inside(p.x, p.y, c + 54, 50 + 27.0 * static_cast<double>(i), 90, 27)) continue;
    j.chat_selected = chat_options[i].key;
    j.chat_menu = 0;
    in.clear_mouse();
    // During the cool-down the new filter waits for the next rebuild.
    if (j.reset_timer == 0) {
      j.reset_timer = cool_down;
      rebuild_shown(rt, j);
    }
    return;
  }
}

// Draw: the list ------------------------------------------------------------------------

// The host as a row shows it: the first "Guest_" gone, at most 20 characters.
std::string shown_host(const eng::Value& v) {
  std::string name = v.is_text() ? v.text() : std::string();
  if (size_t at = name.find("Guest_"); at != std::string::npos) name.erase(at, 6);
  if (eng::utf8_length(name) > 20) name = eng::utf8_substr(name, 0, 20);
  return name;
}

// Twenty wide letters still overrun the row: the name also gives up its
// last characters until it fits the room left of the counts, at scale 0.5.
constexpr double host_width = 140;
std::string fitted(eng::Renderer& r, std::string name, double width) {
  while (!name.empty() && r.string_width(name) * 0.5 > width)
    name = eng::utf8_substr(name, 0, eng::utf8_length(name) - 1);
  return name;
}

void draw_row(eng::Runtime& rt, const JoinFields& j, int row, double top) {
  const eng::Grid& list = j.lobby_list;
  const double c = j.vw / 2, mid = top + j.y_margin / 2 - 1.5;
  screens::draw_sprite(rt, screens::sprite(rt, "spr_lobby_info"), 0, c, top);
  eng::Renderer* r = renderer(rt);
  if (!r) return;
  State& s = state(rt);
  r->set_font(s.drawing.fnt_Arial);
  r->set_valign(eng::VAlign::middle);
  r->set_colour(white);
  r->set_halign(eng::HAlign::left);
  r->draw_text_transformed(c - 130, mid, fitted(*r, shown_host(list.get(lobby_col::host, row)), host_width), 0.5,
                           0.5, 0);
  r->set_halign(eng::HAlign::right);
  const int heads = screens::sprite(rt, "spr_head_icon");
  r->draw_text_transformed(c + 30, mid, list.get(lobby_col::imposters, row).str(), 0.5, 0.5, 0);
  screens::draw_sprite(rt, heads, 1, c + 42, mid);
  const std::string count = list.get(lobby_col::count, row).str() + "/" + list.get(lobby_col::players, row).str();
  r->draw_text_transformed(c + 110, mid, count, 0.5, 0.5, 0);
  screens::draw_sprite(rt, heads, 0, c + 122, mid);
}

void refuse_tap(eng::Runtime& rt, JoinFields& j, int64_t session, int code) {
  State& s = state(rt);
  error_init(s, code);
  if (j.private_list == 0) return find_public(rt, j);
  delete_private(s, session);
  find_private(rt, j);
}

void join_row(eng::Runtime& rt, JoinFields& j, ClientRoutines& client, int64_t session) {
  state(rt).last_session = static_cast<double>(client.cvn_session_current_id());
  load_init(j.spinner);
  client.cvn_session_join(session);
}

// The rows, and a tap on one: a release with the pending tap still armed,
// nothing loading and the chat-language menu closed. A refusal rebuilds the
// list, so no further row of the old one is drawn in that frame.
void draw_list(eng::Runtime& rt, JoinFields& j) {
  const eng::Input::Pointer& p = rt.input().pointer(0);
  const double c = j.vw / 2;
  const bool tap = p.released && j.mouse_pressed == 1 && j.spinner.load != 1 && j.chat_menu == 0;
  const double band_bottom = j.vh - band_bottom_margin + band_top;
  for (int i = 0; i < j.lobby_list.height(); ++i) {
    const double top = j.lobby_ypos + j.y_margin * i;
    // Only the rows in the band show; the others cost no drawing.
    if (top + j.y_margin > band_top && top < band_bottom) draw_row(rt, j, i, top);
    if (!tap || j.mouse_pressed != 1 || !inside(p.x, p.y, c - row_half_width, top, 2 * row_half_width, j.y_margin))
      continue;
    j.mouse_pressed = 0;
    ClientRoutines* client = find_client_routines(rt);
    if (!client) return;
    const int64_t session = static_cast<int64_t>(j.lobby_list.num(lobby_col::session, i));
    if (int code = tap_refusal(*client, j.lobby_list, i, j.private_list == 0, state(rt).team))
      return refuse_tap(rt, j, session, code);
    join_row(rt, j, *client, session);
  }
}

void clamp_list(JoinFields& j) {
  const double span = (j.lobby_list.height() - 1) * j.y_margin;
  if (span < 100) {
    j.lobby_ypos = j.lobby_ytop;
    return;
  }
  if (j.lobby_ypos > j.lobby_ytop) j.lobby_ypos = j.lobby_ytop;
  if (j.lobby_ypos + span < j.lobby_ytop + 80) j.lobby_ypos = j.lobby_ytop - span + 80;
}

void drag_list(eng::Runtime& rt, JoinFields& j) {
  const eng::Input::Pointer& p = rt.input().pointer(0);
  const double c = j.vw / 2;
  const bool over = inside(p.x, p.y, c - area_half_width, area_top, 2 * area_half_width, area_bottom - area_top);
  if (!over) return;
  if (p.pressed) {
    j.lobby_ypre = p.y;
    j.mouse_pressed = 1;
  }
  if (!p.held) return;
  if (p.y != j.lobby_ypre) j.mouse_pressed = 0;
  j.lobby_ypos += p.y - j.lobby_ypre;
  j.lobby_ypre = p.y;
  clamp_list(j);
}

void handle_list(eng::Runtime& rt, JoinFields& j) {
  if (j.chat_menu == 0) drag_list(rt, j);
  const double c = j.vw / 2;
  screens::draw_sprite(rt, screens::sprite(rt, "spr_backing_1"), 0, c, area_top);
  eng::Renderer* r = renderer(rt);
  keep_surface(rt, j.lobby_menu, j);
  const bool on_surface = r && r->surface_set_target(j.lobby_menu);
  if (on_surface) r->clear(0, 0);
  draw_list(rt, j);
  if (!on_surface) return;
  r->surface_reset_target();
  r->draw_surface_part(j.lobby_menu, 0, band_top, j.vw, j.vh - band_bottom_margin, 0, band_top);
}

void join_draw(eng::Runtime& rt, eng::Instance& self) {
  State& s = state(rt);
  JoinFields& j = fields(self);
  const double c = j.vw / 2;
  if (j.reset_timer > 0) {
    j.reset_timer -= 1;
  } else {
    const Control k = refresh_icon(c);
    screens::draw_sprite(rt, s.drawing.spr_menu_icons, refresh_frame, k.x, k.y);
  }
  screens::draw_button(rt, back_button(j.vh), language_text(s, text_row::back));
  draw_tabs(rt, j);
  imposters_filter(rt, j);
  handle_list(rt, j);
  chat_log_main(rt, j);
  players_list_panel(rt, j);
  chat_language(rt, j);
  if (j.spinner.load == 1) load_bar(s, j.spinner, j.vw, j.vh);
  if (j.sub_menu == 1) error_draw(s, j.vw);
}

void join_room_end(eng::Runtime& rt, eng::Instance& self) {
  JoinFields& j = fields(self);
  free_surface(rt, j.lobby_menu);
  free_browser_panels(rt, j.panels);
}

}  // namespace

// join_init -----------------------------------------------------------------------------

void join_init(eng::Runtime& rt, JoinFields& j) {
  State& s = state(rt);
  const int row = screens::sprite(rt, "spr_lobby_info");
  j.y_margin = (row >= 0 ? screens::sprite_height(rt, row) : row_height) + 3;
  j.panels.players_xpos = j.vw / 2 - 255;
  j.panels.players_list = eng::Grid(1, 0);
  keep_surface(rt, j.lobby_menu, j);
  s.last_session = 0;
  find_public(rt, j);
}

// Re-checks -----------------------------------------------------------------------------

// The keys are read afresh: the list may be older than the session.
int tap_refusal(ClientRoutines& client, const eng::Grid& list, int row, bool public_list, int own_team) {
  const int64_t session = static_cast<int64_t>(list.num(lobby_col::session, row));
  auto key = [&](const char* name) { return read_session_key(client, session, name); };
  if (public_list && key("private").whole_in(1, 1)) return error_session_gone;
  const SessionKey host = key("hostname");
  const eng::Value& listed = list.get(lobby_col::host, row);
  if (host.kind != SessionKey::Kind::text || !listed.is_text() || host.text != listed.text()) return error_session_gone;
  const auto players = key("players").whole_in(4, 12), imposters = key("imposters").whole_in(1, 3);
  if (!players || !imposters) return error_session_gone;
  if (client.cvn_session_player_count(session) > *players) return error_session_full;
  const SessionKey crew = key("tamselcount"), rogues = key("roguecount");
  if (own_team == team_crew && crew.is_number() && crew.number == static_cast<double>(*players - *imposters))
    return error_team_full;
  if (own_team == team_imposter && rogues.is_number() && rogues.number == static_cast<double>(*imposters))
    return error_team_full;
  if (key("inprogress").whole_in(1, 1)) return error_session_full;
  return 0;
}

void define_join_screen(eng::Runtime& rt) {
  eng::ObjectKind& k = rt.define_kind(screen_kinds::JoinScreen, "JoinScreen");
  k.on(eng::EventType::create, join_create).on(eng::EventType::step, join_step);
  k.on(eng::EventType::draw_screen, join_draw).on(eng::EventType::room_end, join_room_end);
}

}  // namespace game
