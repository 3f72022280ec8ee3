// Every way into and out of the main menu in a whole game client on the
// real rooms and art: practice and infected practice through OFFLINE and
// the mode screen, the pause menu's Leave, the end screen's Leave, Back from the
// login and mode screens, a lost network; and the menu on the pixels of the
// headless frames at two screen widths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/client.h"
#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "round/round.h"
#include "tests/core/scratch_dir.h"
#include "tests/frontend/fake_client.h"

namespace game::testing {
namespace {

namespace fs = std::filesystem;

class MenuPaths : public ::testing::Test {
 protected:
  // A client whose display makes the logical screen `width` wide; its data
  // folder holds the current version unless `first_visit`.
  void launch(int width = screen_width, bool first_visit = false) {
    dir = scratch_dir("airlock_menu_paths");
    fs::remove_all(dir);
    if (first_visit) fs::create_directories(dir);
    else with_current_version(dir);
    rt.platform().display_width = width * 2;
    rt.platform().display_height = 640;
    app::ClientSetup setup;
    setup.data_dir = dir;
    setup.network.ports = {1};  // reaches no service on this machine
    client = &app::hang_game_client(rt, setup);
    ASSERT_EQ(client->start_error, "");
    rt.start(0);
    eng::run_frames(rt, 3);
    ASSERT_EQ(rt.room_name(), rm_main);
  }
  void TearDown() override { fs::remove_all(dir); }

  State& s() { return state(rt); }
  void press(int key) {
    rt.input().key_down(key);
    rt.step_frame();
    rt.input().key_up(key);
    eng::run_frames(rt, 2);
  }
  void touch(double x, double y) {
    rt.input().pointer_down(0, x, y);
    rt.step_frame();
    rt.input().pointer_up(0, x, y);
    eng::run_frames(rt, 2);
  }
  // On the real menu, with no panel open unless one is expected.
  void expect_menu(int panel = menu_none) {
    ASSERT_EQ(rt.room_name(), rm_main);
    ASSERT_EQ(rt.count(kinds::MainMenu), 1);
    EXPECT_EQ(main_menu(rt)->sub_menu, panel);
  }
  void to_practice(bool infected) {
    press(eng::key::space);
    ASSERT_EQ(rt.room_name(), rm_team);
    if (infected) press('F');
    press(eng::key::enter);
    // The fade into the round, until it clears.
    for (int i = 0; i < 200 && (rt.room_name() != world::rm_map1 || rt.exists_kind(world::kinds::Fade)); ++i)
      rt.step_frame();
    ASSERT_EQ(rt.room_name(), world::rm_map1);
    EXPECT_EQ(s().mode, infected ? mode_infected : mode_random);
  }
  void leave_by_the_pause_menu() {
    press(eng::key::escape);
    touch(s().width / 2.0, 223);
  }

  fs::path dir;
  eng::Runtime rt;
  app::GameClient* client = nullptr;
};

TEST_F(MenuPaths, PracticeAndInfectedPracticeLeaveThroughThePauseMenuToTheMenu) {
  launch();
  for (bool infected : {false, true}) {
    SCOPED_TRACE(infected ? "infected" : "practice");
    to_practice(infected);
    leave_by_the_pause_menu();
    expect_menu();
    EXPECT_EQ(s().players.height(), 0);
  }
}

TEST_F(MenuPaths, TheEndScreensLeaveIsTheMenu) {
  launch();
  to_practice(false);
  s().result = result_imposters_won;
  world::start_fade(rt);
  for (int i = 0; i < 200 && rt.room_name() != world::rm_end; ++i) rt.step_frame();
  ASSERT_EQ(rt.room_name(), world::rm_end);
  eng::run_frames(rt, 3);
  press(eng::key::escape);
  expect_menu();
}

TEST_F(MenuPaths, BackFromTheLoginAndModeScreensIsTheMenu) {
  launch();
  press(eng::key::enter);
  ASSERT_EQ(rt.room_name(), rm_login);
  touch(18 + 45, s().height - 48 + 13);  // Back
  expect_menu();
  press(eng::key::space);
  ASSERT_EQ(rt.room_name(), rm_team);
  press(eng::key::shift);  // the mode screen's Back, offline
  expect_menu();
}

TEST_F(MenuPaths, ALostNetworkOnlineShowsError55OverAnyPanel) {
  launch(screen_width, true);  // a first visit: the update notes would open
  press(eng::key::escape);
  s().online = 1;
  rt.goto_room(rt.room_index(world::rm_lobby));
  eng::run_frames(rt, 2);
  rt.platform().network_present = false;
  eng::run_frames(rt, 3);
  expect_menu(menu_error);
  EXPECT_EQ(s().error, "No connection found.");
  rt.platform().network_present = true;
  press(eng::key::escape);
  expect_menu();
}

TEST_F(MenuPaths, TheUpdatesIconAlsoSavesAScreenshot) {
  launch();
  touch(s().width / 2.0 - 119 + 16, s().height - 57 + 16);
  expect_menu(menu_updates);
  EXPECT_TRUE(fs::exists(dir / "Screens" / "Screen_0.png"));
}

// The menu on its pixels: the current language's button lime, the large
// buttons' labels at their language's scale, Cyrillic drawn.
class MainMenuDrawn : public MenuPaths, public ::testing::WithParamInterface<int> {
 protected:
  const eng::Image& frame() { return client->renderer.frame(); }
  int lime_pixels(double x, double y, double w, double h) {
    int n = 0;
    for (int yy = static_cast<int>(y); yy < static_cast<int>(y + h); ++yy)
      for (int xx = static_cast<int>(x); xx < static_cast<int>(x + w); ++xx) {
        const eng::Pixel p = frame().get(xx, yy);
        if ((p & 255) < 40 && (p >> 16 & 255) < 40 && (p >> 8 & 255) > 100) ++n;
      }
    return n;
  }
  // The columns of the rectangle holding white (the label's) pixels.
  std::pair<int, int> white_span(double x, double y, double w, double h) {
    int lo = 1 << 20, hi = -1;
    for (int yy = static_cast<int>(y); yy < static_cast<int>(y + h); ++yy)
      for (int xx = static_cast<int>(x); xx < static_cast<int>(x + w); ++xx) {
        const eng::Pixel p = frame().get(xx, yy);
        if ((p & 255) > 235 && (p >> 8 & 255) > 235 && (p >> 16 & 255) > 235) lo = std::min(lo, xx), hi = std::max(hi, xx);
      }
    return {lo, hi};
  }
};

TEST_P(MainMenuDrawn, TheCurrentLanguagesButtonIsLime) {
  launch(GetParam());
  const double c = s().width / 2.0;
  press('W');  // Settings
  struct Button {
    const char* language;
    double x, y;
  } buttons[] = {{"english", c - 141, 180}, {"spanish", c - 45, 180}, {"portuguese", c + 54, 180}, {"russian", c - 141, 210}};
  for (const Button& chosen : buttons) {
    SCOPED_TRACE(chosen.language);
    save_language(s(), chosen.language);
    eng::run_frames(rt, 1);
    for (const Button& b : buttons) {
      const int lime = lime_pixels(b.x, b.y, 87, 27);
      if (&b == &chosen) EXPECT_GT(lime, 87 * 27 / 4) << b.language;
      else EXPECT_LT(lime, 87 * 27 / 10) << b.language;
    }
  }
}

TEST_P(MainMenuDrawn, TheLargeButtonsLabelsTakeTheirLanguagesScale) {
  launch(GetParam());
  const double c = s().width / 2.0, h = s().height;
  const struct {
    const char* language;
    double online, offline;
  } scales[] = {{"english", 1, 1}, {"spanish", 0.9, 0.5}, {"portuguese", 1, 0.7}, {"russian", 1, 0.8}};
  eng::Renderer& r = client->renderer;
  for (const auto& k : scales) {
    SCOPED_TRACE(k.language);
    s().language = k.language;
    eng::run_frames(rt, 1);
    r.set_font(frontend(rt).fnt_Comic);
    const struct {
      double x, scale;
      int row;
    } labels[] = {{c + 23, k.online, text_row::online}, {c - 169, k.offline, text_row::offline}};
    for (const auto& l : labels) {
      const std::string text = language_text(s(), l.row);
      const double expected = r.string_width(text) * l.scale;
      auto [lo, hi] = white_span(l.x, h - 135, 158, 50);
      ASSERT_GE(hi, lo) << text << " is drawn";
      EXPECT_NEAR(hi - lo + 1, expected, 4 + expected * 0.08) << text;
      EXPECT_NEAR((lo + hi) / 2.0, l.x + 79, 3) << text << " is centred";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, MainMenuDrawn, ::testing::Values(569, 427));

// The browser drawn: the tabs' tints, and a forged 300-character host name
// cut so that it stays clear of the row's counts.
using BrowserDrawn = MainMenuDrawn;

TEST_F(BrowserDrawn, TheTabsTintsTheRefreshIconAndALongHostName) {
  launch();
  auto fake = std::make_unique<FakeClient>();
  fake->sessions.push_back({300, session_game, 3});
  const std::string s300 = session_section(300) + ">";
  for (const auto& [k, v] : std::vector<std::pair<const char*, eng::Value>>{
           {"players", 10}, {"imposters", 2}, {"private", 0}, {"inprogress", 0}, {"hostname", std::string(300, 'W')},
           {"tamselcount", 0}, {"roguecount", 0}, {"gamemode", -1}, {"language", "english"}})
    fake->ini[s300 + k] = v;
  set_client_routines(rt, std::move(fake));
  s().network = nullptr;
  s().online = 1;
  rt.goto_room(rt.room_index(rm_join));
  eng::run_frames(rt, 2);
  const double c = s().width / 2.0;
  auto blue = [&](double x, double y) {
    int n = 0;
    for (int yy = static_cast<int>(y); yy < static_cast<int>(y + 27); ++yy)
      for (int xx = static_cast<int>(x); xx < static_cast<int>(x + 90); ++xx) {
        const eng::Pixel p = frame().get(xx, yy);
        if ((p & 255) < 40 && (p >> 8 & 255) < 40 && (p >> 16 & 255) > 100) ++n;
      }
    return n;
  };
  EXPECT_GT(lime_pixels(c - 142, 50, 90, 27), 90 * 27 / 4);  // Public, shown
  EXPECT_LT(lime_pixels(c - 44, 50, 90, 27), 90 * 27 / 10);
  EXPECT_LT(blue(c - 44, 50), 90 * 27 / 10);
  join_screen(rt)->new_invite = 1;
  eng::run_frames(rt, 1);
  EXPECT_GT(blue(c - 44, 50), 90 * 27 / 4);  // Private, with an invitation waiting
  // The refresh icon (its white arrow) shows when ready, hidden for the cool-down.
  auto arrow = [&] {
    auto [lo, hi] = white_span(c + 153, 82, 33, 33);
    return hi >= lo;
  };
  EXPECT_TRUE(arrow());
  press(eng::key::space);
  EXPECT_FALSE(arrow());
  eng::run_frames(rt, 58);  // 60 frames drawn since the release, none with it
  EXPECT_FALSE(arrow());
  eng::run_frames(rt, 1);
  EXPECT_TRUE(arrow());
  // The row's host: twenty characters at most, ending short of the
  // imposters count (drawn from c + 20); uncut it would run off the row.
  auto [lo, hi] = white_span(c - 135, 86, 153, 24);
  ASSERT_GE(hi, lo);
  EXPECT_LT(hi, c + 16);
}

}  // namespace
}  // namespace game::testing
