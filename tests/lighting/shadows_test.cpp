// The outline tables and their projection; omit_shadows and set_shadows.
#include <gtest/gtest.h>

#include "fixture.h"

namespace lighting::testing {
namespace {

const ShadowsData& tables(LitRoom& room) {
  const ShadowsData* d = shadows_of(room.rt);
  EXPECT_NE(d, nullptr);
  return *d;
}

TEST(Shadows, TablesComeFromTheOutlineSourceWithProjectionsAtZero) {
  LitRoom room;
  const ShadowsData& d = tables(room);
  ASSERT_EQ(d.shadow[0].size(), 4u);
  for (size_t t = 1; t < 4; ++t) EXPECT_TRUE(d.shadow[t].empty());
  EXPECT_EQ(d.shadow[0][1].x, sq_x);
  EXPECT_EQ(d.shadow[0][1].y, sq_y + sq_side);
  // Before the first step every projection is (0, 0).
  for (const ShadowRow& row : d.shadow[0]) {
    EXPECT_EQ(row.px, 0);
    EXPECT_EQ(row.py, 0);
  }
  EXPECT_FALSE(room.rt.first(kShadows)->visible);
}

struct ProjectionCase {
  const char* name;
  double vx, vy;      // the viewer
  size_t row;         // a vertex of the square
  double px, py;      // where it lands
};

// The square's corners: 0 (600, 430), 1 (600, 470), 2 (640, 470), 3 (640, 430).
const ProjectionCase kProjections[] = {
    {"viewer on the vertex: straight to the right", 600, 430, 0, 2100, 430},
    {"viewer level with it, to its left", 500, 470, 1, 2100, 470},
    {"viewer right above it", 640, 300, 2, 640, 1970},
    {"viewer below and to the right, on a diagonal", 740, 530, 3, 640 - 1500 / std::sqrt(2.0), 430 - 1500 / std::sqrt(2.0)},
};

TEST(Shadows, StepPushesEveryVertex1500PxAlongTheRayFromTheViewer) {
  for (const ProjectionCase& c : kProjections) {
    LitRoom room;
    room.move_viewer(c.vx, c.vy);
    room.frames();
    const ShadowRow& row = tables(room).shadow[0][c.row];
    EXPECT_NEAR(row.px, c.px, 1e-9) << c.name;
    EXPECT_NEAR(row.py, c.py, 1e-9) << c.name;
  }
}

TEST(Shadows, ProjectionDependsOnTheViewerNotOnTheView) {
  LitRoom room;
  room.frames();
  ShadowsData before = tables(room);
  room.rt.view(0).x += 37;  // the view elsewhere, the viewer where it was
  room.rt.view(0).width = 100;
  room.rt.view(0).hborder = 0;
  room.frames();
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(tables(room).shadow[0][i].px, before.shadow[0][i].px);
    EXPECT_DOUBLE_EQ(tables(room).shadow[0][i].py, before.shadow[0][i].py);
  }
}

// Nobody to see from: the projections keep their last values.
TEST(Shadows, NoTargetOrAVanishedOneKeepsTheProjections) {
  struct Case {
    const char* name;
    void (*lose)(LitRoom&);
  } cases[] = {
      {"view 0 follows nobody", [](LitRoom& r) { r.rt.view(0).follow = eng::no_instance; }},
      {"the followed instance is destroyed", [](LitRoom& r) { r.rt.destroy(r.viewer); }},
      {"the followed instance is deactivated", [](LitRoom& r) { r.rt.deactivate_instance(r.viewer_inst()); }},
  };
  for (const Case& c : cases) {
    LitRoom room;
    room.frames();
    ShadowsData before = tables(room);
    room.move_viewer(300, 300);
    c.lose(room);
    room.frames(3);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(tables(room).shadow[0][i].px, before.shadow[0][i].px) << c.name;
      EXPECT_EQ(tables(room).shadow[0][i].py, before.shadow[0][i].py) << c.name;
    }
  }
  // Before any step with a viewer, that is (0, 0).
  LitRoom room;
  room.rt.view(0).follow = eng::no_instance;
  room.frames(2);
  EXPECT_EQ(tables(room).shadow[0][2].px, 0);
  EXPECT_EQ(tables(room).shadow[0][2].py, 0);
}

TEST(Shadows, KindsAreFoundByTheNamesTheMapGivesThem) {
  LitRoom room;
  Kinds k = kinds_by_name(room.rt, "VisibleWall");
  EXPECT_EQ(k.shadows, kShadows);
  EXPECT_EQ(k.surface, kSurface);
  EXPECT_EQ(k.light, kLight);
  EXPECT_EQ(k.doors, kDoors);
  EXPECT_EQ(k.consoles[0], kConsole);
  EXPECT_EQ(k.consoles[1], eng::no_kind);  // this room has one console kind
  EXPECT_EQ(k.visible_wall, kVisibleWall);
  EXPECT_EQ(kinds_by_name(room.rt, "NoSuchKind").visible_wall, eng::no_kind);
}

TEST(Shadows, SetShadowsGivesTheOutlineOfOne40PxBlock) {
  LitRoom room;
  eng::Instance& block = room.rt.create(kLight, 120, 80);
  BlockShadow t = set_shadows(block);
  const double want[4][5] = {{120, 80, 0, 0, 0}, {120, 120, 0, 0, 0}, {160, 120, 0, 0, 0}, {160, 80, 0, 0, 0}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(t[size_t(r)][size_t(c)], want[r][c]) << r << ", " << c;
}

// A Light piece between the viewer and a quadrilateral hides it wholly; a
// quadrilateral with a corner beside the piece is not hidden.
TEST(Shadows, OmitShadowsTellsAQuadrilateralWhollyBehindOnePiece) {
  LitRoom room;
  eng::Instance& piece = room.rt.create(kLight, 560, 430);  // 560..600 x 430..470
  eng::Instance& me = room.rt.create(kLight, 900, 100);
  EXPECT_EQ(omit_shadows(room.rt, 660, 445, 670, 445, 670, 455, 660, 455, me), 0);
  EXPECT_EQ(omit_shadows(room.rt, 660, 445, 670, 445, 670, 520, 660, 520, me), 1);
  // The piece asking is left out: behind itself nothing is hidden.
  EXPECT_EQ(omit_shadows(room.rt, 660, 445, 670, 445, 670, 455, 660, 455, piece), 1);
  room.rt.view(0).follow = eng::no_instance;
  EXPECT_EQ(omit_shadows(room.rt, 660, 445, 670, 445, 670, 455, 660, 455, me), std::nullopt);
}

}  // namespace
}  // namespace lighting::testing
