// The per-frame step over one window tree: tweens advance, what lies off
// the room is skipped with its subtree, the pointer turns into hover states
// and events, text boxes and scroll boxes get their turn, spinners turn.
//
//   walk       the cache in pre-order with the skip index; what lies off
//              the room (or a scroll box's visible band) is skipped
//   pointer    hover, press, hold and release
//   kinds      text box focus and editing, scroll box, spinner
#include "engine/runtime/runtime.h"
#include "wintk/element.h"

namespace wintk {

int Toolkit::wle_step(int root, double px, double py) {
  return step_walk(root, px, py, {0, 0, double(runtime_.room_width()), double(runtime_.room_height())});
}

int Toolkit::step_walk(int root, double px, double py, const StepBand& band) {
  const CacheRow& row = cache_for(root);
  const int end = row.ids[0];
  bool relayout = truthy(store_[root].slots[slot::content_changed]);
  store_[root].slots[slot::content_changed] = 0;
  for (int pos = 1; pos < end; ++pos) {
    const Element& e = store_[row.ids[pos]];
    if (e.tween && wle_live(e.tween_to) && truthy(store_[e.tween_to].slots[slot::tween_affects_position]))
      relayout = true;
  }
  const eng::Input& input = runtime_.input();
  const bool pressed = input.mouse_pressed(eng::MouseButton::left);
  const bool held = input.mouse_held(eng::MouseButton::left);
  const bool released = input.mouse_released(eng::MouseButton::left);

  int pos = 1;
  while (pos < end) {
    const int id = row.ids[pos];
    if (!wle_live(id)) {  // released meanwhile: nothing of it is left to step
      pos = row.skip[pos];
      continue;
    }
    const double alpha = store_[id].slots[slot::alpha].num();  // as before the advance
    if (store_[id].tween) advance_tween(id, relayout);
    auto n = [&](int s) { return store_[id].slots[s].num(); };
    if (n(slot::x1) >= band.x2 || n(slot::x2) <= band.x1 || n(slot::y1) >= band.y2 || n(slot::y2) <= band.y1) {
      pos = row.skip[pos];  // culled with its whole subtree
      continue;
    }
    bool press = false;
    const bool inside = n(slot::x1) <= px && px <= n(slot::x2) && n(slot::y1) <= py && py <= n(slot::y2);
    if (inside) {
      if (!truthy(store_[id].slots[slot::mouse_hover])) {
        wle_register_event(id, "mouse-hover");
        store_[id].slots[slot::mouse_hover] = 1;
        wle_perform(id, slot::on_hover, false);
      }
      if (pressed) {
        wle_register_event(id, "mouse-press");
        press = true;
      } else if (!held && released) {
        wle_register_event(id, "!mouse-press");
      }
    } else if (truthy(store_[id].slots[slot::mouse_hover])) {
      wle_register_event(id, "!mouse-hover");
      store_[id].slots[slot::mouse_hover] = 0;
      wle_perform(id, slot::on_unhover, false);
    }
    switch (kind_of(id)) {
      case et_textbox:
        if (g_.focus_item == id) {  // a box Enter moved to takes the same Enter
          textbox_step(id, px, py, press);
        } else if (press) {
          wle_focus(id);  // its editing begins next frame
        }
        break;
      case et_scrollbox:
        if (scrollbox_step(id, px, py, alpha)) relayout = true;
        pos = row.skip[pos];  // its children are its own to step
        continue;
      case et_spinner:
        store_[id].slots[slot::animation] = n(slot::animation) + 5;
        break;
      default: break;
    }
    ++pos;
  }
  return relayout ? 1 : 0;
}

}  // namespace wintk
