// Tweens between an element's present look and a state style.
//
//   start     wle_tween: two copies through the free-id stack
//   states    wle_perform with its gating, wle_show, wle_close
//   easing    the four kinds
//   advance   the per-frame mix of the element between its copies
//   end       the copy-back and "!tween"
#include <algorithm>
#include <cmath>
#include <numbers>

#include "wintk/element.h"

namespace wintk {

namespace {

// A state style holding any of these moves or resizes its element.
constexpr int geometry_keys[] = {slot::x_offset,        slot::y_offset,        slot::margin_left,
                                 slot::margin_right,    slot::margin_top,      slot::margin_bottom,
                                 slot::width,           slot::height,          slot::horizontal_float,
                                 slot::vertical_float,  slot::border_size,     slot::overlapping,
                                 slot::preferred_width, slot::preferred_height, slot::min_width,
                                 slot::min_height,      slot::center};
constexpr int mixed_always[] = {slot::alpha,       slot::background_alpha,      slot::border_size,
                                slot::drop_shadow, slot::drop_shadow_intensity, slot::drop_shadow_spread};
constexpr int mixed_colours[] = {slot::background_1, slot::background_2, slot::background_3,
                                 slot::background_4, slot::color};
constexpr int mixed_position[] = {slot::x1,
                                  slot::x2,
                                  slot::y1,
                                  slot::y2,
                                  slot::content_w,
                                  slot::content_h,
                                  slot::content_min_w,
                                  slot::content_min_h,
                                  slot::render_min_width,
                                  slot::render_max_width,
                                  slot::render_min_height,
                                  slot::render_max_height};

bool geometry_key(int s) { return std::find(std::begin(geometry_keys), std::end(geometry_keys), s) != std::end(geometry_keys); }

double mix(double from, double to, double f) { return from * (1 - f) + to * f; }

// Each channel mixed alone; a shake's factor leaves 0 to 1, and a channel
// is kept within 0 to 255 rather than wrapping into another colour.
double mix_colour(double from, double to, double f) {
  auto c = [](double v) { return whole(v) & 0xFFFFFF; };
  int64_t a = c(from), b = c(to);
  double out = 0;
  for (int shift : {0, 8, 16}) {
    double ch = mix(static_cast<double>((a >> shift) & 255), static_cast<double>((b >> shift) & 255), f);
    out += std::clamp(std::round(ch), 0.0, 255.0) * static_cast<double>(1 << shift);
  }
  return out;
}

}  // namespace

// -- Start ------------------------------------------------------------------------------

void Toolkit::set_tween(int id, int tween, int from, int to, double proc) {
  Element& e = store_[id];
  e.tween = tween, e.tween_from = from, e.tween_to = to, e.tween_proc = proc;
  e.slots[slot::tween] = tween;
  e.slots[slot::tween_from] = from;
  e.slots[slot::tween_to] = to;
  e.slots[slot::tween_proc] = proc;
}

int Toolkit::wle_tween(int id) {
  check(id);
  if (store_[id].copy) fatal("Invalid element id " + std::to_string(id));  // a copy never tweens
  // A running tween is dropped without an end and without "!tween".
  for (int copy : {store_[id].tween_from, store_[id].tween_to})
    if (wle_live(copy) && store_[copy].copy) release(copy);
  int f = wle_create(et_tween_copy);
  int t = wle_create(et_tween_copy);
  for (int c : {f, t}) {
    wle_copy(c, id);
    store_[c].list_of = id;  // shared, not owned
    store_[c].slots[slot::children] = id;
  }
  set_tween(id, 1, f, t, 0);
  store_[t].slots[slot::content_changed] = 1;  // the to-state's text measured afresh
  return t;
}

// -- States -----------------------------------------------------------------------------

void Toolkit::wle_perform(int id, int state_slot, bool recursive) {
  if (id == -1) return;
  check(id);
  std::shared_ptr<const Style> style;
  int i = state_index(state_slot);
  if (i >= 0) style = store_[id].states[i];
  if (style && store_[id].slots[slot::last_perform] != eng::Value(state_slot)) {
    const eng::Value* type = style->find(slot::tween_type);
    const bool shake = type && type->is_number() && type->num() == 3;
    if (!shake || !store_[id].tween) {
      int t = wle_tween(id);
      for (const auto& [s, v] : style->entries()) {
        if (geometry_key(s)) store_[t].slots[slot::tween_affects_position] = 1;
        store_[t].slots[s] = v;
      }
      if (!shake) {
        store_[t].slots[slot::last_perform] = state_slot;
        store_[id].slots[slot::last_perform] = state_slot;
      }
    }
    // A shake that arrives while the element tweens is dropped.
  }
  if (!recursive) return;
  // Passed on whatever happened here; a copy of the list, as tweens make
  // records and the store may move.
  const std::vector<int> kids = wle_children(id);
  for (int c : kids) wle_perform(c, state_slot, true);
}

void Toolkit::wle_show(int id) { wle_perform(id, slot::on_open, true); }
void Toolkit::wle_close(int id) { wle_perform(id, slot::on_close, true); }

// -- Easing ------------------------------------------------------------------------------

double Toolkit::eased(const eng::Value& type, double p) const {
  const double pi = std::numbers::pi;
  if (type.is_number()) {
    double t = type.num();
    if (t == 0) return p;
    if (t == 1) return std::sin(p * pi / 2);
    if (t == 2) return bezier_[std::clamp(static_cast<int>(p * easing_points), 0, easing_points - 1)];
    if (t == 3) return std::sin(p * pi * 10) * (1 - p) * 5;
  }
  fatal("Unknown tween type " + type.str());
}

// -- Advance and end ------------------------------------------------------------------------

void Toolkit::advance_tween(int id, bool& relayout) {
  const Element& e = store_[id];
  const int f_id = e.tween_from, t_id = e.tween_to;
  if (!wle_live(f_id) || !wle_live(t_id)) {  // its copies were released by hand
    set_tween(id, 0, -1, -1, 0);
    return;
  }
  double p = e.tween_proc;
  if (p == 0) relayout = true;  // a tween's first frame
  auto& es = store_[id].slots;
  auto& fs = store_[f_id].slots;
  auto& ts = store_[t_id].slots;
  const double k = eased(ts[slot::tween_type], p);
  for (int s : {slot::arrow_length, slot::arrow_size}) es[s] = mix(fs[s].num(), ts[s].num(), k);
  if (truthy(ts[slot::tween_affects_position]) || relayout) {
    // The mark stays with the to-copy and passes to the element at the end.
    ts[slot::tween_affects_position] = 1;
    for (int s : mixed_position) es[s] = mix(fs[s].num(), ts[s].num(), k);
  }
  for (int s : mixed_always) es[s] = mix(fs[s].num(), ts[s].num(), k);
  for (int s : mixed_colours) es[s] = mix_colour(fs[s].num(), ts[s].num(), k);
  p += 1 / (60 * std::max(ts[slot::tween_speed].num() / g_.tween_factor, 0.0001));
  if (p >= 1) {
    end_tween(id);
  } else {
    store_[id].tween_proc = p;
    es[slot::tween_proc] = p;
  }
}

void Toolkit::end_tween(int id) {
  const int f_id = store_[id].tween_from, t_id = store_[id].tween_to;
  // What the element gained while it moved stays: its text, cache and surface.
  eng::Value text = store_[id].slots[slot::text];
  eng::Value cache = store_[id].slots[slot::child_cache];
  eng::Value surface = store_[id].slots[slot::surface];
  const eng::Value& type = store_[t_id].slots[slot::tween_type];
  const bool shake = type.is_number() && type.num() == 3;
  wle_copy(id, shake ? f_id : t_id);  // a shake leaves the element as it was
  auto& es = store_[id].slots;
  es[slot::text] = std::move(text);
  es[slot::child_cache] = std::move(cache);
  es[slot::surface] = std::move(surface);
  release(f_id);
  release(t_id);
  set_tween(id, 0, -1, -1, 0);
  wle_register_event(id, "!tween");
}

int Toolkit::tween_from_of(int id) const { return rec(id).tween_from; }
int Toolkit::tween_to_of(int id) const { return rec(id).tween_to; }
bool Toolkit::tweening(int id) const { return rec(id).tween != 0; }
double Toolkit::tween_progress(int id) const { return rec(id).tween_proc; }

}  // namespace wintk
