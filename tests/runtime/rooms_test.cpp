// Room files: the checked-in test rooms load and run, and malformed files
// are refused with a message that names the file and the problem.
#include <gmock/gmock.h>

#include "tests/runtime/fixture.h"

namespace eng::testing {
namespace {

using ::testing::HasSubstr;

// Loads room descriptions from JSON, runs the checked-in ones and checks that broken ones are
// refused with a useful message. The fixture registers the kinds first, because the parser
// resolves kind names against the runtime it is given. Valid rooms then go through add_room and
// start, where the controller's create event moves the game on to the second room. The other tests
// stop at the parsed RoomData or at the RoomError.
enum Kinds { controller_kind = 80, wall_kind = 81, player_kind = 82 };

// The path starts from the AIRLOCK_SOURCE_DIR macro, not from the working directory.
std::string room_path(const std::string& name) {
  return std::string(AIRLOCK_SOURCE_DIR) + "/assets/rooms/" + name + ".json";
}

struct RoomFileTest : RuntimeTest {
  int controller_creates = 0;
  void SetUp() override {
    ObjectKind& c = rt.define_kind(controller_kind, "Controller");
    // Persistence carries the controller into the next room. Without it the copy placed there
    // would run its create event and ask for yet another room.
    c.persistent = true;
    c.on(EventType::create, [this](Runtime& r, Instance&) {
      ++controller_creates;
      r.goto_next();  // the start room hands over at once
    });
    ObjectKind& w = rt.define_kind(wall_kind, "Wall");
    w.sprite = box32_sprite;
    w.indexed = true;
    rt.define_kind(player_kind, "Player").sprite = box16_sprite;
  }
};

TEST_F(RoomFileTest, TheTestRoomsLoadAndRunInOrder) {
  // The order of the add_room calls is the order goto_next follows.
  rt.add_room(load_room_file(room_path("rm_test_start"), rt));
  rt.add_room(load_room_file(room_path("rm_test_corridor"), rt));
  rt.start();
  // goto_next only asks for the change: the start room is still current after start, and the
  // switch happens during the next frame.
  EXPECT_EQ(rt.room_name(), "rm_test_start");
  rt.step_frame();
  ASSERT_EQ(rt.room_name(), "rm_test_corridor");
  EXPECT_EQ(controller_creates, 1);  // placed again there, but it persisted
  EXPECT_EQ(rt.count(controller_kind), 1);
  EXPECT_EQ(rt.room_width(), 1280);
  EXPECT_EQ(rt.count(wall_kind), 3);
  EXPECT_EQ(rt.find(100012)->var("label"), Value("pillar"));

  Instance& player = *rt.find(100020);
  EXPECT_TRUE(rt.views_enabled);
  // A room file can name a kind to follow, while the live view holds an instance id.
  EXPECT_EQ(rt.view(0).follow, player.id);
  // The long walls (scaled 40 times) bound the corridor from 96 to 320.
  EXPECT_TRUE(rt.place_meeting(player, 1000, 120, wall_kind));
  EXPECT_FALSE(rt.place_meeting(player, 1000, 200, wall_kind));
  EXPECT_TRUE(rt.place_meeting(player, 610, 150, wall_kind));  // the pillar

  player.x = 1200;
  rt.step_frame();
  // With the player near the right end, the 568 wide view stops at the room's edge, at 712.
  EXPECT_EQ(rt.view(0).x, 1280 - 568);
  EXPECT_EQ(rt.backgrounds().at(0).x, -2);
}

// The message is a fragment to be found in the error text, not the whole text.
struct BadRoom {
  const char* json;
  const char* message;
};

TEST_F(RoomFileTest, MalformedFilesAreRefusedWithTheReason) {
  // Each entry breaks a single rule and is otherwise acceptable, so the message has to come from
  // the check it names. "Wall" and "Player" count as known only because the fixture registered
  // them.
  const BadRoom cases[] = {
      {"{", "not valid JSON"},
      {"[]", "expected an object"},
      {R"({"width": 10})", "missing \"name\""},
      {R"({"name": "r", "widht": 10})", "unknown field \"widht\""},
      {R"({"name": "r", "width": 0})", "\"width\" must be a whole number"},
      {R"({"name": "r", "speed": 2.5})", "\"speed\" must be a whole number"},
      {R"({"name": "r", "views_enabled": 1})", "must be true or false"},
      {R"({"name": "r", "instances": [{"id": 5, "kind": "Nope"}]})", "unknown object kind"},
      {R"({"name": "r", "instances": [{"kind": "Wall"}]})", "missing \"id\""},
      {R"({"name": "r", "instances": [{"id": 1000000, "kind": "Wall"}]})", "\"id\" must be a whole number from 1"},
      {R"({"name": "r", "instances": [{"id": 5, "kind": "Wall"}, {"id": 5, "kind": "Player"}]})", "used twice"},
      {R"({"name": "r", "instances": [{"id": 5, "kind": "Wall", "values": {"a": [1]}}]})", "creation value"},
      {R"({"name": "r", "instances": {"id": 5}})", "\"instances\" must be a list"},
      {R"({"name": "r", "views": [{"index": 8}]})", "\"index\" must be a whole number from 0 to 7"},
      {R"({"name": "r", "views": [{"index": 1}, {"index": 1}]})", "given twice"},
      {R"({"name": "r", "views": [{"port": [0, 0, 10]}]})", "\"port\" must be [x, y, width, height]"},
      {R"({"name": "r", "views": [{"follow": "Ghost"}]})", "unknown object kind to follow"},
      {R"({"name": "r", "backgrounds": [{"speed": [1]}]})", "two numbers"},
      {R"({"name": "r", "backgrounds": [{"image": "bg_nowhere"}]})", "unknown background \"bg_nowhere\""},
      {R"({"name": "r", "backgrounds": [{"image": true}]})", "\"image\" must be a number"},
      {R"({"name": "r", "views": [{"border": [1e300, 0]}]})", "\"border\" must be two numbers from 0"},
  };
  for (const BadRoom& c : cases) {
    try {
      parse_room(c.json, rt, "bad.json");
      // Reached only when no exception came. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const RoomError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.json;
      // The third argument of parse_room is the file name that errors must mention.
      EXPECT_THAT(e.what(), HasSubstr("bad.json")) << c.json;
    }
  }
  // An absent file raises the same RoomError as a malformed one, so a caller needs one handler.
  EXPECT_THROW(load_room_file(room_path("no_such_room"), rt), RoomError);
}

TEST_F(RoomFileTest, KindsMayBeNamedByNumberAndValuesKeepTheirType) {
  const RoomData rd = parse_room(
      R"({"name": "r", "instances": [{"id": 9, "kind": 81, "x": 1.5, "values": {"on": true, "t": "x", "n": 2}}]})",
      rt);
  ASSERT_EQ(rd.placements.size(), 1u);
  const Placement& p = rd.placements[0];
  EXPECT_EQ(p.kind, wall_kind);
  EXPECT_EQ(p.x, 1.5);
  ASSERT_EQ(p.values.size(), 3u);
  // Values come out sorted by key, not in file order: on, t, n in the text become n, on, t here.
  EXPECT_EQ(p.values[0], (std::pair<std::string, Value>{"n", Value(2)}));
  // JSON true is stored as the number 1.
  EXPECT_EQ(p.values[1].second, Value(1));
  EXPECT_EQ(p.values[2].second, Value("x"));
}

TEST_F(RoomFileTest, BackgroundsMayBeNamedOrNumbered) {
  // Names have to be registered before parsing, which turns "bg_map1" into 3 straight away and
  // refuses a name it does not know.
  rt.add_background_name("bg_space", 1);
  rt.add_background_name("bg_map1", 3);
  const RoomData rd = parse_room(
      R"({"name": "r", "backgrounds": [{"image": "bg_map1", "speed": [-2, 0]}, {"image": 1, "tile_v": false}]})", rt);
  ASSERT_EQ(rd.backgrounds.size(), 2u);
  EXPECT_EQ(rd.backgrounds[0].image, 3);
  EXPECT_EQ(rd.backgrounds[0].hspeed, -2);
  EXPECT_EQ(rd.backgrounds[1].image, 1);
  EXPECT_FALSE(rd.backgrounds[1].tile_v);
  EXPECT_EQ(rt.background_number("bg_space"), 1);
  // A direct lookup of an unknown name answers -1 and does not throw.
  EXPECT_EQ(rt.background_number("spr_space"), -1);
}

}  // namespace
}  // namespace eng::testing
