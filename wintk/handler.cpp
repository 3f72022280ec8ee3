// XHandler, the window event handler: every event the upkeep drains goes
// through it. It dispatches on the event and then on the element's name,
// closes windows by their close elements, clears a window's open flag when
// its close tween ends, and drives the notice queue and the on-screen
// keyboard. The events go on to window_handler afterwards.
//
//   dispatch    XHandler
//   tween end   open flags, the next notice, the login window's opener
//   presses     close elements and keyboard keys
//   typing      "submit" and "keypress"
#include <algorithm>
#include <cctype>

#include "engine/runtime/runtime.h"
#include "wintk/element.h"

namespace wintk {

namespace {

// Close elements -> the window each closes.
struct CloseElement {
  std::string_view name;
  int kind;
};
constexpr CloseElement kCloses[] = {
    {"login.close", wt_login},           {"highscore.close", wt_highscore},
    {"highscores.close", wt_highscore},  {"achievements.close", wt_achievements},
    {"friends.close", wt_friends},       {"statistics.close", wt_statistics},
    {"message.close", wt_message},
};

std::string cased(std::string s, bool upper) {
  for (char& c : s) c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                                : std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void Toolkit::XHandler(int element, const std::string& name) {
  if (wle_live(element)) {
    if (name == "!tween") tween_ended(element);
    else if (name == "mouse-press") pressed(element);
    else if (name == "submit") submitted(element);
    else if (name == "keypress") key_typed(element);
  }
  if (window_handler) window_handler(element, name);
}

// -- Tween end --------------------------------------------------------------------------

void Toolkit::tween_ended(int element) {
  if (num(element, slot::last_perform) != slot::on_close) return;
  int kind = -1;
  for (int k = 0; k < window_kinds; ++k)
    if (g_.windows[k].root == element) kind = k;
  if (kind == -1) return;  // an inner element's tween
  switch (kind) {
    case wt_message: next_message(element); return;
    case wt_login: {
      g_.windows[kind].open = 0;
      g_.xrs_from_ls = 0;
      if (eng::Instance* opener = g_.xls_from_object == -1 ? nullptr : runtime_.find(g_.xls_from_object)) {
        const bool in = client_ && client_->cvn_info_isloggedin();
        runtime_.event_user(*opener, in ? 15 : 14);
      }
      return;
    }
    case wt_register:
      g_.windows[kind].open = 0;
      g_.xrs_username.clear();  // never kept past the window
      g_.xrs_password.clear();
      return;
    default: g_.windows[kind].open = 0; return;
  }
}

// -- Presses ----------------------------------------------------------------------------

void Toolkit::pressed(int element) {
  const std::string name = slot(element, slot::name).str();
  for (const CloseElement& c : kCloses)
    if (name == c.name) {
      if (int root = g_.windows[c.kind].root; wle_live(root)) wle_close(root);
      return;
    }
  const int login = g_.windows[wt_login].root, keyboard = g_.windows[wt_keyboard].root;
  if (name == "login.login") {
    XHandler_login();
  } else if (name == "login.register") {
    if (wle_live(login)) wle_perform(login, slot::on_extrawindow, true);
    cvn_show_register();
    g_.xrs_from_ls = 1;
    wle_focus(-1);
  } else if (name == "register.register") {
    XHandler_register();
  } else if (name == "register.close") {
    if (int root = g_.windows[wt_register].root; wle_live(root)) wle_close(root);
    g_.xrs_username.clear();  // never kept past the window
    g_.xrs_password.clear();
    if (g_.xrs_from_ls) {
      g_.xrs_from_ls = 0;
      if (wle_live(login)) wle_perform(login, slot::on_unextrawindow, true);
    }
  } else if (name == "keyboard.key") {
    const bool upper = g_.xkb_shift;
    runtime_.input().keyboard_string += cased(slot(element, slot::text).str(), upper);
    if (upper) {
      g_.xkb_shift = 0;
      if (int shift = wle_live(keyboard) ? wle_find(keyboard, "keyboard.shiftkey") : -1; shift != -1)
        wle_perform(shift, slot::on_unspecial, false);
    }
  } else if (name == "keyboard.shiftkey") {
    g_.xkb_shift = !g_.xkb_shift;
    wle_perform(element, g_.xkb_shift ? slot::on_special : slot::on_unspecial, false);
  } else if (name == "keyboard.backspacekey") {
    g_.tb_simulate_back = 1;
  } else if (name == "keyboard.closekey") {
    if (wle_live(keyboard)) wle_close(keyboard);
    wle_focus(-1);
  } else if (wle_live(keyboard) && name == "keyboard.numkey") {
    wle_perform(keyboard, slot::on_extrawindow, true);
    wle_perform(keyboard, slot::on_unspecial, true);
  } else if (wle_live(keyboard) && name == "keyboard.normalkey") {
    wle_perform(keyboard, slot::on_unextrawindow, true);
  } else if (wle_live(keyboard) && name == "keyboard.extrakey") {
    wle_perform(keyboard, slot::on_special, true);
  }
}

// -- Typing -----------------------------------------------------------------------------

void Toolkit::submitted(int element) {
  const std::string name = slot(element, slot::name).str();
  if (name == "login.username" || name == "login.password") XHandler_login();
  else if (name == "register.username" || name == "register.mail" || name == "register.password" ||
           name == "register.password-again")
    XHandler_register();
}

void Toolkit::key_typed(int element) {
  if (slot(element, slot::name).str() == "login.username") g_.xls_username_get = slot(element, slot::text).str();
  for (int kind : {wt_login, wt_register})
    if (int root = open_root(kind); root != -1) wle_perform(root, slot::on_unerror, true);
}

}  // namespace wintk
