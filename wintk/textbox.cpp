// The focused text box's editing step, once per frame: typed text, the four
// held keys with their repeat, Enter and Tab along the tab ring, and the
// pointer's caret and drag selection. Positions count characters (code
// points), from 1 to length + 1.
//
//   text       the text as characters, and the selection put in order
//   repeat     a held key's first frame, delay and repeats
//   editing    typing, Backspace, Delete, the arrows
//   focus      Enter and Tab
//   pointer    the caret search
//   step       textbox_step, the thirteen steps in their order
#include <algorithm>
#include <cmath>

#include "engine/base/text.h"
#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "wintk/element.h"

namespace wintk {

namespace {

// The Delete key's code, which the engine's key table leaves out.
constexpr int key_delete = 46;

// The text being edited, with its two ends.
struct Edit {
  std::u32string text;
  int64_t select1 = 1, select2 = 1;
  int64_t end() const { return static_cast<int64_t>(text.size()) + 1; }
  // A drag may leave the ends reversed; every delete and insert works on
  // them in order, so the caret lands at the lower end.
  void order() {
    if (select2 < select1) std::swap(select1, select2);
  }
  void erase_selection() {
    order();
    text.erase(static_cast<size_t>(select1 - 1), static_cast<size_t>(select2 - select1));
    select2 = select1;
  }
};

void remove_all(std::u32string& s, char32_t c) { s.erase(std::remove(s.begin(), s.end(), c), s.end()); }

// One held key's repeat: true in the frames in which it acts. The first
// frame acts; past `rp-speed` held frames it acts every `rp-speed2` frames.
bool repeat_acts(double& held, double& count, double speed, double speed2) {
  if (held == 0) return true;
  if (held <= speed) return false;
  if (++count < speed2) return false;
  count = 0;
  return true;
}

}  // namespace

// One of the four repeating keys; `act` runs in the frames in which it acts,
// `after` in every frame it is held.
template <typename Act, typename After>
static void held_key(Toolkit& tk, int id, bool down, int held_slot, int count_slot, Act act, After after) {
  if (!down) {
    tk.set_slot(id, held_slot, 0);  // the count keeps its value
    return;
  }
  double h = tk.num(id, held_slot), c = tk.num(id, count_slot);
  if (repeat_acts(h, c, tk.num(id, slot::rp_speed), tk.num(id, slot::rp_speed2))) act();
  after();
  tk.set_slot(id, held_slot, h + 1);
  tk.set_slot(id, count_slot, c);
}

// Where a press at px places the caret: a binary search over the widths of
// the text's beginnings, with the text drawn centred in the box.
static int64_t caret_search(eng::Renderer& r, const std::u32string& shown, double x1, double x2, double px) {
  const std::string t = eng::utf8_encode(shown);
  const double aim = px - ((x1 + x2) / 2 - r.string_width(t) / 2);
  double lo = 0, hi = static_cast<double>(shown.size()) + 1, g = 0;
  for (int i = 0; i < 32; ++i) {
    g = std::nearbyint((lo + hi) / 2);  // halves to the even neighbour
    const size_t chars = std::min(shown.size(), static_cast<size_t>(g));
    const double d = r.string_width(eng::utf8_encode(shown.substr(0, chars)) + " ");
    if (std::fabs(d - aim) <= 5 || lo == hi) break;
    if (d < aim) lo = g;
    else if (d > aim) hi = g;
  }
  return std::max<int64_t>(1, static_cast<int64_t>(g) + 1);
}

void Toolkit::textbox_step(int id, double px, double py, bool) {
  const eng::Input& in = runtime_.input();
  eng::Input& input = runtime_.input();
  auto n = [&](int s) { return num(id, s); };
  // 1. Keep the focused box in view above the on-screen keyboard.
  if (g_.windows[wt_keyboard].open && n(slot::y1) < 0) g_.zoom_focus_pos += (n(slot::y1) - 40) * 0.1;
  // 2. Widths in the box's font, "#" a line break.
  renderer_.set_font(resolve_font(n(slot::font)));
  // 3. The text and its ends, kept within it.
  const std::string stored = slot(id, slot::text).str();
  Edit e{eng::utf8_decode(stored), whole(n(slot::select1)), whole(n(slot::select2))};
  e.select1 = std::min(e.select1, e.end());
  e.select2 = std::min(e.select2, e.end());
  const bool spaces = truthy(slot(id, slot::allow_spaces)), password = truthy(slot(id, slot::password));
  // 4. Typing.
  if (!input.keyboard_string.empty()) {
    std::u32string typed = eng::utf8_decode(input.keyboard_string);
    if (!spaces && !password) remove_all(typed, U' ');
    if (!password) remove_all(typed, U'#');
    if (!typed.empty()) {
      if (e.select1 != e.select2) e.erase_selection();
      e.order();
      e.select1 = std::max<int64_t>(1, e.select1);
      e.text.insert(static_cast<size_t>(e.select1 - 1), typed);
      if (!spaces && !password) remove_all(e.text, U' ');
      e.select1 += static_cast<int64_t>(typed.size());
      e.select2 = e.select1;
      input.keyboard_string.clear();
      const int64_t limit = std::max<int64_t>(0, whole(n(slot::length_limit)));
      if (static_cast<int64_t>(e.text.size()) > limit) {
        e.text.resize(static_cast<size_t>(limit));
        e.select1 = e.select2 = std::min(e.select1, limit + 1);
      }
      set_slot(id, slot::content_changed, 1);
    }
  }
  auto settle = [&] {
    e.select1 = std::max<int64_t>(1, e.select1);
    e.select2 = e.select1;
    set_slot(id, slot::content_changed, 1);
  };
  // 5. Backspace, also the on-screen keyboard's simulated one.
  const bool back = in.key_held(eng::key::backspace) || g_.tb_simulate_back;
  g_.tb_simulate_back = 0;
  held_key(*this, id, back, slot::rp_backspace, slot::rp_backspace_count, [&] {
    if (e.select1 != e.select2) {
      e.erase_selection();
    } else {
      if (e.select1 > 1 && e.select1 <= e.end()) e.text.erase(static_cast<size_t>(e.select1 - 2), 1);
      --e.select1;
    }
  }, settle);
  // 6. Delete.
  held_key(*this, id, in.key_held(key_delete), slot::rp_delete, slot::rp_delete_count, [&] {
    if (e.select1 != e.select2) e.erase_selection();
    else if (e.select1 >= 1 && e.select1 < e.end()) e.text.erase(static_cast<size_t>(e.select1 - 1), 1);
  }, settle);
  // 7, 8. The arrows; with Shift they only widen the selection.
  const bool shift = in.key_held(eng::key::shift);
  held_key(*this, id, in.key_held(eng::key::left), slot::rp_left, slot::rp_left_count, [&] { --e.select1; }, [&] {
    e.select1 = std::max<int64_t>(1, e.select1);
    if (!shift) e.select2 = e.select1;
  });
  held_key(*this, id, in.key_held(eng::key::right), slot::rp_right, slot::rp_right_count, [&] { ++e.select2; }, [&] {
    e.select2 = std::min(e.select2, e.end());
    if (!shift) e.select1 = e.select2;
  });
  // 9. Enter, or Tab's first frame: on along the Enter chain to the first
  // visible box, or "submit" when the chain ends first.
  const bool tab = in.key_held(eng::key::tab);
  if (in.key_pressed(eng::key::enter) || (tab && !g_.tab_pressed)) {
    int at = id, next = link(id, slot::next_enter);
    for (int links = 0; links < 100 && next != -1; ++links) {
      at = next;
      if (num(at, slot::alpha) > 0) break;
      next = link(at, slot::next_enter);
    }
    if (next == -1) wle_register_event(id, "submit");
    else g_.focus_item = at;  // set directly: no keyboard opens
  }
  // 10. Tab acts once per press.
  if (tab) {
    if (!g_.tab_pressed && link(id, slot::next_tab) != -1) g_.focus_item = link(id, slot::next_tab);
    g_.tab_pressed = 1;
  } else {
    g_.tab_pressed = 0;
  }
  // 11. The pointer places the caret or drags a selection.
  const bool inside = n(slot::x1) <= px && px <= n(slot::x2) && n(slot::y1) <= py && py <= n(slot::y2);
  if (inside && (in.mouse_pressed(eng::MouseButton::left) || in.mouse_held(eng::MouseButton::left))) {
    const std::u32string shown = password ? std::u32string(e.text.size(), U'*') : e.text;
    const int64_t at = std::min(caret_search(renderer_, shown, n(slot::x1), n(slot::x2), px), e.end());
    if (in.mouse_pressed(eng::MouseButton::left)) e.select1 = at;
    e.select2 = at;
  }
  // 12. A drag's ends come in order when it ends.
  if ((in.mouse_released(eng::MouseButton::left) || in.key_released(eng::key::shift)) && e.select2 < e.select1)
    std::swap(e.select1, e.select2);
  // 13. Store, and tell the handler of a changed text.
  set_slot(id, slot::select1, static_cast<double>(e.select1));
  set_slot(id, slot::select2, static_cast<double>(e.select2));
  const std::string now = eng::utf8_encode(e.text);
  if (now != stored) {
    set_slot(id, slot::text, now);
    wle_register_event(id, "keypress");
  }
}

}  // namespace wintk
