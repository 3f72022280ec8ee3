// Element records and the property table.
//
//   property table   the 110 names, name -> slot, defaults by kind
//   Style            a style block's sorted entries
//   create           ids from the free-id stack first, then the counter
//   copy             every slot but the list, hover, spinner and textbox ones
//   get and set      by name (program code) and by number (toolkit code)
//   typed structure  child lists, state styles, links
#include <algorithm>
#include <unordered_map>

#include "wintk/element.h"

namespace wintk {

// -- Property table ------------------------------------------------------------

namespace {

// The position of a name here is its slot number, so the order must match the slot constants. A
// name put in the middle shifts every later one. "children" sits at 0, which is also what
// wle_hashname returns for a name it can't find.
constexpr std::array<std::string_view, slot_count> property_names = {
    "children", "x1", "y1", "x2", "y2", "margin-left", "margin-right", "margin-top",
    "margin-bottom", "x-offset", "y-offset", "content-w", "content-h", "width", "height", "name",
    "UNUSED11", "UNUSED12", "vertical-float", "horizontal-float", "background-1", "background-2",
    "background-3", "background-4", "background-alpha", "border-size", "border-color",
    "drop-shadow", "drop-shadow-intensity", "drop-shadow-color", "drop-shadow-spread", "alpha",
    "overlapping", "color", "element-type", "tween-affects-position", "tween", "tween_from",
    "tween_to", "tween_proc", "content-min-w", "content-min-h", "tween-speed", "on-hover",
    "on-unhover", "on-open", "on-close", "on-special", "on-unspecial", "on-extrawindow",
    "on-unextrawindow", "on-error", "last-perform", "tag-name", "UNUSED3", "preferred-width",
    "preferred-height", "min-width", "min-height", "mouse-hover", "animation", "text-wrapping",
    "text", "font", "padding-left", "padding-right", "padding-top", "padding-bottom", "UNUSED6",
    "on-unerror", "arrow-size", "arrow-length", "center", "disable-events", "select1", "select2",
    "select-color", "allow-spaces", "password", "length-limit", "rp-left", "rp-right",
    "rp-backspace", "rp-delete", "rp-speed", "rp-speed2", "rp-left-count", "rp-right-count",
    "rp-backspace-count", "rp-delete-count", "tip-text", "tip-color", "next-tab", "next-enter",
    "surface", "scroll", "momentum", "drag-scroll", "drag-canvas", "drag-y", "content-changed",
    "scrollbar-height", "tween-type", "render-min-width", "render-max-width", "render-min-height",
    "render-max-height", "child-cache", "background-sprite", "background-sprite-fill"};

// Defaults every new record receives; kind-dependent slots are set in create.
std::array<eng::Value, slot_count> base_defaults() {
  // Value initialisation matters: slots missing from the list below rely on it for their starting
  // value.
  std::array<eng::Value, slot_count> d;  // every other slot 0
  const std::pair<int, eng::Value> set[] = {
      {slot::name, ""},
      {slot::background_1, 16777215},
      {slot::background_2, 16777215},
      {slot::background_3, 16777215},
      {slot::background_4, 16777215},
      {slot::background_alpha, -1},  // no background
      {slot::drop_shadow_intensity, 0.03},
      {slot::drop_shadow_spread, 9},
      {slot::alpha, 1},
      {slot::tween_from, -1},
      {slot::tween_to, -1},
      {slot::tween_speed, 0.5},
      {slot::last_perform, -1},
      {slot::tag_name, ""},
      {slot::preferred_width, 100},
      {slot::preferred_height, 100},
      {slot::min_width, 10},
      {slot::min_height, 10},
      {slot::text, ""},
      {slot::font, -1},
      {slot::arrow_size, 10},
      {slot::arrow_length, 10},
      {slot::select1, 1},
      {slot::select2, 1},
      {slot::select_color, 16711680},
      {slot::length_limit, 64},
      {slot::rp_speed, 20},
      {slot::rp_speed2, 3},
      {slot::tip_text, ""},
      {slot::tip_color, 12632256},
      {slot::next_tab, -1},
      {slot::next_enter, -1},
      {slot::surface, -1},
      {slot::content_changed, 1},  // measured at the first layout
      {slot::scrollbar_height, 1},
      {slot::tween_type, 1},
      {slot::render_max_width, 65536},  // 65536 here, 65535 for the height
      {slot::render_max_height, 65535},
      {slot::child_cache, -1},
      {slot::background_sprite, -1},
  };
  for (const auto& [s, v] : set) d[s] = v;
  // -1 marks a state without a style, the same value set_state writes when it is given a null
  // style.
  for (int s : state_slots) d[s] = -1;
  return d;
}

// Built on the first call and shared from then on. The keys are views into property_names, which
// lives as long as the program, so they can't dangle.
const std::unordered_map<std::string_view, int>& name_table() {
  static const std::unordered_map<std::string_view, int> table = [] {
    std::unordered_map<std::string_view, int> t;
    for (int i = 0; i < slot_count; ++i) t.emplace(property_names[i], i);
    return t;
  }();
  return table;
}

}  // namespace

// The reverse of wle_hashname; a number outside the table gives an empty view instead of reading
// past the array.
std::string_view property_name(int s) {
  return s >= 0 && s < slot_count ? property_names[s] : std::string_view{};
}

// Turns a slot number into the position in state_slots, which is also the index into an element's
// states array. Returns -1 for a slot that holds no state style.
int state_index(int s) {
  for (size_t i = 0; i < state_slots.size(); ++i)
    if (state_slots[i] == s) return static_cast<int>(i);
  return -1;
}

// Both templates are built once and handed out by reference; wle_create copies one into the
// record, so writing to an element never changes the defaults.
const std::array<eng::Value, slot_count>& default_slots(int kind) {
  // Rows, columns and containers stretch; every other kind hugs its content.
  static const std::array<eng::Value, slot_count> stretch = [] {
    auto d = base_defaults();
    d[slot::width] = d[slot::height] = size_max;
    return d;
  }();
  static const std::array<eng::Value, slot_count> hug = [] {
    auto d = base_defaults();
    d[slot::width] = d[slot::height] = size_min;
    return d;
  }();
  return kind == et_multielement || kind == et_container || kind == et_canvas ? stretch : hug;
}

// 0 is ambiguous: it is the slot of "children" and also the answer for an unknown name. Callers
// therefore compare the name too: "widht" gives 0 and is refused by wle_get, while "children"
// gives 0 and passes.
int Toolkit::wle_hashname(std::string_view name) {
  const auto& t = name_table();
  auto it = t.find(name);
  return it == t.end() ? 0 : it->second;
}

// -- Style -----------------------------------------------------------------------

const eng::Value* Style::find(int s) const {
  // The binary search needs entries_ sorted by slot, an order that set keeps. The pointer returned
  // goes into entries_, so a later set that inserts can invalidate it.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), s,
                             [](const auto& e, int k) { return e.first < k; });
  return it != entries_.end() && it->first == s ? &it->second : nullptr;
}

// Keeps one entry per slot, in ascending order. With entries for slots 3 and 7, setting 5 inserts
// between them, and setting 7 again replaces its value.
void Style::set(int s, eng::Value v) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), s,
                             [](const auto& e, int k) { return e.first < k; });
  if (it != entries_.end() && it->first == s)
    it->second = std::move(v);
  else
    entries_.insert(it, {s, std::move(v)});
}

// -- Liveness ----------------------------------------------------------------------

bool Toolkit::wle_live(int id) const {
  // The sign is tested before the cast, so -1 counts as not live instead of becoming a huge index.
  // The live flag is needed as well because a released id keeps its place in store_ until it is
  // reused.
  return id >= 0 && static_cast<size_t>(id) < store_.size() && store_[id].live;
}

// Counts places in the store, including those of released ids that wait for reuse, so it can
// exceed the number of live elements.
size_t Toolkit::store_size() const { return store_.size(); }

// rec indexes store_ straight after this call, so it depends on fatal not returning.
void Toolkit::check(int id) const {
  if (!wle_live(id)) fatal("Invalid element id " + std::to_string(id));
}

Toolkit::Element& Toolkit::rec(int id) {
  check(id);
  return store_[id];
}

const Toolkit::Element& Toolkit::rec(int id) const {
  check(id);
  return store_[id];
}

// -- Create and copy ------------------------------------------------------------------

int Toolkit::wle_create(int kind) {
  int id;
  if (!winstack_.empty()) {
    id = winstack_.back();  // the most recently released id comes back first
    winstack_.pop_back();
  } else {
    // The counter and the store grow together, which keeps each new id equal to the index of its
    // record. Three creates on an empty store give 0, 1 and 2; if 1 is then released, the next
    // create gives 1 again and the one after it 3.
    id = wincounter_++;
    store_.emplace_back();
  }
  Element& e = store_[id];
  e.reset_structure();
  e.live = true;
  // A reused id gets a new generation number, so two elements that had the same id at different
  // times can be told apart.
  e.generation = ++generations_;
  e.slots = default_slots(kind);  // nothing of a released record survives
  // Must follow the assignment of the defaults, which overwrites the whole slot array.
  e.slots[slot::element_type] = kind;
  if (kind == et_tween_copy) {
    e.copy = true;
    // A tween copy owns no child list, so its slot names none.
    e.slots[slot::children] = -1;
  } else {
    // A child list is named by the id of the element that owns it.
    e.list_of = id;
    e.slots[slot::children] = id;
  }
  ++live_;
  return id;
}

void Toolkit::wle_copy(int dst, int src) {
  Element& d = rec(dst);
  const Element& s = rec(src);
  // The range test relies on the slots from select1 to next_enter being consecutive: selection,
  // key repeat, tip and tab links stay with the destination. A new slot placed between them would
  // be kept too.
  auto kept = [](int k) {
    return k == slot::mouse_hover || k == slot::animation ||
           (k >= slot::select1 && k <= slot::next_enter);
  };
  // Starts at 1 to leave the child list alone. The element type is copied, so a tween copy takes
  // on the type of its source and only its copy flag still tells it apart.
  for (int k = 1; k < slot_count; ++k)
    if (!kept(k)) d.slots[k] = s.slots[k];
  // The state styles are shared, not duplicated. The destination keeps its
  // own list, tween, cache and surface: those belong to the record.
  d.states = s.states;
}

// -- Get and set ------------------------------------------------------------------------

eng::Value Toolkit::wle_get(int id, std::string_view name) const {
  int s = wle_hashname(name);
  // Slot 0 is accepted only when the caller really asked for "children"; any other name that
  // hashes to 0 is unknown.
  if (s == 0 && name != "children") fatal("Trying to access element " + std::string(name));
  return rec(id).slots[s];
}

void Toolkit::wle_set(int id, std::string_view name, const eng::Value& value) {
  int s = wle_hashname(name);
  if (s == 0 && name != "children") fatal("Trying to access element " + std::string(name));
  write_value(id, s, value);
}

// Returns a reference into the record, so a later write to the slot shows through it; wle_get
// returns a copy instead.
const eng::Value& Toolkit::slot(int id, int s) const {
  if (s < 0 || s >= slot_count) fatal("Trying to access element slot " + std::to_string(s));
  return rec(id).slots[s];
}

void Toolkit::set_slot(int id, int s, const eng::Value& value) {
  if (s < 0 || s >= slot_count) fatal("Trying to access element slot " + std::to_string(s));
  write_value(id, s, value);
}

// Checks the id but not the slot, so callers must pass a valid slot number. It changes the slot
// value only: a state style has to go through set_state.
void Toolkit::write_value(int id, int s, const eng::Value& value) { rec(id).slots[s] = value; }

// -- Typed structure ------------------------------------------------------------------------

const std::vector<int>& Toolkit::wle_children(int id) const {
  check(id);
  return child_list(id);
}

// Goes through list_of, so a record can show a list that another one owns. With no owner, or a
// released one, it returns the shared empty list. The id itself is not checked here, and callers
// that may change the tree while looping should copy the list first, as render_scrollbox does.
const std::vector<int>& Toolkit::child_list(int id) const {
  static const std::vector<int> none;
  const int owner = store_[id].list_of;
  return owner < 0 || !store_[owner].live ? none : store_[owner].children;
}

// -1 means the element is in no list, which the layout parser uses to find elements it never
// placed.
int Toolkit::parent_of(int id) const { return rec(id).parent; }

bool Toolkit::is_tween_copy(int id) const { return rec(id).copy; }

// Null means either that the slot is not a state slot or that the state has no style. The record
// keeps shared ownership, so the pointer should not be held past a set_state on it.
const Style* Toolkit::state_style(int id, int state_slot) const {
  int i = state_index(state_slot);
  if (i < 0) return nullptr;
  return rec(id).states[i].get();
}

// state_slot must be one of state_slots, since its index is used without a test. Each non-null
// call takes a fresh number, so setting the same style twice still changes the slot value.
void Toolkit::set_state(int id, int state_slot, std::shared_ptr<const Style> style) {
  Element& e = rec(id);
  int i = state_index(state_slot);
  e.states[i] = std::move(style);
  // The slot names the style by a number of its own; the style itself is the
  // typed field.
  if (e.states[i])
    e.slots[state_slot] = static_cast<double>(++styles_made_);
  else
    e.slots[state_slot] = -1;
}

// Resolves a tab or enter link to a live text box, or -1. The slot can hold any value, so text,
// negative numbers, ids past the store and fractions such as 3.5 are all turned away before the
// store is indexed.
int Toolkit::link(int id, int link_slot) const {
  const eng::Value& v = rec(id).slots[link_slot];
  if (!v.is_number()) return -1;
  double n = v.num();
  if (n < 0 || n >= static_cast<double>(store_.size()) || n != static_cast<int>(n)) return -1;
  int target = static_cast<int>(n);
  const Element& t = store_[target];
  // The copy flag is tested besides the type because wle_copy gives a copied text box the text box
  // type. The generation is not compared, so a link to a reused id resolves if the new element is
  // a text box.
  return t.live && !t.copy && t.slots[slot::element_type] == eng::Value(et_textbox) ? target : -1;
}

}  // namespace wintk
