// MapRooms: the validator on the rooms as the program loads them, and each
// check refusing a source (or its build) broken in one small way.
#include <gtest/gtest.h>

#include "tests/maps/validator.h"

namespace maptest {
namespace {

namespace k = world::kinds;

// An empty result means no problems, so a test can compare with "" and have gtest print the whole
// list when it fails. The refusal tests search the same text for one message.
std::string joined(const Problems& p) {
  std::string s;
  for (const std::string& l : p) s += l + "\n";
  return s;
}

// Loaded on the first call and then shared by the tests in this process, so a test must leave it
// as it found it. A test that needs a changed room loads a copy of its own through edited or
// load_edited.
MapRun& map1() {
  static std::unique_ptr<MapRun> m = load_built("rm_map1");
  return *m;
}

// from is matched against the room's source text, so dropping a whole line takes its "\n" as well.
// To add a line, a test replaces an existing line with itself plus the new one.
std::unique_ptr<MapRun> edited(const std::string& from, const std::string& to) {
  return load_edited("rm_map1", [&](std::string& t) { replace_once(t, from, to); });
}

// 1. Outlines ------------------------------------------------------------------------

TEST(MapRooms, OutlinesHoldTheirCountsBoundsGridAndOrder) {
  EXPECT_EQ(joined(check_outlines(map1().outlines)), "");
}

// One break can trip several checks: reversing an outline also moves its first rows. Each case
// therefore looks only for the message it is about and tolerates others beside it.
TEST(MapRooms, OutlineChecksRefuseBrokenOutlines) {
  struct Case {
    const char* what;
    std::function<void(std::vector<world::Outline>&)> breakit;
    const char* expect;
  };
  // Returns a reference into the vector the case was handed, so the edit lands in that copy. A
  // misspelt name throws instead of leaving the outlines unbroken.
  auto by = [](std::vector<world::Outline>& all, const char* name) -> world::Outline& {
    for (auto& o : all)
      if (o.name == name) return o;
    throw std::runtime_error("no outline");
  };
  // The wrong values are chosen to get past the other checks. Row 3 moves to (600, 320) and row 55
  // to (2360, 880), all multiples of 40, so the grid check stays quiet about them and the row's
  // own check has to speak. Moving a vertex of shadow0 to x = 2440 puts it on the right bound of
  // shadow1. The reversal starts after row 0, which keeps the first vertex and flips only the
  // direction.
  const Case cases[] = {
      {"a vertex off the grid", [&](auto& o) { by(o, "shadow2").points[20].x += 3; }, "off the 40 px grid"},
      {"clockwise", [&](auto& o) { auto& p = by(o, "shadow0").points; std::reverse(p.begin() + 1, p.end()); },
       "counter-clockwise"},
      {"a vertex too many", [&](auto& o) { by(o, "shadow3").points.push_back({1364, 1136}); }, "25 vertices"},
      {"a telling row moved", [&](auto& o) { by(o, "shadow1").points[3] = {600, 320}; }, "row 3"},
      {"the exception moved", [&](auto& o) { by(o, "shadow1").points[55] = {2360, 880}; }, "row 55"},
      {"a slanted edge on the grid", [&](auto& o) { by(o, "shadow2").points[19] = {1240, 1160}; }, "45 degrees"},
      {"a block touching the boundary", [&](auto& o) { by(o, "shadow0").points[16].x = 2440; }, "touches shadow1"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, or one break would still be there in the next.
    std::vector<world::Outline> o = map1().outlines;
    c.breakit(o);
    EXPECT_NE(joined(check_outlines(o)).find(c.expect), std::string::npos) << c.what << ":\n" << joined(check_outlines(o));
  }
}

// 2. Sight ---------------------------------------------------------------------------

TEST(MapRooms, SegmentsMeetAPieceExactlyWhenTheyCrossAnOutline) {
  // The seed is fixed so that a failing segment comes up again on the next run.
  EXPECT_EQ(joined(check_sight(map1(), 20261226, 10000)), "");
}

TEST(MapRooms, SightCheckRefusesAMissingPiece) {
  // The pieces of the cargo pod in the south junction are gone.
  auto m = load_edited("rm_map1", {}, [](world::CompiledRoom& c) {
    // Only the compiled pieces go; the outlines stay. Segments through the pod then still cross
    // shadow3 but hit nothing, which is the disagreement the check looks for.
    std::erase_if(c.pieces, [](const world::Piece& p) { return p.outline == "shadow3"; });
  });
  EXPECT_NE(joined(check_sight(*m, 7, 3000)).find("meets no piece"), std::string::npos);
}

// 3. Spawn points ----------------------------------------------------------------------

TEST(MapRooms, SpawnPointsAreOpenFloorAndMarked) { EXPECT_EQ(joined(check_spawns(map1())), ""); }

TEST(MapRooms, SpawnCheckRefusesAMissingMarkerAndACoveredPoint) {
  // The expected positions are a table in the validator, not read from the room, so removing a
  // marker leaves point 6 expected and unmarked.
  auto unmarked = edited("place 110016 Spawn 1800 920\n", "");
  EXPECT_NE(joined(check_spawns(*unmarked)).find("spawn point 6 (1800, 920) has no Spawn marker"), std::string::npos);
  // Point 7 is (1760, 1400), the middle of a 40 by 40 wall with its corner at (1740, 1380). The
  // marker is still there, so only the floor test can object.
  auto covered = edited("wall 1400 1440 160 16\n", "wall 1400 1440 160 16\nwall 1740 1380 40 40\n");
  EXPECT_NE(joined(check_spawns(*covered)).find("spawn point 7 (1760, 1400) is not open floor"), std::string::npos);
}

// 4. Reach and doors -----------------------------------------------------------------------

TEST(MapRooms, EverythingIsReachableAndDoorsCloseTheirMouths) { EXPECT_EQ(joined(check_reach(map1())), ""); }

TEST(MapRooms, ReachCheckRefusesAWalledOffRoomAndAMisplacedDoor) {
  // A partition across the reactor's mouth.
  auto walled = edited("wall 1400 1440 160 16\n", "wall 1400 1440 160 16\nwall 480 760 40 80\n");
  const std::string w = joined(check_reach(*walled));
  // Spawn point 0 at (360, 800) and the console at (320, 700) both lie behind the partition, so
  // the flood from the player's start gets to neither.
  EXPECT_NE(w.find("spawn point 0 cannot be reached"), std::string::npos) << w;
  EXPECT_NE(w.find("Console 110309 cannot be reached"), std::string::npos) << w;
  // An upright door in a north-south passage.
  auto turned = edited("place 110106 Doors2 960 1300", "place 110106 Doors 960 1300");
  // As Doors, the check wants free floor at (912, 1300) and (1008, 1300), left and right of the
  // door, where this passage has its walls.
  EXPECT_NE(joined(check_reach(*turned)).find("Doors 110106 does not lie across an east-west passage"), std::string::npos);
  // A door set beside its mouth leaves a way past it.
  auto beside = edited("place 110102 Doors 760 760", "place 110102 Doors 760 748");
  // The door moves 12 px up, from 760 to 748. Only the door's name is expected, since more than
  // one of the door messages would be a fair refusal.
  EXPECT_NE(joined(check_reach(*beside)).find("Doors 110102"), std::string::npos);
}

// 5. Partners ---------------------------------------------------------------------------------

TEST(MapRooms, ConsolesAndVentsPairMutuallyWithoutTies) { EXPECT_EQ(joined(check_partners(map1())), ""); }

TEST(MapRooms, PartnerCheckRefusesTiesLoneVentsAndBlockedVents) {
  // A third console as far from one of a pair as its partner is: (320, 700)
  // has (600, 520) and now (600, 880) at the same distance.
  auto tie = edited("place 110310 Console 600 520\n", "place 110310 Console 600 520\nplace 110311 Console2 600 880\n");
  // Both candidates are 280 px across and 180 px up or down from (320, 700), about 332.9 px away,
  // so the nearest and second nearest distances are equal and the strict comparison fails.
  EXPECT_NE(joined(check_partners(*tie)).find("strictly nearer"), std::string::npos);
  // One vent of a pair gone: its partner now pairs with a stranger.
  auto lone = edited("place 110206 Vent 2380 1270\n", "");
  EXPECT_NE(joined(check_partners(*lone)).find("not mutual"), std::string::npos);
  // A partition in the walk into a vent.
  auto blocked = edited("wall 1400 1440 160 16\n", "wall 1400 1440 160 16\nwall 330 1000 60 8\n");
  // The new wall is only 8 px thick, which the check can still notice because it follows each walk
  // pixel by pixel.
  EXPECT_NE(joined(check_partners(*blocked)).find("the walk into vent 110201"), std::string::npos);
}

// The pairs keep a wall between them: a task, or a hop, saves a walk.
TEST(MapRooms, PartnersAreALongWalkApart) {
  // A pair with no walk at all gets the ratio 1e9 and passes here; objects that cannot be reached
  // are the business of check_reach.
  EXPECT_EQ(joined(check_partner_walks(map1(), 1.5)), "");
  for (const auto& [pair, ratio] : partner_walks(map1())) {
    // rfind with position 0 is a "starts with" test; the names look like "vent 110201-110202".
    // Vents are held to 2, consoles only to the 1.5 above.
    if (pair.rfind("vent", 0) == 0) {
      EXPECT_GE(ratio, 2) << pair;
    }
  }
}

TEST(MapRooms, WalkCheckRefusesAPairInOneRoom) {
  auto m = edited("place 110302 Console 1300 1400", "place 110302 Console 1100 1360");
  // The pair name puts the lower id first. It appears only while 110302 is still the console
  // nearest to 110301, so the new place has to keep them partners.
  EXPECT_NE(joined(check_partner_walks(*m, 1.5)).find("console 110301-110302 is only"), std::string::npos);
}

// 6. Approach --------------------------------------------------------------------------------

TEST(MapRooms, EveryUsableObjectCanBeUsedFromOpenFloor) { EXPECT_EQ(joined(check_approach(map1())), ""); }

TEST(MapRooms, ApproachCheckRefusesAnObjectInAWall) {
  // At x = 220 the console is west of 240, the left bound of shadow1, so its own point and the
  // approach to it fail separately.
  auto m = edited("place 110309 Console 320 700", "place 110309 Console 220 700");
  const std::string p = joined(check_approach(*m));
  EXPECT_NE(p.find("Console 110309 stands on a wall piece"), std::string::npos) << p;
  EXPECT_NE(p.find("Console 110309 has no open floor"), std::string::npos) << p;
  // A plant is not a usable object, so it is judged by the outlines alone: (720, 660) is inside
  // shadow2, whose rows 2 to 4 run (680, 600), (680, 720), (800, 720).
  auto plant = edited("place 110413 Plant 975 730", "place 110413 Plant 720 660");
  EXPECT_NE(joined(check_approach(*plant)).find("Plant 110413 stands in a wall"), std::string::npos);
}

// 7. Singletons, order, ids -------------------------------------------------------------------

TEST(MapRooms, SingleObjectsComeOnceAndInOrder) { EXPECT_EQ(joined(check_singletons(map1())), ""); }

TEST(MapRooms, SingletonCheckRefusesADoubleAndAWrongOrder) {
  // The second Perk4 gets an id of its own, so the count is what fails and not the check for
  // repeated ids.
  auto twice = edited("place 110505 Perk4 0 0\n", "place 110505 Perk4 0 0\nplace 110507 Perk4 0 0\n");
  EXPECT_NE(joined(check_singletons(*twice)).find("Perk4 is placed 2 times"), std::string::npos);
  // Player is taken out and put back after Controller, so it is still placed once and only the
  // order is wrong.
  auto late = load_edited("rm_map1", [](std::string& t) {
    replace_once(t, "place 110501 Player 1680 940\n", "");
    replace_once(t, "place 110506 Controller 0 0\n", "place 110506 Controller 0 0\nplace 110501 Player 1680 940\n");
  });
  const std::string p = joined(check_singletons(*late));
  EXPECT_NE(p.find("Player comes after a perk"), std::string::npos) << p;
}

// 8. Cameras -------------------------------------------------------------------------------------

TEST(MapRooms, CameraViewsAreInsideHiddenAndMostlyFloor) { EXPECT_EQ(joined(check_cameras(map1())), ""); }

TEST(MapRooms, CameraCheckRefusesAShownViewAndAViewOfWalls) {
  auto shown = edited("view 3 360 640 569 320", "view 3 360 640 569 320 visible");
  EXPECT_NE(joined(check_cameras(*shown)).find("camera view 3 is shown at start"), std::string::npos);
  // From (2200, 1300) the view can hold floor only up to 2440 and 1480, the bounds of shadow1: at
  // most 240 by 180 of its 569 by 320 px, about 24%.
  auto walls = edited("view 2 1160 1040 569 320", "view 2 2200 1300 569 320");
  const std::string p = joined(check_cameras(*walls));
  EXPECT_NE(p.find("camera view 2 leaves the room"), std::string::npos) << p;
  EXPECT_NE(p.find("camera view 2 shows more wall than floor"), std::string::npos) << p;
}

// 9. The lobby -----------------------------------------------------------------------------------

TEST(MapRooms, TheLobbyKeepsItsRulesAndIsClosed) {
  auto lobby = load_built("rm_lobby");
  EXPECT_EQ(joined(check_lobby(*lobby)), "");
  // Counts live instances, where check_lobby looks at placements, so one created while the room
  // starts would show up here.
  EXPECT_EQ(lobby->rt.count(k::Shadows), 0);
}

TEST(MapRooms, LobbyCheckRefusesAVentAnOpenWallAndALooseTerminal) {
  auto vent = load_edited("rm_lobby", [](std::string& t) { t += "place 120010 Vent 200 200\n"; });
  EXPECT_NE(joined(check_lobby(*vent)).find("the lobby places Vent"), std::string::npos);
  auto open = load_edited("rm_lobby", {}, [](world::CompiledRoom& c) {
    // Without edge 1 of the deck the flood from the player can run out to the room's border, which
    // is how the check notices an open wall.
    std::erase_if(c.pieces, [](const world::Piece& p) { return p.outline == "deck" && p.edge == 1; });
  });
  EXPECT_NE(joined(check_lobby(*open)).find("do not close it"), std::string::npos);
  // Moves the terminal 54 px down; the check looks for a wall no more than 8 px from its box.
  auto loose = load_edited("rm_lobby", [](std::string& t) { replace_once(t, "Customise 380 146", "Customise 380 200"); });
  EXPECT_NE(joined(check_lobby(*loose)).find("Customise does not stand against a wall"), std::string::npos);
}

TEST(MapRooms, TheEndScreenRoomHoldsOnlyItsScreen) {
  auto end = load_built("rm_end");
  EXPECT_EQ(end->rt.count(k::EndScreen), 1);
  // One instance of every kind together, and the line above has found an EndScreen, so nothing
  // else is in the room.
  EXPECT_EQ(end->rt.count(eng::all_kinds), 1);
  ASSERT_FALSE(end->room.backgrounds.empty());
  EXPECT_TRUE(end->room.backgrounds[0].tile_h);  // the starfield behind the result
}

// 10. Art ------------------------------------------------------------------------------------------

eng::Image built_picture(const std::string& name) {
  auto img = eng::load_png(built_assets() + "/backgrounds/" + name + ".png");
  if (!img) throw std::runtime_error("no picture " + name);
  return *img;
}

TEST(MapRooms, HullAndFloorFollowTheOutlines) {
  // The number pairs are the room positions of the pictures' top left corners. The next test
  // expects the same numbers from the room's backgrounds, so a moved picture has to change in both
  // places.
  EXPECT_EQ(joined(check_art(map1().outlines, built_picture("bg_map1"), 62, 200, built_picture("bg_map1_floor"), 240, 240)), "");
  auto lobby = load_built("rm_lobby");
  EXPECT_EQ(joined(check_art(lobby->outlines, built_picture("bg_lobby"), 80, 80, built_picture("bg_lobby_floor"), 120, 120)), "");
}

// The space behind, then the floor, then the hull, which the room covers;
// view 0 follows the own player.
TEST(MapRooms, TheMapShowsSpaceFloorAndHullAndFollowsThePlayer) {
  const eng::RoomData& r = map1().room;
  const eng::Image hull = built_picture("bg_map1");
  // Fatal on purpose: the lines below index the three backgrounds.
  ASSERT_EQ(r.backgrounds.size(), 3u);
  EXPECT_TRUE(r.backgrounds[0].tile_h && r.backgrounds[0].tile_v);
  EXPECT_EQ(r.backgrounds[1].x, 240);
  EXPECT_EQ(r.backgrounds[1].y, 240);
  EXPECT_FALSE(r.backgrounds[1].tile_h);
  EXPECT_EQ(r.backgrounds[2].x, 62);
  EXPECT_EQ(r.backgrounds[2].y, 200);
  EXPECT_GE(r.width, 62 + hull.width);
  EXPECT_GE(r.height, 200 + hull.height);
  EXPECT_TRUE(r.views[0].visible);
  EXPECT_EQ(r.view_follow[0], "Player");
  // Once the room runs, the view follows an instance id instead of the kind's name, so this shows
  // that the name was resolved to the placed player.
  EXPECT_EQ(map1().rt.view(0).follow, map1().rt.first(k::Player)->id);
}

TEST(MapRooms, ArtCheckRefusesSoftEdgesAndAWallLeftClear) {
  eng::Image hull = built_picture("bg_map1"), floor = built_picture("bg_map1_floor");
  eng::Image soft = hull;
  soft.set(10, 10, eng::make_pixel(0x808080, 128));
  EXPECT_NE(joined(check_art(map1().outlines, soft, 62, 200, floor, 240, 240)).find("neither clear nor opaque"), std::string::npos);
  // The hull cleared along the reactor's west wall, as if drawn from another outline.
  eng::Image gap = hull;
  // The strip is x 236 to 239, just outside the wall line at 240. The check samples 2 px off each
  // edge, at 238, so the strip has to include that column. Room coordinates become picture
  // coordinates by subtracting the hull's position: x 236 is column 174. The pixel value 0 is
  // clear and carries no colour, so the alpha tests stay quiet.
  for (int y = 700; y < 960; ++y)
    for (int x = 236; x < 240; ++x) gap.set(x - 62, y - 200, 0);
  EXPECT_NE(joined(check_art(map1().outlines, gap, 62, 200, floor, 240, 240)).find("clear over wall"), std::string::npos);
}

}  // namespace
}  // namespace maptest
