// The map sources: mistakes stop with the file, line and reason; the
// pieces cover each kind of edge on its wall side.
#include <gtest/gtest.h>

#include "round/map_source.h"

namespace {

using world::MapSourceError;

std::string error_of(const std::string& text) {
  try {
    world::compile_map(world::parse_map_source(text, "t.map"), [](const std::string& n) { return n == "bg_space" ? 1 : -1; });
  } catch (const MapSourceError& e) {
    return e.what();
  }
  return "";
}

const char* square =
    "room rm_t 400 400\n"
    "outline walls walls outside\n"
    "  40 40\n  40 360\n  360 360\n  360 40\n"
    "end\n";

TEST(MapSource, MistakesNameFileLineAndReason) {
  struct Case {
    std::string text, expect;
  };
  const Case cases[] = {
      {"room rm_t 400 400\nbogus 1\n", "t.map:2: unknown statement \"bogus\""},
      {"room rm_t 400 400\nplace 5 Spawn 1 2\nplace 5 Spawn 3 4\n", "t.map:3: id 5 is used twice"},
      {"room rm_t 400 400\nplace 200000 Spawn 1 2\n", "t.map:2: \"200000\" must be a whole number from 1 to 199999"},
      {"room rm_t 400 400\noutline a walls inside\n  0 0\n  0 40\n", "t.map:2: outline a has no \"end\""},
      {"room rm_t 400 400\noutline a walls inside\n  0 0\n  x 40\nend\n", "t.map:4: \"x\" is not a number"},
      {"room rm_t 400 400\nbackground bg_nope 0 0\n", "t.map:2: unknown background bg_nope"},
      {"speed 60\n", "t.map:1: no \"room NAME WIDTH HEIGHT\" line"},
      {"room rm_t 400 400\noutline a walls inside\n  0 0\n  0 40\n  500 40\nend\n",
       "t.map:2: a has vertex (500, 40) outside the room"},
      // Clockwise as the screen shows it.
      {"room rm_t 400 400\noutline a walls outside\n  40 40\n  360 40\n  360 360\n  40 360\nend\n",
       "t.map:2: outline a must run counter-clockwise"},
  };
  for (const Case& c : cases) EXPECT_NE(error_of(c.text).find(c.expect), std::string::npos) << error_of(c.text);
  EXPECT_EQ(error_of(square), "");
}

TEST(MapSource, WallRasterTakesPixelCentres) {
  world::MapSource m = world::parse_map_source(square, "t.map");
  world::WallRaster r(m.outlines, m.width, m.height);
  EXPECT_TRUE(r.wall(39, 100));
  EXPECT_FALSE(r.wall(40, 100));
  EXPECT_FALSE(r.wall(359, 359));
  EXPECT_TRUE(r.wall(360, 200));
  EXPECT_TRUE(r.wall(-1, -1));
  EXPECT_EQ(r.free_in(0, 0, 400, 400), 320 * 320);
}

// One room with every kind of edge: straight runs (one merged), a 45
// degree step and a slanted block face.
TEST(MapSource, PiecesCoverEveryEdgeOnItsWallSide) {
  const std::string src =
      "room rm_t 400 400\n"
      "outline outer walls outside\n"
      "  80 40\n  40 80\n  40 200\n  40 360\n  360 360\n  360 40\n"
      "end\n"
      "outline block walls inside\n"
      "  200 200\n  200 240\n  280 260\n  280 200\n"
      "end\n"
      "wall 100 100 64 16\n";
  world::MapSource m = world::parse_map_source(src, "t.map");
  world::WallRaster r(m.outlines, m.width, m.height);
  std::vector<world::Piece> pieces = world::make_pieces(m, r);
  std::map<std::string, int> kinds;
  for (const auto& p : pieces) ++kinds[p.kind];
  // outer: the diagonal's cell, and four straight runs (40,80)-(40,360)
  // merged; block: three straight pieces and one turned.
  EXPECT_EQ(kinds["LightCorner"], 1);
  EXPECT_EQ(kinds["Light"], 8);
  EXPECT_EQ(kinds["Wall"], 1);
  for (const auto& p : pieces) {
    if (p.outline == "outer" && p.edge == 1) {  // the merged west run, wall to the west
      EXPECT_EQ(p.x, 0);
      EXPECT_EQ(p.y, 80);
      EXPECT_EQ(p.xscale, 1);
      EXPECT_EQ(p.yscale, 7);
    }
    if (p.kind == "LightCorner") {  // the half towards the top-left corner
      EXPECT_EQ(p.x, 60);
      EXPECT_EQ(p.y, 60);
      EXPECT_EQ(p.xscale, 1);
      EXPECT_EQ(p.yscale, -1);
    }
    if (p.outline == "block" && p.edge == 1) {  // (200,240)-(280,260): turned, its wall to the left
      EXPECT_GT(p.angle, 340);
      EXPECT_LT(p.yscale, 0);
    }
    if (p.kind == "Wall") {
      EXPECT_EQ(p.xscale, 2);
      EXPECT_EQ(p.yscale, 0.5);
    }
  }
  EXPECT_EQ(pieces.front().id, 190000);
}

TEST(MapSource, AnEdgeWithoutWallBehindItStopsTheBuild) {
  // A sliver of a block 10 px thick behind a diagonal: its half cell
  // would reach the floor beyond.
  const std::string src =
      "room rm_t 400 400\n"
      "outline sliver walls inside\n"
      "  200 240\n  210 240\n  250 200\n  240 200\n"
      "end\n";
  EXPECT_NE(error_of(src).find("not all wall"), std::string::npos) << error_of(src);
}

TEST(MapSource, OutlineTablesReadBack) {
  world::CompiledRoom c = world::compile_map(world::parse_map_source(square, "t.map"), {});
  auto back = world::parse_outlines_tsv(c.outlines_tsv, "t.tsv");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, "walls");
  EXPECT_EQ(back[0].points.size(), 4u);
  EXPECT_EQ(back[0].points[2], (world::Point{360, 360}));
  EXPECT_EQ(back[0].walls, world::WallSide::outside);
  const char* damaged[] = {"a\t1\t0\t0\tinside\n",                        // rows out of order
                           "a\t0\t0\tinside\n",                            // a column short
                           "a\t0\t0\t0\tsideways\n",                       // no such side
                           "a\t0\t0\t0\tinside\na\t1\t5\t5\toutside\n",   // the side changes
                           "a\t0\t0\t0\tinside\nb\t0\t0\t0\tinside\na\t1\t0\t0\tinside\n"};  // split
  for (const char* d : damaged) EXPECT_THROW(world::parse_outlines_tsv(d, "t.tsv"), MapSourceError) << d;
}

}  // namespace
