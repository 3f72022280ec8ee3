// Window documents: the three sections, the load, replacing children, the
// loader's fonts, and the wle_* entries that turn a document's fault into
// the toolkit's fatal error.
//
//   sections        the text between each pair of section tags
//   settle          what becomes of a parse's top-level elements
//   load            constants, styles, layout, registration, fonts, layout
//   replace         parse first, then swap the children
//   fonts           the title, text and small fonts of the first load
//   entries         wle_parse_*, wle_find_style, wle_load, try_* forms
#include "engine/base/text.h"
#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "wintk/element.h"

namespace wintk {


namespace {

// The text between the first opening tag and the first closing tag; empty
// when either is missing or the closing one stands first.
std::string_view section(std::string_view doc, std::string_view name) {
  std::string open(1, '<'), close("</");
  open.append(name).push_back('>');
  close.append(name).push_back('>');
  size_t a = doc.find(open), b = doc.find(close);
  if (a == std::string_view::npos || b == std::string_view::npos || b < a + open.size()) return {};
  return doc.substr(a + open.size(), b - a - open.size());
}

void check_size(std::string_view text) {
  if (text.size() > max_document_bytes)
    throw DocumentError("Window document is larger than " + std::to_string(max_document_bytes) + " bytes");
}

// Documents come from outside: broken UTF-8 is repaired before it is read.
std::string_view repaired(std::string_view text, std::string& keep) {
  if (eng::utf8_valid(text)) return text;
  keep = eng::utf8_repair(text);
  return keep;
}

// Runs a parser step; a DocumentError becomes the toolkit's fatal error.
template <class F>
auto or_fatal(const Toolkit& tk, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const DocumentError& e) {
    tk.fatal(e.what());
  }
}

}  // namespace

// -- Settle -------------------------------------------------------------------------------

// Without a parent only the result stays: the other top-level elements would
// belong to no window, so they are released with their trees, and no Tab or
// Enter link is left pointing at them.
static int keep_result_only(Toolkit& tk, const ParsedLayout& p) {
  for (int el : p.top)
    if (el != p.result) tk.wle_destroy(el, false);
  for (int tb : p.textboxes) {
    if (!tk.wle_live(tb)) continue;
    for (int s : {slot::next_tab, slot::next_enter}) {
      const eng::Value& v = tk.slot(tb, s);
      if (v.is_number() && v.num() >= 0 && !tk.wle_live(whole32(v.num()))) tk.set_slot(tb, s, -1);
    }
  }
  return p.result;
}

// -- Load -----------------------------------------------------------------------------------

int Toolkit::load_or_throw(std::string_view document) {
  check_size(document);
  std::string keep;
  document = repaired(document, keep);
  // Constants may name global constants only, not others of the same section.
  Constants constants = parse_valuelist(section(document, "constants"), &constant_map_);
  for (const auto& [name, value] : constant_map_) constants.try_emplace(name, value);
  StyleRegistry registry;
  parse_styles(section(document, "styles"), registry, &constants);
  int root = keep_result_only(*this, parse_layout_text(*this, section(document, "layout"), &registry, &constants));
  if (root != -1) {
    stylemap_[root] = std::move(registry);
    constantmap_[root] = std::move(constants);
  }
  make_fonts();
  if (root != -1)
    for (int i = 0; i < 10; ++i) wle_position(root, 0, 0, runtime_.room_width(), runtime_.room_height());
  return root;
}

std::string Toolkit::try_load(std::string_view document, int* root) {
  try {
    int r = load_or_throw(document);
    if (root) *root = r;
    return "";
  } catch (const DocumentError& e) {
    if (root) *root = -1;
    return e.what();
  }
}

int Toolkit::wle_load(std::string_view document) {
  int root = -1;
  std::string error = try_load(document, &root);
  if (!error.empty()) fatal(error);
  return root;
}

// -- Replace children ---------------------------------------------------------------------------

void Toolkit::replace_or_throw(int root, int element, std::string_view text) {
  check(root);
  check(element);
  check_size(text);
  std::string keep;
  text = repaired(text, keep);
  // The new elements are parsed before the old ones go, so a refused text
  // leaves the window as it was.
  ParsedLayout p = parse_layout_text(*this, text, wle_get_styledata(root), wle_get_constantdata(root));
  wle_destroy(element, true);
  for (int el : p.top) wle_add(element, el);
  wle_invalidate_cache(root);
  wle_invalidate_cache(element);
  write_value(root, slot::content_changed, 1);
  write_value(element, slot::content_changed, 1);
}

std::string Toolkit::try_replace_children(int root, int element, std::string_view text) {
  try {
    replace_or_throw(root, element, text);
    return "";
  } catch (const DocumentError& e) {
    return e.what();
  }
}

void Toolkit::wle_replace_children(int root, int element, std::string_view text) {
  std::string error = try_replace_children(root, element, text);
  if (!error.empty()) fatal(error);
}

// -- Fonts -------------------------------------------------------------------------------------

void Toolkit::make_fonts() {
  struct Want {
    int Globals::*font;
    const char* family;
    double size;
    bool bold;
  };
  const Want wants[] = {
      {&Globals::f_title, "Arial Black", 24, true},
      {&Globals::f_text, "Verdana", 16, false},
      {&Globals::f_small, "Verdana", 10, true},
  };
  eng::FontStore& fonts = renderer_.fonts();
  for (const Want& w : wants) {
    if (!g_.f_load) return;
    if (g_.*w.font != -1) continue;  // a font the program set is never replaced
    int id = options_.make_font(fonts, w.family, w.size, w.bold);
    // A font that measures no height is no font: the toolkit stops making
    // its own for good and keeps the engine's default.
    if (id == -1 || !fonts.exists(id) || eng::text_height(fonts.get(id), "Ag") <= 0) {
      if (id != -1 && fonts.exists(id)) fonts.remove(id);
      g_.f_load = 0;
      continue;
    }
    g_.*w.font = id;
    made_fonts_.insert(id);
  }
}

// -- Parser entries ------------------------------------------------------------------------------

eng::Value Toolkit::wle_parse_value(std::string_view literal, const Constants* constants) {
  return or_fatal(*this, [&] { return parse_value(literal, constants); });
}

Constants Toolkit::wle_parse_valuelist(std::string_view text, const Constants* constants) {
  return or_fatal(*this, [&] { return parse_valuelist(text, constants); });
}

void Toolkit::wle_parse_styles(std::string_view text, StyleRegistry& registry, const Constants* constants) {
  or_fatal(*this, [&] {
    // Into a copy, so a refused section adds nothing to the registry.
    StyleRegistry fresh = registry;
    parse_styles(text, fresh, constants);
    registry = std::move(fresh);
  });
}

const Style& Toolkit::wle_find_style(const StyleRegistry& registry, std::string_view name) {
  return or_fatal(*this, [&]() -> const Style& { return find_style(registry, name); });
}

int Toolkit::wle_parse_layout(std::string_view text, const StyleRegistry* registry,
                              const Constants* constants, int parent) {
  if (parent != -1) check(parent);
  return or_fatal(*this, [&] {
    std::string keep;
    ParsedLayout p = parse_layout_text(*this, repaired(text, keep), registry, constants);
    if (parent == -1) return keep_result_only(*this, p);
    for (int el : p.top) wle_add(parent, el);  // each top-level element, in order
    return p.result;
  });
}

}  // namespace wintk
