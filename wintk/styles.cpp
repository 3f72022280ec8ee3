// The styles section: named, nested style blocks of property values.
//
//   properties   shorthands (background, margin, padding) and single slots
//   blocks       dotted names, the first block of a name kept
//   lookup       find_style
#include <deque>

#include "engine/base/text.h"
#include "wintk/element.h"

namespace wintk {

namespace {

struct Shorthand {
  std::string_view name;
  std::array<int, 4> slots;
};
const Shorthand kShorthands[] = {
    {"background", {slot::background_1, slot::background_2, slot::background_3, slot::background_4}},
    {"margin", {slot::margin_left, slot::margin_right, slot::margin_top, slot::margin_bottom}},
    {"padding", {slot::padding_left, slot::padding_right, slot::padding_top, slot::padding_bottom}},
};

bool sets_background(std::string_view name) {
  return name == "background" || name == "background-1" || name == "background-2" ||
         name == "background-3" || name == "background-4";
}

void store_property(Style& block, std::string_view name, std::string_view literal,
                    const Constants* constants) {
  const Shorthand* shorthand = nullptr;
  for (const Shorthand& s : kShorthands)
    if (name == s.name) shorthand = &s;
  int slot_number = shorthand ? -1 : Toolkit::wle_hashname(name);
  if (slot_number == 0) throw DocumentError("Unknown parameter: " + std::string(name));
  eng::Value v = parse_value(literal, constants);
  if (slot_number == slot::tween_type) check_tween_type(v);
  // A colour makes the background visible unless the block says otherwise,
  // before or after.
  if (sets_background(name) && !block.has(slot::background_alpha)) block.set(slot::background_alpha, 1);
  if (shorthand) {
    for (int s : shorthand->slots)
      if (!block.has(s)) block.set(s, v);  // never over a slot already set
  } else {
    block.set(slot_number, std::move(v));
  }
}

std::string pos_text(std::string_view text, size_t byte_index) {
  return std::to_string(char_position(text, byte_index));
}

}  // namespace

void parse_styles(std::string_view section, StyleRegistry& registry, const Constants* constants) {
  std::string t;
  t.reserve(section.size());
  for (char c : section)
    if (c != ' ' && c != '\r' && c != '\n' && c != '\t') t += c;  // inside quotes too
  const size_t n = t.size();
  const size_t end = n - (n > 0);  // the search leaves out the last character

  struct Frame {
    Style* block;
    std::string dotted;
  };
  Style* current = nullptr;
  std::string dotted;
  std::vector<Frame> open;
  std::deque<Style> unreachable;  // later blocks of a name already taken

  size_t pos = 0;
  while (pos < n) {
    size_t colon = t.find(':', pos);
    if (colon == std::string::npos || colon >= end)
      throw DocumentError("Error while parsing styles: missing ':' at pos " + pos_text(t, pos));
    std::string_view name = std::string_view(t).substr(pos, colon - pos);
    if (t[colon + 1] == '{') {
      open.push_back({current, dotted});
      dotted = dotted.empty() ? std::string(name) : dotted + "." + std::string(name);
      auto [it, fresh] = registry.try_emplace(dotted);
      current = fresh ? &it->second : &unreachable.emplace_back();
      pos = colon + 2;
    } else {
      if (!current)
        throw DocumentError("Error while parsing styles: property '" + std::string(name) +
                            "' out of bounds: '" + std::string(section) + "'");
      size_t semi = t.find(';', colon + 1);
      if (semi == std::string::npos || semi >= end)
        throw DocumentError("Error while parsing styles: missing ';' at pos " + pos_text(t, pos));
      store_property(*current, name, std::string_view(t).substr(colon + 1, semi - colon - 1), constants);
      pos = semi + 1;
    }
    while (pos < n && t[pos] == '}') {
      if (open.empty())
        throw DocumentError("Error while parsing styles: too many } at pos " + pos_text(t, pos) +
                            " in code " + t);
      current = open.back().block;
      dotted = std::move(open.back().dotted);
      open.pop_back();
      ++pos;
    }
  }
  // Blocks still open at the end stand as they are.
}

const Style& find_style(const StyleRegistry& registry, std::string_view name) {
  auto it = registry.find(name);
  if (it == registry.end()) throw DocumentError("Undefined style name '" + std::string(name) + "'");
  return it->second;
}

}  // namespace wintk
