// The main menu: the first start, every key in and out of its panel, the
// volumes at their bounds, the language with the placeholder name, the
// links, and the error panel over everything.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace game::testing {
namespace {

// Exercises the main menu through key taps and touches, then checks the room, the open panel, the
// session's settings and what reached the save file. SetUp() puts recorders in place of the sound
// and soundtrack outputs, so a volume step can be judged by what it would have played. open_menu()
// must come before menu() is used, and its argument decides whether the Updates panel greets the
// player. Many tests assign sub_menu directly to start from a given panel, since which panel is
// open decides what a key does.
class MainMenu : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Each sound becomes one string of name, priority and gain, such as "snd_chat_notify 9 0.1",
    // so a single comparison covers all three.
    frontend(rt).play_sound = [this](std::string_view name, int priority, double gain) {
      played.push_back(std::string(name) + " " + std::to_string(priority) + " " + eng::Value(gain).str());
    };
    s().media.set_soundtrack_gain = [this](double g) { soundtrack_gains.push_back(g); };
  }
  // The menu as the game opens it; `seen` holds the current version saved.
  void open_menu(bool seen = true) {
    if (seen) save_setting(s(), "version", s().version);
    start_in(rm_main);
    rt.create(kinds::MainMenu, 0, 0);
    frames(1);
  }
  // The pointer is dereferenced unchecked, so a menu instance must exist.
  MenuFields& menu() { return *main_menu(rt); }
  bool saved(const char* key) { return savefile().key_exists("settings", key); }
  // The fallback text tells a key that was never written from one saved as empty.
  std::string saved_text(const char* key) { return savefile().read_string("settings", key, "(none)"); }

  std::vector<std::string> played;
  std::vector<double> soundtrack_gains;
};

TEST_F(MainMenu, TheFirstStartOpensUpdatesWhichHoldsOnlineAndOffline) {
  open_menu(false);
  EXPECT_EQ(menu().sub_menu, menu_updates);
  // Read while the panel is still open: the version is stored when the menu opens, not when the
  // player closes the panel.
  EXPECT_EQ(read_saved_version(s()), 131);
  tap(eng::key::enter);
  tap(eng::key::space);
  EXPECT_EQ(room(), rm_main);
  tap(eng::key::escape);
  EXPECT_EQ(menu().sub_menu, menu_none);
  tap(eng::key::space);
  EXPECT_EQ(room(), rm_team);
  EXPECT_EQ(s().online, 0);
}

TEST_F(MainMenu, TheSameVersionOpensNoPanel) {
  open_menu();
  EXPECT_EQ(menu().sub_menu, menu_none);
  // Set after the menu has opened, so the zeroed values below come from going online and not from
  // the menu's creation.
  s().result = result_crew_won;
  s().set_team = 4;
  tap(eng::key::enter);
  EXPECT_EQ(room(), rm_login);
  EXPECT_EQ(s().online, 1);
  EXPECT_EQ(s().result, result_none);
  EXPECT_EQ(s().set_team, 0);
}

TEST_F(MainMenu, TheNameComesFromTheSaveFileOrIsThePlaceholder) {
  open_menu();
  EXPECT_EQ(s().username, "Enter your name");
  save_setting(s(), "username", "Zed");
  s().username = "";
  // A second menu instance reads the name during its creation; no frame runs before the check.
  rt.create(kinds::MainMenu, 0, 0);
  EXPECT_EQ(s().username, "Zed");
}

// A row whose after-values equal the starting ones states that the key is ignored there. The
// starting volumes of 0.5 leave room for a step of 0.1 either way, so an unchanged volume can't be
// the work of a bound.
TEST_F(MainMenu, EachKeyActsOnlyWhereItsPanelIsOpen) {
  struct Case {
    const char* name;
    int panel;  // open before the key
    int key;
    int panel_after;
    const char* language_after;
    double volume_after, sound_after;
  } cases[] = {
      {"Q opens Updates", menu_none, 'Q', menu_updates, "english", 0.5, 0.5},
      {"W opens Settings", menu_none, 'W', menu_settings, "english", 0.5, 0.5},
      {"E opens Info", menu_none, 'E', menu_info, "english", 0.5, 0.5},
      {"R opens Stats", menu_none, 'R', menu_stats, "english", 0.5, 0.5},
      {"an icon over an open panel", menu_info, 'R', menu_info, "english", 0.5, 0.5},
      {"Escape closes any panel", menu_stats, eng::key::escape, menu_none, "english", 0.5, 0.5},
      {"music up in Settings", menu_settings, eng::key::add, menu_settings, "english", 0.6, 0.5},
      {"music down in Settings", menu_settings, eng::key::subtract, menu_settings, "english", 0.4, 0.5},
      {"effects up in Settings", menu_settings, 'M', menu_settings, "english", 0.5, 0.6},
      {"effects down in Settings", menu_settings, 'N', menu_settings, "english", 0.5, 0.4},
      {"music up with no panel", menu_none, eng::key::add, menu_none, "english", 0.5, 0.5},
      {"effects down in Info", menu_info, 'N', menu_info, "english", 0.5, 0.5},
      {"Spanish in Settings", menu_settings, 'B', menu_settings, "spanish", 0.5, 0.5},
      {"Portuguese in Settings", menu_settings, 'C', menu_settings, "portuguese", 0.5, 0.5},
      {"Russian in Settings", menu_settings, 'D', menu_settings, "russian", 0.5, 0.5},
      {"Spanish in Info", menu_info, 'B', menu_info, "english", 0.5, 0.5},
      {"B with no panel", menu_none, 'B', menu_none, "english", 0.5, 0.5},
      {"Enter with a panel open", menu_stats, eng::key::enter, menu_stats, "english", 0.5, 0.5},
      {"Space with a panel open", menu_settings, eng::key::space, menu_settings, "english", 0.5, 0.5},
  };
  open_menu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything a row can change is set again here, which keeps the rows independent of their
    // order.
    s().language = "english";
    s().volume = s().sound = 0.5;
    menu().sub_menu = c.panel;
    tap(c.key);
    EXPECT_EQ(room(), rm_main);
    EXPECT_EQ(menu().sub_menu, c.panel_after);
    EXPECT_EQ(s().language, c.language_after);
    EXPECT_NEAR(s().volume, c.volume_after, 1e-9);
    EXPECT_NEAR(s().sound, c.sound_after, 1e-9);
  }
}

TEST_F(MainMenu, TheLinksOpenOnlyFromInfo) {
  open_menu();
  for (int key : {'Y', 'U', 'I'}) tap(key);
  EXPECT_TRUE(rt.platform().opened_urls.empty());
  menu().sub_menu = menu_info;
  for (int key : {'Y', 'U', 'I'}) tap(key);
  const MenuSettings& m = frontend(rt).menu;
  EXPECT_EQ(rt.platform().opened_urls, (std::vector<std::string>{m.social_page, m.microblog_page, m.chat_channel}));
  // A reverse search from position 0 can match only at the very start, so this is a prefix check.
  for (const std::string& url : rt.platform().opened_urls) EXPECT_EQ(url.rfind("https://airlock.invalid/", 0), 0u);
}

TEST_F(MainMenu, AtTheirBoundsTheVolumesChangeAndSaveNothing) {
  open_menu();
  menu().sub_menu = menu_settings;
  s().volume = 1;
  s().sound = 0;
  tap(eng::key::add);
  tap('N');
  EXPECT_EQ(s().volume, 1);
  EXPECT_EQ(s().sound, 0);
  // No test step has written these keys yet, so their absence proves that a refused step skips the
  // save as well.
  EXPECT_FALSE(saved("volume"));
  EXPECT_FALSE(saved("sound"));
  EXPECT_TRUE(played.empty());
  EXPECT_TRUE(soundtrack_gains.empty());

  tap(eng::key::subtract);
  EXPECT_NEAR(s().volume, 0.9, 1e-9);
  EXPECT_NEAR(savefile().read_real("settings", "volume", -1), 0.9, 1e-9);
  ASSERT_EQ(soundtrack_gains.size(), 1u);
  EXPECT_NEAR(soundtrack_gains[0], 0.9, 1e-9);
  tap('M');
  EXPECT_NEAR(s().sound, 0.1, 1e-9);
  EXPECT_NEAR(savefile().read_real("settings", "sound", -1), 0.1, 1e-9);
  // The single entry belongs to the effects key and carries the gain after the step. The music
  // step before it went to the soundtrack gain alone and played nothing.
  EXPECT_EQ(played, (std::vector<std::string>{"snd_chat_notify 9 0.1"}));
}

// A counter of tenths kept apart from the gain: the shown value follows it
// whatever the order of steps, and never leaves 0-10.
TEST_F(MainMenu, AnyNumberOfStepsShowsWholeTenthsFromZeroToTen) {
  // A fixed seed repeats the same walk on each run, so a failing step number can be reproduced.
  eng::Random random(7);
  for (double start : {0.0, 1.0, 0.5}) {
    double gain = start;
    // Rounds instead of truncating, since a product just below a whole number would lose a tenth.
    int tenths = static_cast<int>(std::lround(start * 10));
    for (int i = 0; i < 2000; ++i) {
      const int direction = random.integer(1) == 1 ? 1 : -1;
      const bool moved = step_gain(gain, direction);
      // At 10 a step up clamps back to 10, so expected equals tenths and step_gain() must report
      // that nothing moved; the same holds for a step down at 0.
      const int expected = std::clamp(tenths + direction, 0, 10);
      EXPECT_EQ(moved, expected != tenths);
      tenths = expected;
      // An assertion, because one wrong step would put the later ones off too and flood the
      // output.
      ASSERT_EQ(shown_gain(gain), tenths) << "step " << i;
      ASSERT_GE(gain, 0);
      ASSERT_LE(gain, 1);
    }
  }
}

TEST_F(MainMenu, TheLanguageTranslatesThePlaceholderOfAnyLanguage) {
  open_menu();
  menu().sub_menu = menu_settings;
  // Each step starts from the name the previous one left, so the placeholder is recognised in
  // English, Spanish, Russian and Portuguese in turn.
  const std::pair<int, const char*> steps[] = {
      {'B', "Su nombre"}, {'D', "Введите имя"}, {'C', "Digite seu nome"}, {'A', "Enter your name"}, {'D', "Введите имя"}};
  for (const auto& [key, name] : steps) {
    tap(key);
    EXPECT_EQ(s().username, name);
    EXPECT_EQ(saved_text("username"), name);
    EXPECT_EQ(saved_text("language"), s().language);
  }
  // A name the player typed stays, but is saved again.
  s().username = "Zed";
  // Makes the file differ from the name in memory, so finding Zed there proves that the language
  // key wrote it.
  save_setting(s(), "username", "Old");
  tap('B');
  EXPECT_EQ(s().username, "Zed");
  EXPECT_EQ(saved_text("username"), "Zed");
  EXPECT_EQ(saved_text("language"), "spanish");
}

TEST_F(MainMenu, AnErrorCoversAnyPanelAndHoldsEverythingUntilEscape) {
  open_menu();
  menu().sub_menu = menu_settings;
  s().error = "No connection found.";
  frames(1);
  EXPECT_EQ(menu().sub_menu, menu_error);
  // Holds keys that work with no panel open as well as keys that work in Settings, the panel the
  // error has just replaced.
  for (int key : {eng::key::enter, eng::key::space, int('Q'), int('W'), eng::key::add, int('B')}) tap(key);
  EXPECT_EQ(room(), rm_main);
  EXPECT_EQ(menu().sub_menu, menu_error);
  EXPECT_EQ(s().language, "english");
  tap(eng::key::escape);
  // Escape leads to the bare menu; the Settings panel open before the error does not return.
  EXPECT_EQ(menu().sub_menu, menu_none);
  EXPECT_EQ(s().error, "");
}

TEST_F(MainMenu, ItShowsNoPlayers) {
  open_menu();
  rt.create(kinds::OtherPlayer, 10, 10);
  rt.create(kinds::Player, 10, 10);
  frames(1);
  EXPECT_EQ(rt.count(kinds::OtherPlayer), 0);
  EXPECT_EQ(rt.count(kinds::Player), 0);
}

TEST_F(MainMenu, ATapOnAControlIsItsKey) {
  open_menu();
  // Controls are placed from the horizontal centre. The icon and OFFLINE are also measured from
  // the bottom edge, while those inside a panel have a fixed height from the top. The second
  // number added to each coordinate moves the touch inside the control.
  const double c = s().width / 2.0, h = s().height;
  touch(c - 66 + 16, h - 57 + 16);  // the Settings icon
  EXPECT_EQ(menu().sub_menu, menu_settings);
  touch(c + 40 + 10, 140 + 10);  // effects up
  EXPECT_NEAR(s().sound, 1, 1e-9);  // at the top already
  touch(c - 60 + 10, 140 + 10);  // effects down
  EXPECT_NEAR(s().sound, 0.9, 1e-9);
  touch(c - 141 + 40, 210 + 13);  // Russian
  EXPECT_EQ(s().language, "russian");
  // Has to come before OFFLINE, which does nothing while a panel is open.
  touch(c + 155 + 16, 43 + 16);  // Close
  EXPECT_EQ(menu().sub_menu, menu_none);
  touch(c - 169 + 79, h - 135 + 25);  // OFFLINE
  EXPECT_EQ(room(), rm_team);
}

}  // namespace
}  // namespace game::testing
