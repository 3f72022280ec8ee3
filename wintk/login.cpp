// The login and register windows and the update window: their show
// routines, the login attempt and the registration request, their finish
// handlers and the login window's error display. The requests go through
// the client link with the window's marker, so the results come back here.
//
//   show       cvn_show_login, cvn_show_register, cvn_show_update
//   login      XHandler_login, XHandler_login_callback, XCvn_login_error
//   register   XHandler_register, XHandler_register_callback
#include "engine/runtime/runtime.h"
#include "wintk/element.h"

namespace wintk {

namespace {

// A register result code -> the box whose text it refuses ("" none).
std::string_view refused_box(int code) {
  switch (code) {
    case 2: return "register.password-again";
    case 3: case 5: return "register.mail";
    case 4: case 6: return "register.username";
    case 7: return "register.password";
    default: return "";
  }
}

}  // namespace

// -- Show --------------------------------------------------------------------------------

void Toolkit::cvn_show_login(int64_t opener) {
  const int root = window_root(wt_login);
  if (root == -1) return;
  wle_show(root);
  wle_textbox_select_all(wle_find(root, "login.username"));
  g_.xls_from_object = opener;
  g_.windows[wt_login].open = 1;
}

void Toolkit::cvn_show_register() {
  const int root = window_root(wt_register);
  if (root == -1) return;
  wle_show(root);
  wle_textbox_select_all(wle_find(root, "register.username"));
  g_.windows[wt_register].open = 1;
}

void Toolkit::cvn_show_update() {
  if (!client_ || client_->cvn_update_check() != 1) return;  // no answer yet, or no update
  const int root = window_root(wt_update);
  if (root == -1) return;
  // Updating is not part of this edition.
  fatal("cvn_update_start is not supported in this edition of Corvane Server :(");
}

// -- Login -------------------------------------------------------------------------------

void Toolkit::XHandler_login() {
  if (g_.xls_isloggingin) return;
  g_.xls_isloggingin = 1;
  const int root = g_.windows[wt_login].root;
  if (!wle_live(root)) return;
  const int name = wle_find(root, "login.username"), password = wle_find(root, "login.password");
  if (int error = wle_find(root, "login.error"); error != -1) set_slot(error, slot::text, "");
  if (name == -1 || password == -1) return;
  const std::string user = slot(name, slot::text).str();
  const int account = client_ ? client_->cvn_login_player_has_account(user) : -1;
  if (account == -1) return;  // the account test answers later and clears the guard
  client_->cvn_login_set_username(user);
  if (account > 0) client_->cvn_login_set_password(slot(password, slot::text).str());
  if (account > 0 || g_.ls_allow_guest) client_->cvn_login_execute_window();
  else XCvn_login_error("You must login with an account.", true);
}

void Toolkit::XHandler_login_callback(int code) {
  g_.xls_isloggingin = 0;
  const int root = g_.windows[wt_login].root;
  if (!wle_live(root)) return;
  if (code == 0) {
    wle_close(root);
    return;
  }
  XCvn_login_error(client_ ? client_->cvn_login_error_tostring(code) : "", code == 1 || code == 3);
}

void Toolkit::XCvn_login_error(const std::string& text, bool select_password) {
  const int root = g_.windows[wt_login].root;
  if (!wle_live(root)) return;
  if (int error = wle_find(root, "login.error"); error != -1) {
    set_slot(error, slot::text, text);
    set_slot(error, slot::content_changed, 1);
  } else {
    report_error("Could not find login.error element");
  }
  wle_textbox_select_all(wle_find(root, select_password ? "login.password" : "login.username"));
  wle_perform(root, slot::on_error, true);
}

// -- Register ----------------------------------------------------------------------------

void Toolkit::XHandler_register() {
  if (g_.xrs_isregistering) return;
  g_.xrs_isregistering = 1;
  const int root = g_.windows[wt_register].root;
  if (!wle_live(root)) return;
  const int boxes[] = {wle_find(root, "register.username"), wle_find(root, "register.mail"),
                       wle_find(root, "register.password"), wle_find(root, "register.password-again")};
  for (int b : boxes)
    if (b == -1) return;
  auto text = [&](int b) { return slot(b, slot::text).str(); };
  g_.xrs_username = text(boxes[0]);
  g_.xrs_password = text(boxes[2]);
  if (client_) client_->cvn_register_window(text(boxes[0]), text(boxes[2]), text(boxes[3]), text(boxes[1]));
}

void Toolkit::XHandler_register_callback(int code) {
  g_.xrs_isregistering = 0;
  // The remembered name and password serve this one result only.
  const std::string name = std::move(g_.xrs_username), password = std::move(g_.xrs_password);
  g_.xrs_username.clear();
  g_.xrs_password.clear();
  const int root = g_.windows[wt_register].root;
  if (!wle_live(root)) return;
  if (code == 1) {
    wle_close(root);
    const int login = g_.windows[wt_login].root;
    if (!g_.xrs_from_ls || !wle_live(login)) {
      const auto it = constant_map_.find("@txt_registration_complete");
      cvn_show_message(it == constant_map_.end() ? "" : it->second.str());
      return;
    }
    wle_perform(login, slot::on_unextrawindow, true);
    if (int box = wle_find(login, "login.username"); box != -1) set_slot(box, slot::text, name);
    if (int box = wle_find(login, "login.password"); box != -1) set_slot(box, slot::text, password);
    g_.xls_username_get = name;
    XHandler_login();
    runtime_.input().keyboard_string.clear();
    return;
  }
  const int error = wle_find(root, "register.error");
  if (error == -1) fatal("register.error element not found");
  set_slot(error, slot::text, client_ ? client_->cvn_register_error_tostring(code) : "");
  set_slot(error, slot::content_changed, 1);
  if (std::string_view box = refused_box(code); !box.empty()) wle_textbox_select_all(wle_find(root, box));
  wle_perform(root, slot::on_error, true);
}

}  // namespace wintk
