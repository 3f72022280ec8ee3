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
