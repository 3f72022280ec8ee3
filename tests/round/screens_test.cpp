// The round's screens in a whole game client, on the pixels of the headless
// frames: the fade into a practice round over the HUD, the meeting's rows
// and revealed votes, the end screen's colours and lineup, and the pixel
// font holding every letter its texts need.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/client.h"
#include "core/core.h"
#include "engine/base/text.h"
#include "engine/resources/resources.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "round/round.h"
#include "tests/core/scratch_dir.h"
#include "tests/round/pixels.h"
#include "tests/round/whole_client.h"

namespace world::testing {
namespace {

namespace col = game::players_col;

class ScreensTest : public WholeClientTest {
 protected:
  void SetUp() override {
    start_client("airlock_screens");
    press(eng::key::space);  // OFFLINE: the mode screen
    ASSERT_EQ(rt.room_name(), game::rm_team);
  }
  int not_black(const eng::Image& img) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) n += (img.get(x, y) & 0xFFFFFF) != 0;
    return n;
  }
  ControllerFields& fields() { return controller_fields(*find_controller(rt)); }
};

using RoundStartDrawn = ScreensTest;

TEST_F(RoundStartDrawn, ThePracticeFadeTurnsBlackHoldsASecondAndClearsIntoTheLitRound) {
  rt.input().key_down(eng::key::enter);
  rt.step_frame();
  rt.input().key_up(eng::key::enter);
  std::vector<int> fifths;
  std::vector<std::string> rooms;
  int black = 0, lit_frame = -1;
  for (int f = 1; f <= 80 && lit_frame < 0; ++f) {
    rooms.push_back(rt.room_name());  // the room this frame runs in
    rt.step_frame();
    eng::Instance* fade = find_fade(rt);
    fifths.push_back(fade ? fade_fields(*fade).fifths : -1);
    if (fade && fade_fields(*fade).fifths == 5) {
      ++black;
      EXPECT_EQ(not_black(frame()), 0) << f;  // over the HUD too
    }
    if (!fade) {
      lit_frame = f;
      EXPECT_EQ(rt.count(kinds::Surface), 1);
    } else {
      EXPECT_EQ(rt.count(kinds::Surface), 0) << f;
    }
  }
  // 0.2 .. 1 on frames 1 to 5, the first black frame still on the mode screen.
  ASSERT_GE(fifths.size(), 69u);
  EXPECT_EQ(std::vector<int>(fifths.begin(), fifths.begin() + 5), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(rooms[3], game::rm_team);
  EXPECT_EQ(rooms[4], game::rm_team);
  EXPECT_EQ(rooms[5], rm_map1);
  // 60 black frames in all, then five to clear.
  EXPECT_EQ(black, 60);
  EXPECT_EQ(lit_frame, 5 + 59 + 5);
  EXPECT_EQ(rt.count(kinds::DummyPlayer), 5);
  EXPECT_GT(not_black(frame()), 1000);
}

using MeetingDrawn = ScreensTest;

TEST_F(MeetingDrawn, TheMeetingShowsItsRowsAndRevealsTheVoteOnTheVotedRow) {
  into_practice();
  get_report(rt);
  rt.step_frame();
  const double vw = s->width;
  const MeetingRowPlace dummy2 = meeting_row_place(rt, vw, 2);
  // The rows: the tag, the name in white; the own row's name in red (a
  // fellow imposter of the own team 1).
  const MeetingRowPlace own = meeting_row_place(rt, vw, 0);
  EXPECT_GT(count_near(frame(), int(own.x) - 60, int(own.y) + 2, 60, 12, 255, 0, 0), 10);
  EXPECT_GT(count_near(frame(), int(dummy2.x) - 60, int(dummy2.y) + 2, 60, 12, 255, 255, 255), 10);
  // A row that has voted shows the mark while the voting runs.
  const MeetingRowPlace dummy3 = meeting_row_place(rt, vw, 3);
  const eng::Image unmarked = frame().crop(int(dummy3.x) + 50, int(dummy3.y) + 4, 20, 20);
  s->players.set(col::voted, 3, 1);
  rt.step_frame();
  const eng::Image marked = frame().crop(int(dummy3.x) + 50, int(dummy3.y) + 4, 20, 20);
  int marks = 0;
  for (size_t k = 0; k < marked.pixels.size(); ++k) marks += marked.pixels[k] != unmarked.pixels[k];
  EXPECT_GT(marks, 40);
  s->players.set(col::voted, 3, 0);
  // Where the voter icons go: below the name, from 40 px left of the centre.
  const int ix = int(dummy2.x) - 46, iy = int(dummy2.y) + 16;
  std::vector<eng::Pixel> before;
  for (int y = iy; y < iy + 12; ++y)
    for (int x = ix; x < ix + 14; ++x) before.push_back(frame().get(x, y));
  get_vote(rt, "Player", eng::Value("Dummy2"));
  eng::run_frames(rt, 20);  // the first pulse is over: the icon stays small
  int changed = 0;
  size_t i = 0;
  for (int y = iy; y < iy + 12; ++y)
    for (int x = ix; x < ix + 14; ++x) changed += frame().get(x, y) != before[i++];
  EXPECT_GT(changed, 20);
  // After the voting the skip button shows its spent frame, and the
  // countdown runs.
  ASSERT_EQ(fields().vote_end, -1);
  if (const char* out = std::getenv("AIRLOCK_MEETING_PNG")) eng::save_png(frame(), out);
}

// The end screen after `result` with the roster as it stands.
class EndScreenDrawn : public ScreensTest {
 protected:
  void end_with(int result) {
    s->result = result;
    rt.goto_room(rt.room_index(rm_end));
    eng::run_frames(rt, 2);
    ASSERT_EQ(rt.room_name(), rm_end);
  }
  int figure_at(int m) {
    const LineupPlace p = lineup_place(m, s->width / 2.0, 230);
    return mixed_pixels(frame(), int(p.x) - 14, int(p.y) - 24, 28, 40);
  }
};

TEST_F(EndScreenDrawn, VictoryInBlueWithTheWinnersLineupDefeatInRed) {
  into_practice();
  end_with(game::result_imposters_won);  // the own side, team 1, won
  const int vw = s->width;
  EXPECT_GT(count_near(frame(), vw / 2 - 80, 25, 160, 30, 0, 0, 255), 40);
  EXPECT_EQ(count_near(frame(), vw / 2 - 80, 25, 160, 30, 255, 0, 0), 0);
  EXPECT_GT(figure_at(1), 40);  // the player alone: the dummies lost
  EXPECT_EQ(figure_at(2), 0);
  EXPECT_EQ(figure_at(3), 0);
  if (const char* out = std::getenv("AIRLOCK_END_PNG")) eng::save_png(frame(), out);
  press(eng::key::space);
  ASSERT_EQ(rt.room_name(), game::rm_team);
  into_practice();
  end_with(game::result_crew_won);
  EXPECT_GT(count_near(frame(), vw / 2 - 80, 25, 160, 30, 255, 0, 0), 40);
  EXPECT_EQ(count_near(frame(), vw / 2 - 80, 25, 160, 30, 0, 0, 255), 0);
  // The five crew: the first in front, then pairs 40 px apart and higher.
  for (int m = 1; m <= 5; ++m) EXPECT_GT(figure_at(m), 40) << m;
  EXPECT_EQ(figure_at(6), 0);
}

TEST_F(EndScreenDrawn, AColourThatIsNoHeadAndAHatOutsideTheListDrawNothing) {
  into_practice();
  s->players.set(col::colour, 0, 117);  // no head sprite
  s->players.set(col::hat, 0, 5000);
  end_with(game::result_imposters_won);
  EXPECT_EQ(figure_at(1), 0);
}

TEST_F(RoundStartDrawn, ThePixelFontHoldsEveryLetterOfTheBannerAndTheEndScreen) {
  const eng::FontInfo* font = client->art->registry().font("font_pixel");
  ASSERT_NE(font, nullptr);
  for (int row : {32, 33, 42, 43, 44, 50})
    for (int language = 0; language < game::languages_col::width; ++language)
      for (char32_t c : eng::utf8_decode(game::builtin_text(row, language)))
        if (c != U'#') {
          EXPECT_NE(font->map.find(c), std::u32string::npos) << row << " " << language;
        }
  EXPECT_GE(font_pixel(rt), 0);
}

}  // namespace
}  // namespace world::testing
