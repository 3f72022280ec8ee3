// Window documents may come from outside: any bytes, given to the load, to
// each section parser and as a replacement of a window's children, must
// give a window root or one of the toolkit's known errors, and a refused
// text must leave the element store as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "wintk/wintk.h"

namespace {

bool known_error(const std::string& e) {
  static const char* const forms[] = {
      "Invalid value: '", "Cannot use constants here: ", "Constant does not exist: ",
      "CVWML: Unexpected token ", "Error while parsing styles: ", "Unknown parameter: ",
      "Undefined style name '", "Style data is -1 (not found).", "Unknown tag name: '",
      "CVWLS: Unfinished tagname ", "CVWLS: Unfinished parameter ", "CVWLS: Wrong closing tag for '",
      "CVWLS: Closing tag '", "Unexpected token '", "Unknown parameter name '",
      "Trying to access element ", "Unknown tween type ", "Window document is larger than ",
      "Window layout nests deeper than ", "Window layout makes more than "};
  for (const char* f : forms)
    if (e.rfind(f, 0) == 0) return true;
  return false;
}

void expect(bool ok) {
  if (!ok) std::abort();
}

const char kWindow[] =
    "<styles>row:{margin:2;} hover:{alpha:0.5;}</styles>"
    "<layout><canvas name[root]><scrollbox name[list]><label>old</label></scrollbox></canvas></layout>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static eng::Runtime runtime;
  static eng::Renderer renderer;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  wintk::ToolkitOptions options;
  options.make_font = [](eng::FontStore& fonts, std::string_view, double, bool) { return fonts.add_test_font(); };
  wintk::Toolkit tk(runtime, renderer, options);

  // The whole document.
  int root = -1;
  std::string error = tk.try_load(text, &root);
  if (!error.empty()) {
    expect(known_error(error) && root == -1 && tk.live_count() == 0 && tk.registered_windows() == 0);
  } else if (root != -1) {
    expect(tk.wle_live(root) && tk.parent_of(root) == -1 && tk.wle_get_styledata(root));
    // Whatever the values, the window steps, tweens, lays out and draws.
    tk.wle_show(root);
    for (int frame = 0; frame < 3; ++frame) {
      if (tk.wle_step(root, 10, 10)) tk.wle_position(root, 0, 0, 64, 48);
      renderer.begin_frame(64, 48);
      tk.wle_draw(root, 1, frame == 2 ? 0 : 1);
    }
    tk.wle_event_drain([](int, const std::string&) {});
    tk.wle_destroy(root, false);
  }
  expect(tk.live_count() == 0);

  // Each parser alone.
  try {
    wintk::parse_value(text, &tk.global_constants());
    wintk::parse_valuelist(text, &tk.global_constants());
  } catch (const wintk::DocumentError& e) {
    expect(known_error(e.what()));
  }
  wintk::StyleRegistry registry;
  try {
    wintk::parse_styles(text, registry, &tk.global_constants());
  } catch (const wintk::DocumentError& e) {
    expect(known_error(e.what()));
  }

  // A replacement of a window's children: all or nothing.
  int window = tk.wle_load(kWindow);
  int list = tk.wle_find(window, "list");
  size_t live = tk.live_count();
  error = tk.try_replace_children(window, list, text);
  if (!error.empty()) {
    expect(known_error(error) && tk.live_count() == live && tk.wle_children(list).size() == 1);
  } else {
    for (int child : tk.wle_children(list)) expect(tk.parent_of(child) == list);
    tk.wle_build_cache(window);
  }
  tk.wle_destroy(window, false);
  expect(tk.live_count() == 0);
  return 0;
}
