// The player kinds: creation, publishing, the hat bob, name colours, and
// what a remote player takes from the values its peer mirrors.
#include <cmath>
#include <limits>

#include "tests/round/round_fixture.h"

namespace world::testing {
namespace {

using PlayerKinds = RoundTest;

// Calls hat_bob directly, with no frame stepped in between, so each recorded lift is the result of
// exactly one call. The first entry is the lift a fresh player starts with.
TEST_F(PlayerKinds, TheHatLiftOfAWalkingPlayer) {
  start(rm_map1);
  eng::Instance& p = *player();
  p.anim_speed = 0.3;
  std::vector<double> lift = {player_fields(p).hat_yy};
  for (int i = 0; i < 9; ++i) {
    hat_bob(rt, p);
    lift.push_back(player_fields(p).hat_yy);
  }
  // One walking cycle takes eight calls: up by 4 twice, one call held at 8, down by 2 four times,
  // one call held at 0. The last entry, 4, is the first rise of the next cycle.
  EXPECT_EQ(lift, (std::vector<double>{0, 4, 8, 8, 6, 4, 2, 0, 0, 4}));
  // The bob stands at 4 on its way up, where another walking call would give 8. Reading 0
  // therefore shows that stopping drops the hat at once instead of finishing the cycle.
  p.anim_speed = 0;
  hat_bob(rt, p);
  EXPECT_EQ(player_fields(p).hat_yy, 0);
}

// In the vent sprite the lift grows by 2 a call and stops at 8: the fourth call reaches it and the
// last two leave it there, without the fall of the walking cycle.
TEST_F(PlayerKinds, TheHatRisesOutOfAVentAndStays) {
  start(rm_map1);
  eng::Instance& p = *player();
  p.sprite = spr::red_vent;
  p.anim_speed = 1;
  std::vector<double> lift;
  for (int i = 0; i < 6; ++i) {
    hat_bob(rt, p);
    lift.push_back(player_fields(p).hat_yy);
  }
  EXPECT_EQ(lift, (std::vector<double>{2, 4, 6, 8, 8, 8}));
  EXPECT_EQ(player_fields(p).hat_y, 1);
}

// Red needs three things together: being online, a peer on team 1, and a viewer who is either on
// team 1 or dead. The rows break these conditions in turn, and each break gives white.
TEST_F(PlayerKinds, NameColours) {
  struct Row {
    bool online;
    int peer, own;
    bool alive;
    uint32_t colour;
  };
  // Red sits in the lowest byte of a colour, so plain 255 is full red.
  const uint32_t red = 255, white = 0xFFFFFF;
  const Row rows[] = {
      {true, 1, 1, true, red},      // fellow imposters know each other
      {true, 1, -1, true, white},   // crew see no roles
      {true, 1, -1, false, red},    // a dead spectator sees the imposters
      {true, -1, 1, true, white},   // crew in white for an imposter
      {true, -1, -1, false, white},
      {true, 0, 1, true, white},
      {false, 1, 1, true, white},   // offline every name is white
  };
  for (const Row& r : rows)
    EXPECT_EQ(name_colour(r.online, r.peer, r.own, r.alive), r.colour)
        << r.online << " " << r.peer << " " << r.own << " " << r.alive;
}

// The prefix is cut only at the very start of a name, which is why MyGuest_ comes back whole.
TEST_F(PlayerKinds, GuestPrefixIsStripped) {
  EXPECT_EQ(shown_name("Guest_4711"), "4711");
  EXPECT_EQ(shown_name("Anna"), "Anna");
  EXPECT_EQ(shown_name("MyGuest_"), "MyGuest_");
  EXPECT_EQ(shown_name("Guest_"), "");
}

// A peer's number is never taken as it comes. A team other than 1 or -1 reads as 0, fractions and
// NaN included; a rank is clamped, so 9 gives 4 and -2 gives 0; a number that is no hat gives -1,
// the value for no hat.
TEST_F(PlayerKinds, PeerValuesAreCheckedAsTheyAreRead) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* var;
    double value;
    int read;
  };
  const Row rows[] = {
      {"global.team", 1, 1},   {"global.team", -1, -1}, {"global.team", 0, 0},    {"global.team", 5, 0},
      {"global.team", 0.5, 0}, {"global.team", nan, 0}, {"global.rank", 3, 3},    {"global.rank", 9, 4},
      {"global.rank", -2, 0},  {"global.rank", nan, 0}, {"global.hat", 103, 103}, {"global.hat", 116, 116},
      {"global.hat", -1, -1},  {"global.hat", 0, -1},   {"global.hat", 200, -1},  {"global.hat", 6, -1},
  };
  for (const Row& r : rows) {
    // The key pairs peer 7 with the variable's name, so each row replaces the value an earlier row
    // left under the same name.
    client->values[{7, r.var}] = r.value;
    // As a std::string the name is compared by its text; comparing the char pointers would compare
    // addresses.
    std::string v = r.var;
    int got = v == "global.team" ? peer_team(*client, 7) : v == "global.rank" ? peer_rank(*client, 7)
                                                                              : peer_hat(*s, *client, 7);
    EXPECT_EQ(got, r.read) << r.var << " " << r.value;
  }
}

// The values are in the state before the room starts, so the first frame could already send them.
// That nothing is sent then is due to online alone, and the very next frame after the switch
// publishes all three.
TEST_F(PlayerKinds, ThePlayerPublishesItsTeamHatAndRankOnlyOnline) {
  s->team = 1;
  s->hat = 105;
  s->rank = 2;
  start(rm_map1);
  rt.step_frame();
  EXPECT_TRUE(client->own.empty());
  s->online = 1;
  rt.step_frame();
  EXPECT_EQ(client->own["global.team"], eng::Value(1));
  EXPECT_EQ(client->own["global.hat"], eng::Value(105));
  EXPECT_EQ(client->own["global.rank"], eng::Value(2));
}

// The state holds the colour as a head sprite, 44 for green, while the player wears the walking
// sprite, 3. The numbers have no common offset (red is 43 and 6), so in the fixture only the names
// spr_green_head and spr_green_walk link them.
TEST_F(PlayerKinds, ThePlayerIsMadeInItsColourOnlineAndAsAZombieWhenInfected) {
  s->online = 1;
  s->colour = spr::green_head;
  // The fractions tell apart which values are rounded: the start position keeps 100.4, while x and
  // y become 100 and 201 after a frame.
  start(rm_map1, true, 100.4, 200.6);
  eng::Instance& p = *player();
  EXPECT_EQ(p.sprite, spr::green_walk);
  EXPECT_EQ(p.anim_speed, 0);
  EXPECT_EQ(player_fields(p).start_xpos, 100.4);
  EXPECT_EQ(p.var("name"), eng::Value(""));
  rt.step_frame();
  EXPECT_EQ(p.x, 100);  // whole pixels at end step
  EXPECT_EQ(p.y, 201);
  // The depth still carries the fraction, so it was taken from y before the end step rounded it to
  // 201.
  EXPECT_EQ(p.depth, -200.6);

  s->online = 0;
  EXPECT_EQ(rt.create(kinds::Player, 0, 0).sprite, spr::red_walk);  // offline: the kind's own look

  s->mode = game::mode_infected;
  s->team = game::team_imposter;
  eng::Instance& z = rt.create(kinds::Player, 0, 0);
  EXPECT_EQ(z.sprite, spr::zombie_walk);
  // Putting the ordinary look back by hand shows that the zombie sprite is not only chosen at
  // creation: it has to return by itself within the 61 frames below.
  z.sprite = spr::red_walk;
  for (int i = 0; i < 61; ++i) rt.step_frame();
  EXPECT_EQ(z.sprite, spr::zombie_walk);
}

// All of them stand at 500, 500, where start also puts the own player, so a usable mask on one of
// them would be hit.
TEST_F(PlayerKinds, RemoteAndDummyPlayersCollideWithNothing) {
  start(rm_map1);
  eng::Instance& other = rt.create(kinds::OtherPlayer, 500, 500);
  eng::Instance& dummy = rt.create(kinds::DummyPlayer, 500, 500);
  eng::Instance& body = rt.create(kinds::DeadPlayer, 500, 500);
  EXPECT_FALSE(rt.place_meeting(*player(), player()->x, player()->y, eng::all_kinds));
  EXPECT_EQ(other.mask, spr::nomask);
  EXPECT_EQ(dummy.mask, spr::nomask);
  // The fixture's body sprite already has an empty mask, so the collision test above would pass
  // without this setting. Only this line checks it for a body.
  EXPECT_EQ(body.mask, spr::nomask);
}

// The mirrored speed serves only as a sign of walking or standing: 1 is replaced by the local 0.3,
// and 0 puts the walking sprite back to frame 0.
TEST_F(PlayerKinds, ARemotePlayersAnimationFollowsItsMirroredSpeed) {
  start(rm_map1);
  eng::Instance& o = rt.create(kinds::OtherPlayer, 500, 500);
  o.anim_speed = 1;  // as mirrored
  rt.step_frame();
  EXPECT_EQ(o.anim_speed, 0.3);
  EXPECT_GE(o.frame, 1);
  o.anim_speed = 0;
  o.frame = 3;
  rt.step_frame();
  EXPECT_EQ(o.frame, 0);
  o.sprite = spr::red_vent;
  rt.step_frame();
  // The speed is still 0 here, yet the vent sprite rests on frame 5, the middle one of its eleven
  // frames, and not on frame 0.
  EXPECT_EQ(o.frame, 5);
}

// The frame stepped with green_walk comes first because it lets the player take that sprite as its
// last good one. The bad values include real sprites of other things as well as numbers the
// fixture does not define.
TEST_F(PlayerKinds, AMirroredSpriteThatIsNoPlayersKeepsTheLastGoodOne) {
  start(rm_map1);
  eng::Instance& o = rt.create(kinds::OtherPlayer, 500, 500);
  o.sprite = spr::green_walk;
  rt.step_frame();
  for (int bad : {spr::wall, spr::red_dead, 9999, -1}) {
    o.sprite = bad;
    rt.step_frame();
    EXPECT_EQ(o.sprite, spr::green_walk) << bad;
  }
  o.sprite = spr::red_vent;
  rt.step_frame();
  EXPECT_EQ(o.sprite, spr::red_vent);
}

// One value at a time is infinite; the others are absent and read as 0, so each of the four must
// be enough to park the player. A new player for each keeps the parked state from carrying over.
TEST_F(PlayerKinds, ANonFiniteMirroredPositionOrSpeedParksThePlayer) {
  start(rm_map1);
  for (const char* v : {"x", "y", "speed", "direction"}) {
    SCOPED_TRACE(v);
    eng::Instance& o = rt.create(kinds::OtherPlayer, 500, 500);
    o.set_var("player_id", 9);
    client->values.clear();
    // Infinity is a number, so cvn_other_isreal accepts it and only a test for finite values can
    // stop it.
    client->values[{9, v}] = std::numeric_limits<double>::infinity();
    rt.step_frame();
    EXPECT_TRUE(parked(o));
    client->values.clear();
    rt.destroy(o);
  }
}

TEST_F(PlayerKinds, ABodyTakesItsSyncedColourOnlyWhenItIsABody) {
  start(rm_map1);
  // A copy as the client makes it: user event 12 reads the announced value.
  eng::Instance& body = rt.create(kinds::DeadPlayer, 300, 300);
  // The good value comes first, so each -1 after it shows that a refused value clears the sprite
  // instead of leaving the old one. The text is refused although it names a body sprite: only a
  // number counts.
  struct Case {
    eng::Value colour;
    int sprite;
  } cases[] = {{spr::red_dead, spr::red_dead}, {spr::red_walk, -1}, {"spr_red_dead", -1}, {std::nan(""), -1}};
  for (const Case& c : cases) {
    client->sync_variables = {{"colour", c.colour}};
    rt.event_user(body, 12);
    EXPECT_EQ(body.sprite, c.sprite) << c.colour.str();
  }
}

TEST_F(PlayerKinds, ABodyPlaysOnceAndInInfectedModeLastsThreeSeconds) {
  start(rm_map1);
  eng::Instance& body = rt.create(kinds::DeadPlayer, 300, 300);
  // At y 300 a standing player has depth -300. The body is one lower, and a lower depth is drawn
  // on top.
  EXPECT_EQ(body.depth, -301);  // over a standing player at once
  EXPECT_EQ(rt.create(kinds::DummyPlayer, 300, 300).depth, -300);
  for (int i = 0; i < 30; ++i) rt.step_frame();
  // The body sprite has six frames, 0 to 5. Thirty steps are enough to pass the end, so 5 means
  // that the animation stopped there and did not wrap.
  EXPECT_EQ(body.frame, 5);  // the last frame, standing
  EXPECT_EQ(body.depth, -301);
  EXPECT_TRUE(rt.exists(body.id));

  s->mode = game::mode_infected;
  eng::Instance& brief = rt.create(kinds::DeadPlayer, 300, 300);
  // The id is copied out because the reference must not be used once the body is destroyed.
  const eng::InstanceId id = brief.id;
  // Three seconds are 180 frames at 60 a second. The body must outlast 179 and be gone after one
  // more, which pins the length to the frame.
  for (int i = 0; i < 179; ++i) rt.step_frame();
  EXPECT_TRUE(rt.exists(id));
  rt.step_frame();
  EXPECT_FALSE(rt.exists(id));
}

}  // namespace
}  // namespace world::testing
