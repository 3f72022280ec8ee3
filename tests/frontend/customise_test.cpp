// The customise menu's operation, frame by frame without drawing: the tab
// and close buttons, taps and drags on the Perk and Hat grids with what
// they save, and the host's steppers on the Game tab.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talk_fixture.h"

namespace game::testing {
namespace {

class CustomiseMenu : public TalkTest {
 protected:
  void open(int world::ControllerFields::*tab) {
    world::ControllerFields& c = fields();
    c.enable_customise_menu = 1;
    c.enable_colours_menu = c.enable_perks_menu = c.enable_hats_menu = c.enable_game_menu = 0;
    c.*tab = 1;
  }
  // The centre of cell i of the Perk or Hat grid, inside the scroll area.
  std::pair<double, double> cell(int i) {
    return {fields().store_xpos + (i % 4) * 36 + 20, fields().store_ypos + (i / 4) * 36 + 17};
  }
  void tap_cell(int i) {
    auto [x, y] = cell(i);
    tap_at(x, y);
  }
  std::vector<int> perks_in_use() {
    std::vector<int> out;
    for (int r = 0; r < s().perks_list.height(); ++r)
      if (s().perks_list.num(perks_col::use, r) == 1) out.push_back(r);
    return out;
  }
  double saved(const char* key) { return savefile().read_real("settings", key, -99); }
  // The Game tab's row i: its top.
  double row_top(int i) { return fields().settings_ypos + (i + 1) * fields().settings_ymargin; }
};

TEST_F(CustomiseMenu, TabButtonsSwitchAndTheCloseButtonHandsBackTheControls) {
  open(&world::ControllerFields::enable_colours_menu);
  fields().enable_button_1 = fields().enable_button_2 = fields().enable_joystick = 0;
  struct Tab {
    double x;
    const char* shown;
  };
  for (Tab t : {Tab{-40, "perk"}, Tab{37, "hat"}, Tab{113, "game"}, Tab{-115, "colour"}}) {
    tap_at(centre() + t.x, 63);
    EXPECT_EQ(customise_tab(*controller), t.shown);
  }
  tap_at(centre() + 180, 60);
  EXPECT_EQ(fields().enable_customise_menu, 0);
  EXPECT_EQ(customise_tab(*controller), "");
  EXPECT_EQ(fields().enable_button_1 + fields().enable_button_2 + fields().enable_joystick, 3);
}

TEST_F(CustomiseMenu, ChoosingThePerkOrHatTabResetsTheGridAndTheSelection) {
  open(&world::ControllerFields::enable_hats_menu);
  fields().item_selected = 105;
  fields().store_ypos = 10;
  tap_at(centre() - 40, 63);
  EXPECT_EQ(fields().item_selected, 0);
  EXPECT_EQ(fields().store_ypos, fields().store_ytop);
}

TEST_F(CustomiseMenu, APerkTapIsOneChoiceAndTheSaveFileFollows) {
  open(&world::ControllerFields::enable_perks_menu);
  tap_cell(1);
  EXPECT_EQ(perks_in_use(), (std::vector<int>{1}));
  EXPECT_EQ(fields().item_selected, perk_sprites[1]);
  EXPECT_EQ(saved("perk"), perk_sprites[1]);
  tap_cell(3);
  EXPECT_EQ(perks_in_use(), (std::vector<int>{3}));
  EXPECT_EQ(saved("perk"), perk_sprites[3]);
  tap_cell(3);
  EXPECT_TRUE(perks_in_use().empty());
  EXPECT_EQ(fields().item_selected, 0);
  EXPECT_EQ(saved("perk"), 0);
  // A restart finds no perk in use.
  load_savegame(s());
  load_perks(s());
  EXPECT_TRUE(perks_in_use().empty());
}

TEST_F(CustomiseMenu, ADragThatStartsOnAnItemSelectsNothing) {
  open(&world::ControllerFields::enable_perks_menu);
  auto [x, y] = cell(0);
  eng::InputScript script;
  script.at(0, [x, y](eng::Input& in) { in.pointer_down(0, x, y); });
  script.at(1, [x, y](eng::Input& in) { in.pointer_move(0, x, y + 4); });
  script.at(2, [x, y](eng::Input& in) { in.pointer_up(0, x, y + 4); });
  frames(3, script);
  EXPECT_TRUE(perks_in_use().empty());
  EXPECT_EQ(fields().item_selected, 0);
  EXPECT_EQ(fields().store_ypos, fields().store_ytop);  // the grid does not scroll
}

TEST_F(CustomiseMenu, TheNoHatCellSavesMinusOne) {
  open(&world::ControllerFields::enable_hats_menu);
  tap_cell(5);
  EXPECT_EQ(s().hat, 107);
  EXPECT_EQ(saved("hat"), 107);
  EXPECT_EQ(fields().item_selected, 107);
  tap_cell(0);
  EXPECT_EQ(s().hat, -1);
  EXPECT_EQ(saved("hat"), -1);
  EXPECT_EQ(fields().item_selected, -1);
}

TEST_F(CustomiseMenu, OnlyTheHostsGameTabSendsSteps) {
  open(&world::ControllerFields::enable_game_menu);
  struct Press {
    int row;
    double x;  // from the centre
    std::vector<eng::Value> sent;  // empty: nothing
  };
  const std::vector<Press> presses = {
      {0, 60, {}},                       // Recommended's minus
      {0, 124, {"Recommended", 1}},      // its plus, even while on
      {1, 60, {"Light distance", -1}},   // a stepper's minus
      {6, 124, {"Kill distance", 1}},    // the last row's plus
      {2, 90, {}},                       // between the two squares
  };
  for (int host : {0, 1}) {
    s().host = host;
    for (const Press& p : presses) {
      SCOPED_TRACE(std::to_string(host) + " row " + std::to_string(p.row) + " at " + std::to_string(p.x));
      client->sent.clear();
      tap_at(centre() + p.x, row_top(p.row) + 10);
      if (host == 0 || p.sent.empty()) {
        EXPECT_TRUE(client->sent.empty());
        continue;
      }
      ASSERT_EQ(client->sent.size(), 1u);
      EXPECT_EQ(client->sent[0].id, p2p_setting);
      EXPECT_EQ(client->sent[0].target, 0);
      EXPECT_EQ(client->sent[0].values, p.sent);
    }
  }
  // The host's own taps change nothing before their echo.
  EXPECT_EQ(s().light_distance, 270);
}

TEST_F(CustomiseMenu, TheGameTabScrollsWithinItsClamp) {
  open(&world::ControllerFields::enable_game_menu);
  s().host = 1;
  eng::InputScript script;
  const double x = centre();
  script.at(0, [x](eng::Input& in) { in.pointer_down(0, x, 240); });
  script.at(1, [x](eng::Input& in) { in.pointer_move(0, x, 90); });
  script.at(2, [x](eng::Input& in) { in.pointer_up(0, x + 124, 90); });
  frames(3, script);
  // Seven rows of 23: at least 68 - 6 x 23 + 80.
  EXPECT_EQ(fields().settings_ypos, 68 - 6 * 23 + 80);
  EXPECT_TRUE(client->sent.empty());  // the drag disarmed the tap
  eng::InputScript down;
  down.at(0, [x](eng::Input& in) { in.pointer_down(0, x, 100); });
  down.at(1, [x](eng::Input& in) { in.pointer_move(0, x, 240); });
  down.at(2, [x](eng::Input& in) { in.pointer_up(0, x, 240); });
  frames(3, down);
  EXPECT_EQ(fields().settings_ypos, 68);
}

}  // namespace
}  // namespace game::testing
