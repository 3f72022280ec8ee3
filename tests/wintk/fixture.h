// A toolkit on its own runtime and renderer, its three fonts the
// fixed-metric test font, and helpers that catch the toolkit's fatal error.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "wintk/wintk.h"

namespace wintk {

inline ToolkitOptions test_options(std::string web = "https://airlock.invalid") {
  ToolkitOptions o;
  o.service_web_address = std::move(web);
  o.make_font = [](eng::FontStore& fonts, std::string_view, double, bool) { return fonts.add_test_font(); };
  return o;
}

struct ToolkitFixture : ::testing::Test {
  eng::Runtime runtime;  // test mode: a fatal error throws FatalError
  eng::Renderer renderer;
  Toolkit tk{runtime, renderer, test_options()};

  // The text of the fatal error f raises, "" when it raises none.
  static std::string fatal_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const eng::FatalError& e) {
      return e.what();
    }
    return "";
  }
  int load(const std::string& doc) { return tk.wle_load(doc); }
};

}  // namespace wintk

namespace wintk {

// A room of the given size and speed, entered, so offsets and culling have
// a room to measure by.
inline void enter_room(eng::Runtime& rt, int w, int h, int speed = 60) {
  eng::RoomData room;
  room.name = "rm_test";
  room.width = w;
  room.height = h;
  room.speed = speed;
  rt.add_room(room);
  rt.start(rt.room_count() - 1);
  rt.set_frame_rate(speed);
}

// The box of an element as x1, y1, x2, y2.
inline std::array<double, 4> box(const Toolkit& tk, int el) {
  return {tk.num(el, slot::x1), tk.num(el, slot::y1), tk.num(el, slot::x2), tk.num(el, slot::y2)};
}

}  // namespace wintk

namespace wintk {

// A toolkit whose upkeep runs in the step of an instance of the runtime, so
// frames run with run_frames and pointer input comes from an InputScript.
struct DrivenFixture : ToolkitFixture {
  std::vector<std::pair<int, std::string>> events;  // what reached the window handler
  explicit DrivenFixture(int speed = 60, int room_w = 480, int room_h = 320) {
    enter_room(runtime, room_w, room_h, speed);
    runtime.define_kind(1, "Upkeep").on(eng::EventType::step, [this](eng::Runtime&, eng::Instance&) {
      tk.XWindow_totalstep();
    });
    runtime.create(1, 0, 0);
    tk.window_handler = [this](int el, const std::string& name) { events.emplace_back(el, name); };
  }
  // Puts a loaded tree into a window slot, open.
  int open_window(int kind, const std::string& doc) {
    int root = tk.wle_load(doc);
    tk.globals().windows[kind] = {root, 1};
    return root;
  }
  bool saw(int el, const std::string& name) const {
    for (const auto& e : events)
      if (e.first == el && e.second == name) return true;
    return false;
  }
};

}  // namespace wintk
