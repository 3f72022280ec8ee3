// The kinds table: fixed numbers, parents, and the rooms loaded by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "round/round.h"

namespace {

namespace k = world::kinds;

TEST(RoundKinds, NumbersAreFixedAndPlayerKindsKeepTheCores) {
  // The network client creates instances by these numbers.
  const std::pair<const char*, int> fixed[] = {
      {"Player", 2}, {"OtherPlayer", 3}, {"DeadPlayer", 4}, {"ObjectsParent", 100}, {"Doors", 101}, {"Doors2", 102},
      {"Vent", 103}, {"Console", 104}, {"Console4", 107}, {"SecurityCameras", 108}, {"Customise", 109},
      {"EnvironmentParent", 110}, {"Spawn", 120}, {"Wall", 122}, {"Light", 125}, {"LightCorner", 126},
      {"Controller", 130}, {"Shadows", 131}, {"Perk1", 132}, {"Perk4", 135}, {"DummyPlayer", 138}, {"Fade", 139},
      {"Surface", 140}, {"Knifethrow", 141}, {"BloodSplatter", 142}};
  eng::Runtime rt;
  world::define_round_kinds(rt);
  for (auto [name, number] : fixed) EXPECT_EQ(rt.kind_by_name(name), number) << name;
}

TEST(RoundKinds, FamiliesAndDepthRules) {
  eng::Runtime rt;
  world::define_round_kinds(rt);
  EXPECT_TRUE(rt.is_a(k::Doors2, k::Doors));  // the clear line, the reset and the shadow pass cover it
  EXPECT_TRUE(rt.is_a(k::LightCorner, k::LightParent));
  EXPECT_FALSE(rt.is_a(k::LightCorner, k::Light));  // the slide rule tells corners from straight pieces
  EXPECT_TRUE(rt.is_a(k::Storage, k::EnvironmentParent));
  EXPECT_TRUE(rt.kind(k::Light)->indexed || rt.kind(k::LightParent)->indexed);
  EXPECT_TRUE(rt.kind(k::Fade)->persistent);
  // Kinds that draw (HUD, overlays, perk icons) must be visible to get
  // their draw events; wall pieces under the hull and Shadows draw nothing.
  for (int drawer : {k::Controller, k::Surface, k::Fade, k::Perk1, k::Perk3, k::EndScreen, k::LobbyScreen})
    EXPECT_TRUE(rt.kind(drawer)->visible) << drawer;
  for (int hidden : {k::Light, k::LightCorner, k::Shadows}) EXPECT_FALSE(rt.kind(hidden)->visible) << hidden;
  struct Case {
    int kind;
    double y, depth;
  };
  const Case cases[] = {{k::Doors, 300, -240}, {k::Doors2, 300, -300}, {k::Console3, 100, -40}, {k::Customise, 50, -60},
                        {k::Spawn, 100, -80},  {k::Table, 70, -70},     {k::Vent, 500, 900}};
  for (const Case& c : cases) EXPECT_EQ(rt.create(c.kind, 10, c.y).depth, c.depth) << c.kind;
}

TEST(RoundRooms, AMissingOrDamagedRoomIsNamed) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("airlock_rooms_" + std::to_string(::getpid()));
  fs::create_directories(dir / "rooms");
  eng::Runtime rt;
  world::define_round_kinds(rt);
  auto missing = world::add_round_rooms(rt, dir.string());
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("rm_lobby.json: missing"), std::string::npos) << *missing;
  std::ofstream(dir / "rooms" / "rm_lobby.json") << "{\"name\": \"rm_lobby\"}";
  std::ofstream(dir / "rooms" / "rm_map1.json") << "{\"name\": \"rm_map1\", \"instances\": [{\"id\": 1, \"kind\": \"Nope\"}]}";
  auto damaged = world::add_round_rooms(rt, dir.string());
  ASSERT_TRUE(damaged);
  EXPECT_NE(damaged->find("rm_map1.json"), std::string::npos) << *damaged;
  EXPECT_EQ(rt.room_count(), 0);  // nothing added on a failure
  fs::remove_all(dir);
}

}  // namespace
