// Frame-rate compensation, outline geometry and screenshot numbering.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core_fixture.h"

namespace game {
namespace {

TEST(SyncSpeed, AtMeasuredRates) {
  const struct {
    double fps, v, expected;
  } cases[] = {
      {60, 1, 1},   {30, 1, 1.5},  {45, 4, 5},     {0, 3, 3},    {200, 1, 1},
      {61, 2, 2},   {1000, -2, -2}, {30, -2, -3},  {-10, 5, 5},  {NAN, 5, 5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(sync_speed(c.fps, c.v), c.expected) << c.fps;
  eng::Platform p;
  p.measured_fps = 200;
  EXPECT_GT(sync_speed(p, 1), 0);  // never zero or backwards on a fast machine
}

TEST(OutlineOffsets, StartAtFortyFiveDegreesCounterClockwise) {
  auto eight = outline_offsets(1, 8);
  ASSERT_EQ(eight.size(), 8u);
  // The sine and cosine of 45 degrees, about 0.707, which is the shift each way for a distance of
  // 1.
  const double h = std::sqrt(0.5);
  EXPECT_NEAR(eight[0].first, h, 1e-12);
  EXPECT_NEAR(eight[0].second, -h, 1e-12);  // up and to the right: y grows downward
  EXPECT_NEAR(eight[1].first, 0, 1e-12);
  EXPECT_NEAR(eight[1].second, -1, 1e-12);
  // Eight copies stand 45 degrees apart, so the last is at 45 + 7 * 45 = 360 degrees, straight to
  // the right.
  EXPECT_NEAR(eight[7].first, 1, 1e-12);
  EXPECT_NEAR(eight[7].second, 0, 1e-12);

  auto four = outline_offsets(2, 4);
  ASSERT_EQ(four.size(), 4u);
  for (auto [dx, dy] : four) {
    EXPECT_NEAR(std::fabs(dx), 2 * h, 1e-12);  // only the diagonals
    EXPECT_NEAR(std::fabs(dy), 2 * h, 1e-12);
  }
  auto one = outline_offsets(1, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0].first, h, 1e-12);
  for (int n : {3, 5, 7, 12}) EXPECT_EQ(outline_offsets(1, n).size(), size_t(n));
  // No copies gives an empty list, although the angle between copies would be a division by zero.
  EXPECT_TRUE(outline_offsets(1, 0).empty());
}

using Screenshots = testing::CoreTest;

TEST_F(Screenshots, NumberingContinuesAfterTheHighestOneThere) {
  // The Screens folder does not exist yet, which counts as having no screenshots.
  EXPECT_EQ(next_screenshot_number(state), 0);
  std::filesystem::create_directories(dir / "Screens");
  // Only Screen_0.png and Screen_7.png count. The others fail on the number, the extension or the
  // prefix, so 40 is not taken as the highest.
  for (const char* name : {"Screen_0.png", "Screen_7.png", "Screen_x.png", "Screen_3.jpg", "Other_40.png"})
    std::ofstream(dir / "Screens" / name) << "x";
  EXPECT_EQ(next_screenshot_number(state), 8);
  // A counter already beyond the files wins: 12 against the 8 found on disk.
  state.num = 12;
  EXPECT_EQ(next_screenshot_number(state), 12);
  EXPECT_EQ(screenshot_path(state, 12), dir / "Screens" / "Screen_12.png");
}

}  // namespace
}  // namespace game
