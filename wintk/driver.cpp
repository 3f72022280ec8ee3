// The window driver: one window's tick, the per-frame upkeep of the nine
// built-in windows, and their drawing order.
//
//   tick       step, then a layout when asked or when the region moved
//   upkeep     the ten steps of XWindow_totalstep, in their order
//   drawing    XWindow_totaldraw
#include <algorithm>

#include "engine/runtime/runtime.h"
#include "wintk/element.h"

namespace wintk {

void Toolkit::wle_tick(int root, double x1, double y1, double x2, double y2) {
  g_.tween_factor = 60.0 / runtime_.frame_rate();
  int relayout = wle_step(root, runtime_.pointer_room_x(0), runtime_.pointer_room_y(0));
  const auto& s = store_[root].slots;
  if (relayout || s[slot::x1].num() != x1 || s[slot::y1].num() != y1 || s[slot::x2].num() != x2 ||
      s[slot::y2].num() != y2)
    wle_position(root, x1, y1, x2, y2);
}

// A built-in window's root when it is open.
int Toolkit::open_root(int kind) const {
  const WindowSlot& w = g_.windows[kind];
  return w.open && wle_live(w.root) ? w.root : -1;
}

void Toolkit::update_bar() {
  int root = open_root(wt_update);
  if (root == -1 || g_.timer % runtime_.frame_rate() != 0) return;  // once a second
  int box = wle_find(root, "update.progressbox");
  int bar = box == -1 ? -1 : wle_find(box, "update.progress");
  if (bar == -1 || tweening(bar)) return;
  double progress = client_ ? client_->cvn_update_progress() : 0;
  double target = (num(box, slot::x2) - num(box, slot::x1)) * progress;
  double present = num(bar, slot::width);
  int t = wle_tween(bar);
  write_value(t, slot::tween_type, 2);
  write_value(t, slot::tween_speed, 0.8);
  write_value(t, slot::width, target);
  if (progress >= 1 && present >= target - 5 && client_) client_->cvn_update_apply();
}

void Toolkit::account_test() {
  if (g_.xls_username_get.empty()) return;
  int answer = client_ ? client_->cvn_login_player_has_account(g_.xls_username_get) : -1;
  if (answer == -1) return;  // asked, not answered yet
  int root = g_.windows[wt_login].root;
  if (!wle_live(root)) return;
  int guest = wle_find(root, "login.guest"), password = wle_find(root, "login.password");
  if (guest == -1 || password == -1 || tweening(guest) || tweening(password)) return;
  // Account mode hides the guest prefix; guest mode shows it.
  wle_perform(root, answer > 0 || !g_.ls_allow_guest ? slot::on_unspecial : slot::on_special, true);
  g_.xls_username_get.clear();
  g_.xls_isloggingin = 0;
}

void Toolkit::XWindow_totalstep() {
  ++g_.timer;
  update_bar();
  const double room_w = runtime_.room_width(), room_h = runtime_.room_height();
  double x1 = g_.xw_x1, y1 = g_.xw_y1;
  double x2 = g_.xw_x2 == -1 ? room_w : g_.xw_x2;
  double y2 = g_.xw_y2 == -1 ? room_h : g_.xw_y2;
  g_.zoom_focus_pos *= 0.95;
  if (int kb = open_root(wt_keyboard); kb != -1) {
    wle_tick(kb, x1, y1, x2, y2);
    // Every window ticked after it stays above the keyboard.
    if (int w = wle_find(kb, "window"); w != -1) y2 = std::min(room_h, num(w, slot::y1));
  }
  if (int msg = open_root(wt_message); msg != -1) {
    wle_tick(msg, x1, y1, x2, y2);
    if (g_.xms_waittime > 0 && --g_.xms_waittime <= 0) wle_close(msg);
  }
  y1 -= 2 * g_.zoom_focus_pos;
  account_test();
  for (int kind : {wt_login, wt_register, wt_friends, wt_statistics, wt_update, wt_achievements, wt_highscore})
    if (int root = open_root(kind); root != -1) wle_tick(root, x1, y1, x2, y2);
  wle_event_drain([this](int element, const std::string& name) { XHandler(element, name); });
}

void Toolkit::XWindow_totaldraw() {
  for (int kind : {wt_login, wt_register, wt_highscore, wt_achievements, wt_statistics, wt_friends,
                   wt_update, wt_message, wt_keyboard})
    if (int root = open_root(kind); root != -1) wle_draw(root, 1, 1);
}

}  // namespace wintk
