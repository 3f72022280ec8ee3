// The element record behind an id, shared by the toolkit's own files. Every
// slot holds the value last written (by a document, window code or the
// toolkit); the structure of the tree lives in typed fields beside them,
// which only the toolkit's routines change, so no value written by name can
// join trees, share a child list, forge a tween or point at a surface.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "wintk/wintk.h"

namespace wintk {

struct Toolkit::Element {
  bool live = false;
  bool copy = false;        // a tween copy: in no child list, owns nothing
  uint64_t generation = 0;  // which life of this id (events remember it)
  std::array<eng::Value, slot_count> slots;

  // Structure.
  std::vector<int> children;  // its own child list (a copy has none)
  int list_of = -1;           // whose child list it uses: itself, a copy its element's, -1 none
  int parent = -1;            // the element whose list holds it
  std::array<std::shared_ptr<const Style>, 10> states;  // private state styles
  int tween = 0, tween_from = -1, tween_to = -1;
  double tween_proc = 0;
  int cache = -1;        // current traversal cache, -1: build at next use
  int owned_cache = -1;  // the last cache row built for it, freed when replaced
  int surface = -1;      // scroll box surface

  // Back to a record that is not live, its slot values left as they are.
  void reset_structure() {
    live = false;
    copy = false;
    children.clear();
    list_of = parent = -1;
    states = {};
    tween = 0, tween_from = tween_to = -1, tween_proc = 0;
    cache = owned_cache = surface = -1;
  }
};

// The value a slot gets in a new record of that kind.
const std::array<eng::Value, slot_count>& default_slots(int kind);

// A slot's number as an integer, saturating: values from a document may be
// any finite number, and a cast out of range would be undefined.
inline int64_t whole(double v) {
  if (!(v > -9.2e18)) return v != v ? 0 : INT64_MIN;  // also NaN
  if (v >= 9.2e18) return INT64_MAX;
  return static_cast<int64_t>(v);
}
inline int whole32(double v) {
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int>(v);
}

// A colour slot's value as a colour.
inline uint32_t colour_of(const eng::Value& v) { return static_cast<uint32_t>(whole(v.num()) & 0xFFFFFF); }

// A document may give any shadow spread or border size: drawing stops after
// this many layers (far beyond any window's look), so no value stalls a frame.
inline constexpr int max_layers = 64;

// GML truth: a number above 0.5.
inline bool truthy(const eng::Value& v) { return v.is_number() && v.num() > 0.5; }

// Document faults carry code-point positions and excerpts, so a message
// never cuts a character in two.
size_t char_position(std::string_view text, size_t byte_index);  // from 1
std::string excerpt(std::string_view text, size_t byte_index, size_t chars);

// A tween-type written by a document must be one the tweens know.
void check_tween_type(const eng::Value& v);

// What one layout parse made: its result, its top-level elements in
// document order and its textboxes that are still live.
struct ParsedLayout {
  int result = -1;
  std::vector<int> top;
  std::vector<int> textboxes;
};
ParsedLayout parse_layout_text(Toolkit& tk, std::string_view text, const StyleRegistry* registry,
                               const Constants* constants);

}  // namespace wintk
