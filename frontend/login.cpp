// The login screen, its login result and the text entry's login rule.
//
//   get_login    the login-finish callback, acting only on the login screen
//   LoginScreen  create (the saved name), step (the controls in order),
//                draw (field, buttons, spinner, error panel)
//   name rule    the letters the text entry keeps on this screen
#include <string>

#include "engine/base/text.h"
#include "frontend/frontend.h"
#include "frontend/screen_parts.h"

namespace game {

namespace {

using screens::Control;

constexpr int login_ok = 0, login_already_logged_in = 6;

// The controls, centre meaning half the screen width.
Control name_field(double vw) { return {vw / 2 - 135, 20, 273, 39, eng::key::tab}; }
Control host_button(double vw) { return {vw / 2 - 15, 118, 90, 37, eng::key::shift}; }
Control join_button(double vw) { return {vw / 2 - 15, 192, 90, 37, eng::key::space}; }
Control back_button(double vh) { return {18, vh - 48, 90, 27, eng::key::alt}; }
// Over the error panel's close icon, which error_draw centres there.
Control close_icon(double vw) { return {vw / 2 + error_close_dx - 16.5, error_panel_y - 16.5, 33, 33, eng::key::escape}; }

}  // namespace

// get_login ------------------------------------------------------------------------

// A result counts only on the screen that asked for it: a success that
// comes after the player has gone elsewhere is logged out again, so nobody
// stays logged in on the main menu.
void get_login(eng::Runtime& rt, int code) {
  State& s = state(rt);
  const bool ok = code == login_ok || code == login_already_logged_in;
  if (rt.room_name() != rm_login) {
    if (ok && s.network) s.network->cvn_logout();
    else if (!ok && s.network) rt.platform().debug(s.network->cvn_login_error_tostring(code));
    return;
  }
  if (ok) return screens::goto_room(rt, rm_team);
  if (s.network) rt.platform().debug(s.network->cvn_login_error_tostring(code));
  error_init(s, code);
}

std::string login_name_rule(std::string_view typed) {
  return eng::utf8_substr(eng::letters_only(typed), 0, username_limit);
}

// LoginScreen ----------------------------------------------------------------------

namespace {

LoginFields& fields(eng::Instance& self) { return self.data_as<LoginFields>(); }

void login_create(eng::Runtime& rt, eng::Instance& self) {
  State& s = state(rt);
  LoginFields& f = fields(self);
  f = LoginFields{};
  f.vw = s.width;
  f.vh = s.height;
  f.language = language_column(s);
  for (const Control& c : {name_field(f.vw), host_button(f.vw), join_button(f.vw), back_button(f.vh), close_icon(f.vw)})
    screens::add_control(rt, c);
  const std::string placeholder = language_text(s, text_row::name_placeholder);
  s.username = read_username(s);
  if (eng::utf8_length(s.username) > username_limit && s.username != placeholder) s.username = placeholder;
}

// Host and Join: the same login, told apart by `host`.
void log_in(eng::Runtime& rt, LoginFields& f, int host) {
  State& s = state(rt);
  if (s.username == language_text(s, text_row::name_placeholder)) return;
  if (!rt.platform().network_present) return error_init(s, error_no_connection);
  s.host = host;
  load_init(f.spinner);
  if (!s.network) return;
  s.network->cvn_login_set_username(s.username);
  s.network->cvn_login_execute();
}

// The controls in their order; a login under way holds the rest.
void take_controls(eng::Runtime& rt, LoginFields& f) {
  State& s = state(rt);
  eng::Input& in = rt.input();
  if (in.key_released(eng::key::escape)) {
    f.sub_menu = 0;
    s.error = "";
  }
  if (f.sub_menu != 0) return;
  if (in.key_released(eng::key::shift)) log_in(rt, f, 1);
  if (f.spinner.load == 1) return;
  if (in.key_released(eng::key::tab)) {
    s.username = "";
    rt.create(kinds::Keyboard, 0, 0);
    return;
  }
  if (in.key_released(eng::key::space)) log_in(rt, f, 0);
  if (f.spinner.load == 1) return;
  if (in.key_released(eng::key::alt)) screens::goto_room(rt, rm_main);
}

void login_step(eng::Runtime& rt, eng::Instance& self) {
  screens::destroy_players(rt);
  if (screens::keyboard_open(rt)) return;
  State& s = state(rt);
  LoginFields& f = fields(self);
  if (f.spinner.load != 1) take_controls(rt, f);
  if (!s.error.empty()) {
    f.sub_menu = 1;
    f.spinner.load = 0;
  }
}

void login_draw(eng::Runtime& rt, eng::Instance& self) {
  State& s = state(rt);
  LoginFields& f = fields(self);
  const double vw = f.vw, vh = f.vh;
  const Control field = name_field(vw), host = host_button(vw), join = join_button(vw);
  const uint32_t tint = screens::keyboard_open(rt) ? 0x00FF00 : 0xFFFFFF;
  screens::draw_sprite(rt, screens::sprite(rt, "spr_field"), 0, field.x, field.y, tint);
  screens::draw_label(rt, field.x + field.w / 2, field.y + field.h / 2, s.username, 0.75);
  const int icons = screens::sprite(rt, "spr_host_join");
  screens::draw_sprite(rt, icons, 0, host.x - 40, host.y + 2);
  screens::draw_sprite(rt, icons, 1, join.x - 40, join.y + 2);
  const int comic = frontend(rt).fnt_Comic;
  screens::draw_button(rt, host, language_text(s, text_row::host), comic);
  screens::draw_button(rt, join, language_text(s, text_row::join), comic);
  screens::draw_button(rt, back_button(vh), language_text(s, text_row::back));
  if (f.spinner.load == 1) load_bar(s, f.spinner, vw, vh);
  if (f.sub_menu == 1) error_draw(s, vw);
}

}  // namespace

void define_login_screen(eng::Runtime& rt) {
  eng::ObjectKind& k = rt.define_kind(screen_kinds::LoginScreen, "LoginScreen");
  k.on(eng::EventType::create, login_create).on(eng::EventType::step, login_step);
  k.on(eng::EventType::draw_screen, login_draw);
}

}  // namespace game
