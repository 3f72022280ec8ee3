// Loading a window document of 300 elements: the three sections parsed, the
// tree built with its state styles and tab ring, registered and released.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "wintk/wintk.h"

namespace {

// A dialog frame with a list of 58 rows of five elements each and a footer:
// 300 elements in all.
std::string document_300() {
  std::string doc =
      "<constants>@row_h:24;@hint:'Type here';</constants>"
      "<styles>"
      "overlay:{ background:$000000; background-alpha:0; open:{ background-alpha:0.5; } close:{ background-alpha:0; } }"
      "window:{ preferred-width:640; min-width:200; center:true; drop-shadow:2; drop-shadow-intensity:0.04;"
      " drop-shadow-spread:10; background-1:@c_background1; background-2:@c_background1;"
      " background-3:@c_background2; background-4:@c_background2; border-size:1; border-color:@c_border;"
      " y-offset:1; open:{ y-offset:0; tween-speed:0.3; } close:{ y-offset:1; tween-speed:0.3; }"
      " error:{ x-offset:0.005; tween-type:shake; tween-speed:1; } }"
      "row:{ width:max; height:@row_h; margin:2; padding:4; background:@c_button1; }"
      "label:{ color:@c_text; font:@f_text; text-wrapping:false; }"
      "hover:{ background:@c_buttonhover1; tween-speed:0.2; } unhover:{ background:@c_button1; tween-speed:0.2; }"
      "</styles><layout>"
      "<canvas name[overlay] style[overlay] open[overlay.open] close[overlay.close]>"
      "<canvas name[window] style[window] open[window.open] close[window.close] error[window.error]>"
      "<multielement name[titlebar] style[row]><label name[title] style[label]>@txt_friends</label>"
      "<arrow name[close] property[arrow-size=10] property[arrow-length=20]></arrow></multielement>"
      "<scrollbox name[list] property[width=max]>";
  for (int i = 0; i < 58; ++i) {
    std::string n = std::to_string(i);
    doc += "<multielement name[row" + n + "] style[row] hover[hover] unhover[unhover]>"
           "<label style[label]>Player " + n + "</label><label style[label]>@txt_online</label>"
           "<textbox property[tip-text=@hint]></textbox><button style[label,row]>Invite</button>"
           "</multielement>";
  }
  doc += "</scrollbox><multielement name[footer]><label>1</label><label>2</label><label>3</label>"
         "</multielement></canvas></canvas></layout>";
  return doc;
}

// A toolkit whose three fonts are the fixed-metric test font.
struct Rig {
  eng::Runtime runtime;
  eng::Renderer renderer;
  wintk::Toolkit tk{runtime, renderer, options()};
  static wintk::ToolkitOptions options() {
    wintk::ToolkitOptions o;
    o.make_font = [](eng::FontStore& fonts, std::string_view, double, bool) { return fonts.add_test_font(); };
    return o;
  }
};

void BM_Load300Elements(benchmark::State& state) {
  Rig rig;
  wintk::Toolkit& tk = rig.tk;
  const std::string doc = document_300();
  int root = tk.wle_load(doc);
  size_t elements = tk.live_count();
  tk.wle_destroy(root, false);
  for (auto _ : state) {
    root = tk.wle_load(doc);
    benchmark::DoNotOptimize(root);
    state.PauseTiming();
    tk.wle_destroy(root, false);
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["bytes"] = static_cast<double>(doc.size());
}
BENCHMARK(BM_Load300Elements)->Unit(benchmark::kMicrosecond);

void BM_Load300ElementsAndDestroy(benchmark::State& state) {
  Rig rig;
  const std::string doc = document_300();
  for (auto _ : state) rig.tk.wle_destroy(rig.tk.wle_load(doc), false);
}
BENCHMARK(BM_Load300ElementsAndDestroy)->Unit(benchmark::kMicrosecond);

}  // namespace
