// The window toolkit's costs: loading a 300-element document; the upkeep
// with nothing open and with a message-shaped window sliding; a
// 120-element dialog stepped and laid out, and drawn into a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "wintk/wintk.h"

namespace {

// A dialog frame with a list of 58 rows of five elements each and a footer:
// 300 elements in all.
std::string document_300() {
  // The count: two canvases, the title bar with its label and arrow, and the scrollbox make 6; 58
  // rows of five make 290; the footer and its three labels make 4. A change to the markup changes
  // the 300 that the benchmark names promise, and the "elements" counter shows it.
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
    // Each row gets a name of its own, row0 to row57, and uses both a constant of the document
    // (@hint) and names that its constants block does not define, such as @txt_online.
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
  // Members are built in this order and destroyed in reverse. The toolkit is given the runtime and
  // the renderer, so it has to stay below them.
  eng::Runtime runtime;
  eng::Renderer renderer;
  // This initialiser runs before the constructor's body, so the toolkit exists before the room is
  // added and the runtime started. options() is static because it needs nothing from the
  // half-built Rig.
  wintk::Toolkit tk{runtime, renderer, options()};
  Rig() {
    eng::RoomData room;
    room.name = "rm_bench";
    // The same 569 by 320 is passed to the layout and the frame in the dialog benchmarks; change
    // them together.
    room.width = 569;
    room.height = 320;
    runtime.add_room(room);
    runtime.start();
  }
  static wintk::ToolkitOptions options() {
    wintk::ToolkitOptions o;
    // Name, size and flag are ignored, so each font the toolkit asks for through this hook is the
    // test font and text measures do not depend on font files.
    o.make_font = [](eng::FontStore& fonts, std::string_view, double, bool) { return fonts.add_test_font(); };
    return o;
  }
};

void BM_Load300Elements(benchmark::State& state) {
  Rig rig;
  wintk::Toolkit& tk = rig.tk;
  const std::string doc = document_300();
  // One load outside the timed loop reads the element count while this document is the only one
  // loaded, then removes it again so that the loop starts from an empty toolkit.
  int root = tk.wle_load(doc);
  size_t elements = tk.live_count();
  tk.wle_destroy(root, false);
  for (auto _ : state) {
    root = tk.wle_load(doc);
    benchmark::DoNotOptimize(root);
    // Destroying is kept out of the time but still has to happen in each round, or live elements
    // would pile up from one iteration to the next.
    state.PauseTiming();
    tk.wle_destroy(root, false);
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["bytes"] = static_cast<double>(doc.size());
}
BENCHMARK(BM_Load300Elements)->Unit(benchmark::kMicrosecond);

// Load and destroy are timed together, so no pausing and resuming of the timer is needed. Set
// against the benchmark above, it shows what destroying adds.
void BM_Load300ElementsAndDestroy(benchmark::State& state) {
  Rig rig;
  const std::string doc = document_300();
  for (auto _ : state) rig.tk.wle_destroy(rig.tk.wle_load(doc), false);
}
BENCHMARK(BM_Load300ElementsAndDestroy)->Unit(benchmark::kMicrosecond);

void BM_UpkeepNothingOpen(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) rig.tk.XWindow_totalstep();
}
BENCHMARK(BM_UpkeepNothingOpen);

// The message window's shape, sliding in and out for good: a layout every frame.
void BM_UpkeepMessageSliding(benchmark::State& state) {
  Rig rig;
  wintk::Toolkit& tk = rig.tk;
  // The outer canvas names the empty styles o and c for its open and close; the movement is in the
  // inner canvas, whose y-offset runs between 1 and 0.
  int root = tk.wle_load(
      "<styles>o:{} c:{} w:{y-offset:1; open:{y-offset:0; tween-speed:0.3;} close:{y-offset:1; tween-speed:0.3;}}"
      "</styles><layout><canvas open[o] close[c]><canvas style[w] open[w.open] close[w.close]"
      " property[width=min] property[height=min] property[margin-left=20]>"
      "<multielement property[width=max] property[height=52]>"
      "<label property[width=max] property[height=max] property[padding-left=20] property[padding-right=20]"
      " property[font=@f_text]>Ann logged in</label>"
      "<canvas property[width=min]><arrow property[width=32] property[height=max]></arrow></canvas>"
      "</multielement></canvas></canvas></layout>");
  // XWindow_totalstep takes no window argument, so the root is entered in the toolkit's window
  // table under wt_message instead.
  tk.globals().windows[wintk::wt_message] = {root, 1};
  // The first child is the canvas styled w, the one that slides. Its tween is the one to watch,
  // though the open and close slots are performed on the root.
  int window = tk.wle_children(root)[0];
  bool open = false;
  for (auto _ : state) {
    // As soon as one slide has ended the opposite one is started, before the step, so no step is
    // spent on a window at rest. The first round opens, since `open` starts as false.
    if (!tk.tweening(window)) {
      open = !open;
      tk.wle_perform(root, open ? wintk::slot::on_open : wintk::slot::on_close, true);
    }
    tk.XWindow_totalstep();
  }
}
BENCHMARK(BM_UpkeepMessageSliding);

// A dialog of 120 elements: a title bar and 23 rows of five.
std::string dialog_120() {
  // The count: two canvases, the title row with its label and arrow make 5, and 23 rows of five
  // (the row, three labels, a button) make 115, together 120.
  std::string doc =
      "<styles>row:{width:max; height:20; margin:1; background:$E4E4E4;} h:{alpha:0.8;} u:{alpha:1;}"
      "win:{width:preferred; preferred-width:500; height:min; center:true; drop-shadow:2; background:$FDFDFD;"
      " border-size:1;}</styles><layout><canvas><canvas style[win]>"
      "<multielement style[row]><label property[font=@f_title]>Friends</label><arrow property[width=32]></arrow>"
      "</multielement>";
  for (int i = 0; i < 23; ++i)
    doc += "<multielement style[row] hover[h] unhover[u]><label>Name " + std::to_string(i) +
           "</label><label>online</label><label>12</label><button>Invite</button></multielement>";
  return doc + "</canvas></canvas></layout>";
}

void BM_Dialog120StepAndLayout(benchmark::State& state) {
  Rig rig;
  wintk::Toolkit& tk = rig.tk;
  int root = tk.wle_load(dialog_120());
  // Read once after loading, so the report shows whether the markup still gives 120 elements.
  state.counters["elements"] = static_cast<double>(tk.live_count());
  for (auto _ : state) {
    // Step and layout get the same arguments in each round, so what varies between rounds is only
    // the toolkit's own state.
    tk.wle_step(root, 200, 150);
    tk.wle_position(root, 0, 0, 569, 320);
  }
}
BENCHMARK(BM_Dialog120StepAndLayout);

void BM_Dialog120Draw(benchmark::State& state) {
  Rig rig;
  wintk::Toolkit& tk = rig.tk;
  int root = tk.wle_load(dialog_120());
  for (auto _ : state) {
    // Each draw gets a frame of its own, so the cost of begin_frame is part of the measured time.
    rig.renderer.begin_frame(569, 320);
    tk.wle_draw(root, 1, 1);
  }
}
BENCHMARK(BM_Dialog120Draw)->Unit(benchmark::kMicrosecond);

}  // namespace
