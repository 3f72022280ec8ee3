/*
 * Checks the grid of mixed values and the row helpers built on it. Cells are addressed column
 * first, then row, and a row is one record, so sorting or moving must carry whole rows. Most
 * checks compare the name column before and after, which shows both lost rows and changed order.
 */
#include "engine/base/grid.h"

#include <gtest/gtest.h>

namespace eng {
namespace {

// A roster like the game's players grid: name, colour, rank.
Grid roster(std::initializer_list<std::tuple<const char*, int, int>> rows) {
  // Three columns and no rows, so the height ends up as the number of rows given.
  Grid g(3, 0);
  for (auto& [name, colour, rank] : rows) g.add_row({name, colour, rank});
  return g;
}

std::vector<std::string> names(const Grid& g) {
  std::vector<std::string> out;
  for (int r = 0; r < g.height(); ++r) out.push_back(g.get(0, r).str());
  return out;
}

TEST(Grid, OutsideReadsGiveZeroAndWritesDoNothing) {
  Grid g(2, 2);
  g.set(5, 5, "x");
  g.set(-1, 0, "x");
  EXPECT_EQ(g.get(5, 5), Value(0));
  EXPECT_EQ(g.get(-1, 0), Value(0));
  // Had (5, 5) been clamped to the nearest cell, the "x" would show up here.
  EXPECT_EQ(g.get(1, 1), Value(0));
}

TEST(Grid, ResizeKeepsCellsAndFillsWithZero) {
  Grid g(2, 2);
  g.set(0, 0, "a");
  g.set(1, 1, 7);
  g.resize(3, 3);
  EXPECT_EQ(g.get(0, 0), Value("a"));
  EXPECT_EQ(g.get(1, 1), Value(7));
  EXPECT_EQ(g.get(2, 2), Value(0));
  // Shrinking drops the 7 at (1, 1), and growing again must give a fresh 0 there.
  g.resize(1, 1);
  EXPECT_EQ(g.width(), 1);
  EXPECT_EQ(g.get(0, 0), Value("a"));
  g.resize(2, 2);
  EXPECT_EQ(g.get(1, 1), Value(0)) << "cut cells must not come back";
}

TEST(Grid, StableSortKeepsEqualRowsInOrder) {
  Grid g = roster({{"a", 2, 0}, {"b", 1, 0}, {"c", 2, 0}, {"d", 1, 0}, {"e", 2, 0}});
  g.sort(1, true);
  EXPECT_EQ(names(g), (std::vector<std::string>{"b", "d", "a", "c", "e"}));
  g.sort(1, false);
  // Descending is not the ascending result reversed, which would be e, c, a, d, b: rows of equal
  // colour keep their order in both directions.
  EXPECT_EQ(names(g), (std::vector<std::string>{"a", "c", "e", "b", "d"}));
}

TEST(Grid, FindAndColumnSum) {
  Grid g = roster({{"a", 2, 1}, {"b", 1, 3}, {"b", 9, 4}});
  // Rows 1 and 2 both hold "b"; the first one wins.
  EXPECT_EQ(g.find(0, "b"), 1);
  EXPECT_EQ(g.find(0, "z"), -1);
  EXPECT_EQ(g.find(1, "2"), -1) << "a text never matches a number";
  EXPECT_EQ(g.column_sum(2), 8);
}

TEST(RemoveRow, RemovesExactlyTheMarkedRowAmongDuplicates) {
  // Every other column holds duplicates, so only the mark can tell rows apart.
  for (int victim = 0; victim < 4; ++victim) {
    Grid g = roster({{"p0", 5, 1}, {"p1", 5, 1}, {"p2", 5, 1}, {"p3", 5, 1}});
    remove_row(g, victim);
    std::vector<std::string> expect;
    for (int r = 0; r < 4; ++r)
      if (r != victim) expect.push_back("p" + std::to_string(r));
    EXPECT_EQ(names(g), expect) << "victim " << victim;
    // The width shows that no helper column is left behind in the grid.
    EXPECT_EQ(g.width(), 3);
    EXPECT_EQ(g.height(), 3);
  }
}

TEST(RemoveRow, OutsideRowChangesNothing) {
  Grid g = roster({{"a", 1, 1}});
  remove_row(g, 3);
  remove_row(g, -1);
  EXPECT_EQ(names(g), (std::vector<std::string>{"a"}));
}

TEST(BringRowToTop, KeepsEveryRowAndTheOthersOrder) {
  Grid g = roster({{"a", 1, 1}, {"b", 1, 1}, {"me", 1, 1}, {"c", 1, 1}});
  bring_row_to_top(g, 2);
  // Row 2 goes to the top, a and b each slide down one, and c stays where it was. The other
  // columns are equal throughout, so the names alone show the order.
  EXPECT_EQ(names(g), (std::vector<std::string>{"me", "a", "b", "c"}));
  EXPECT_EQ(g.width(), 3);
}

}  // namespace
}  // namespace eng
