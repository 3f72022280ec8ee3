// The shared grids and the logical screen.
#include <gtest/gtest.h>

#include "core/core.h"

namespace game {
namespace {

TEST(Grids, MadeEmptyWithTheirWidths) {
  State s;
  make_grids(s);
  const struct {
    // A reference, so each case looks at the grid inside s itself. A new grid starts with its
    // columns fixed and no rows.
    const eng::Grid& g;
    int width;
  } cases[] = {{s.chat_log, 4}, {s.players, 5}, {s.players_left, 2},
               {s.players_infected, 2}, {s.friends, 3}, {s.invites, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.g.width(), c.width);
    EXPECT_EQ(c.g.height(), 0);
  }
}

TEST(Grids, ClearGridsEndsTheSessionButKeepsFriendsAndInvites) {
  State s;
  make_grids(s);
  // Both tables are filled so that the end can tell them apart: the colours lose only their chosen
  // marks, while the languages keep all 100 rows.
  load_colours(s);
  load_languages(s);
  // Emptying the rows alone would leave the width at 11. The check for 5 shows that the grid goes
  // back to its starting shape.
  s.players = eng::Grid(11, 3);  // a meeting's width
  s.chat_log.add_row({"hi", "Ann", 43, 1});
  s.players_left.add_row({"Bob", 180});
  s.players_infected.add_row({"Cid", 90});
  s.friends.add_row({"Ann", 2, 1});
  s.friends.add_row({"Dan", 0, 1});
  s.invites.add_row({"Ann", 1234});
  s.colours.set(colours_col::chosen, 4, 1);

  clear_grids(s);

  EXPECT_EQ(s.players.width(), 5);
  EXPECT_EQ(s.players.height(), 0);
  EXPECT_EQ(s.chat_log.height(), 0);
  EXPECT_EQ(s.chat_log.width(), 4);
  EXPECT_EQ(s.players_left.height(), 0);
  EXPECT_EQ(s.players_infected.height(), 0);
  ASSERT_EQ(s.friends.height(), 2);
  EXPECT_EQ(s.friends.get(friends_col::name, 1), eng::Value("Dan"));
  // Only the in-session mark is reset, from 1 to 0 for both friends. The rank beside it stays at
  // 2.
  EXPECT_EQ(s.friends.num(friends_col::in_session, 0), 0);
  EXPECT_EQ(s.friends.num(friends_col::in_session, 1), 0);
  EXPECT_EQ(s.friends.num(friends_col::rank, 0), 2);
  ASSERT_EQ(s.invites.height(), 1);
  EXPECT_EQ(s.invites.num(invites_col::session_id, 0), 1234);
  EXPECT_EQ(s.colours.column_sum(colours_col::chosen), 0);
  EXPECT_EQ(s.languages.height(), 100);
}

TEST(Grids, RowRemovalTakesOnlyTheMarkedRowAmongEqualOnes) {
  State s;
  make_grids(s);
  // The two Ann rows are equal in every column, so only the row number can tell them apart.
  // Removing row 2 must leave the Ann in row 0 and move Cid up.
  for (const char* name : {"Ann", "Bob", "Ann", "Cid"}) s.friends.add_row({name, 1, 0});
  eng::remove_row(s.friends, 2);
  ASSERT_EQ(s.friends.height(), 3);
  EXPECT_EQ(s.friends.width(), 3);
  EXPECT_EQ(s.friends.get(0, 0), eng::Value("Ann"));
  EXPECT_EQ(s.friends.get(0, 1), eng::Value("Bob"));
  EXPECT_EQ(s.friends.get(0, 2), eng::Value("Cid"));
}

TEST(Grids, LogicalScreenIs320HighWithTheDisplaysAspect) {
  // The width is 320 * w / h, rounded to the nearest whole number: 640x480 gives 426.67, so 427,
  // and 2400x1080 gives 711.1, so 711.
  const struct {
    int w, h, width;
  } cases[] = {{1138, 640, 569}, {1920, 1080, 569}, {640, 480, 427}, {2400, 1080, 711}, {1080, 1920, 180}};
  for (const auto& c : cases) {
    State s;
    set_logical_screen(s, c.w, c.h);
    EXPECT_EQ(s.height, 320);
    EXPECT_EQ(s.width, c.width) << c.w << "x" << c.h;
  }
  State s;
  // A height of 0 has no aspect to divide by, and the width comes out as 569, the same as for
  // 1920x1080.
  set_logical_screen(s, 800, 0);
  EXPECT_EQ(s.width, 569);
}

}  // namespace
}  // namespace game
