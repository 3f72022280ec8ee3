// The map objects on a small fixture room: the door cycle and its shadow
// box, the vent's way in and out, the camera console, the consoles' pair
// machine and panel timeline, the perks, and the three handlers' checks.
#include <cmath>

#include "engine/gfx/gfx.h"

#include "tests/round/round_fixture.h"

namespace world::testing {
namespace {

namespace col = game::players_col;

// Base of the test classes below. A test opens a round with practice() or online(), creates the
// map objects it needs, then drives them by direct calls, by stepped frames or by pointer and key
// input. It reads results back from the use states, the objects' field structs, the player table
// and the fake client's sent and published values.
class ObjectsTest : public RoundTest {
 protected:
  ObjectsTest() {
    // Open doors have no mask, as the game's kinds table gives them.
    rt.kind_mut(kinds::Doors)->mask = spr::nomask;
    // Both door kinds need this before a door is created: a new door is expected to start without
    // a mask and to take its own sprite as mask only while in use.
    rt.kind_mut(kinds::Doors2)->mask = spr::nomask;
  }
  // A practice round: own player at (500, 500), an imposter.
  void practice() {
    s->online = 0;
    s->team = game::team_imposter;
    offline_roster(*s);
    start(rm_map1);
    rt.view(0).follow = player()->id;
  }
  // Online: own "Ann" (id 100) and the rows given, each other row present
  // with ids from 2 in order.
  struct Row {
    const char* name;
    int team;
    int dead = 0;
  };
  // Ids are handed out in row order, skipping Ann: {Ann, Bob, Cy} gives Bob 2 and Cy 3. Ann gets a
  // table row too, so Bob is still table row 1. The room starts before any row is added, so code
  // run at room start sees an empty player table.
  void online(std::vector<Row> rows, int own_team, int mode = game::mode_random) {
    s->online = 1;
    s->mode = mode;
    s->team = own_team;
    client->self_name = "Ann";
    client->self_id = own;
    s->players = eng::Grid(col::round_width, 0);
    start(rm_map1);
    int64_t id = 1;
    for (const Row& r : rows) {
      s->players.add_row({eng::Value(r.name), 43, 0, r.team, -1, r.dead, 0, 0});
      // The own player has a row but is not one of the client's others, and takes no id from the
      // count.
      if (std::string(r.name) == "Ann") continue;
      ++id;
      client->others.push_back({id, r.name});
      // The team is set twice, in the table row above and as the peer's published value, so that
      // code reading either one gets the same answer.
      client->values[{id, "global.team"}] = r.team;
    }
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.step_frame();
  }
  // A pointer pressed and let go; the release is seen in the second frame.
  void tap(double x = 10, double y = 300) {
    // A tap always costs two stepped frames, which tests that count frames must include. The
    // default point is (10, 300).
    rt.input().pointer_down(0, x, y);
    rt.step_frame();
    rt.input().pointer_up(0, x, y);
    rt.step_frame();
  }
  double cell(const std::string& name, int c) { return s->players.num(c, s->players.find(col::name, eng::Value(name))); }
  static constexpr int64_t own = 100;
  // A pair of consoles, the first beside the player, partners of each other.
  std::pair<eng::Instance*, eng::Instance*> pair() {
    // The partner ids are written by hand in both directions, so the pair is linked without a
    // stepped frame. The first console stands 30 px right of a player at (500, 500); the second is
    // 1000 px away, out of the way.
    eng::Instance& a = rt.create(kinds::Console, 530, 500);
    eng::Instance& b = rt.create(kinds::Console2, 1500, 500);
    a.set_var("nearest_console", static_cast<double>(b.id));
    b.set_var("nearest_console", static_cast<double>(a.id));
    return {&a, &b};
  }
};

// Doors --------------------------------------------------------------------------------------

class Doors : public ObjectsTest {
 protected:
  // The frames until the door's frame reads `frame`, at most `limit`.
  int frames_until(eng::Instance&, std::function<bool()> done, int limit = 2000) {
    // The condition is tested before each step, so one that already holds gives 0. One that never
    // comes true gives `limit`, which makes the caller's check fail instead of hanging the run.
    int n = 0;
    while (!done() && n < limit) {
      rt.step_frame();
      ++n;
    }
    return n;
  }
  bool box_empty(const eng::Instance& door) {
    // Empty means that all four corners and all four projected points are zero; a single
    // coordinate other than zero makes the box count as filled.
    const lighting::DoorBox b = door_shadow_box(door);
    for (int i = 0; i < 4; ++i)
      if (b.corner[i].x || b.corner[i].y || b.projected[i].x || b.projected[i].y) return false;
    return true;
  }
};

TEST_F(Doors, AFourFrameDoorClosesInSixHoldsForThreeSixtyOneAndOpensInSix) {
  practice();
  eng::Instance& door = rt.create(kinds::Doors, 700, 500);
  EXPECT_EQ(door.mask, spr::nomask);
  use_map_object(rt, door);
  EXPECT_EQ(use_state(door), use_offline);
  // 2 x (4 - 1) frames of closing, with the door's own mask.
  EXPECT_EQ(frames_until(door, [&] { return door.frame == 3; }), 6);
  EXPECT_EQ(door.mask, door.sprite);
  int held = 0;
  while (door.frame == 3 && held < 1000) {
    rt.step_frame();
    ++held;
    if (door.frame == 3) {
      EXPECT_FALSE(box_empty(door)) << held;
    }
  }
  // The first closed frame and 360 counted ones (the frame that reached 3
  // belongs to the closing).
  EXPECT_EQ(held, 362);
  // The step that left frame 3 was the last one counted in held, so 362 is 361 closed frames plus
  // the first frame of opening. Five more make the six of the test's name.
  EXPECT_EQ(frames_until(door, [&] { return door.frame == 0; }), 5);
  EXPECT_NE(use_state(door), use_free);
  // Reaching frame 0 does not free the door yet. One more step does, and after it the mask and the
  // shadow box must be gone as well.
  rt.step_frame();
  EXPECT_EQ(use_state(door), use_free);
  EXPECT_EQ(door.mask, spr::nomask);
  EXPECT_TRUE(box_empty(door));
}

TEST_F(Doors, TheShadowBoxIsTheDoorsBoxPushedAwayFromTheViewedPlayer) {
  practice();
  eng::Instance& door = rt.create(kinds::Doors, 700, 500);
  use_map_object(rt, door);
  // Closing takes six frames; two more put the door in its hold, where the box is filled.
  frames(8);
  const lighting::DoorBox b = door_shadow_box(door);
  // The 40 x 40 door centred on (700, 500); the player at (500, 500).
  EXPECT_EQ(b.corner[0].x, 680);
  // The corners run top-left, bottom-left, bottom-right, top-right: index 1 is at the bottom, 2 at
  // the right and 3 back at the top.
  EXPECT_EQ(b.corner[0].y, 480);
  EXPECT_EQ(b.corner[1].y, 520);
  EXPECT_EQ(b.corner[2].x, 720);
  EXPECT_EQ(b.corner[3].y, 480);
  // Top-left lies 180 right and 20 up of the player: pushed 800 px on.
  const double len = std::hypot(180, 20);
  // With len about 181.1 the point moves 795.1 right and 88.3 up, to about (1475.1, 391.7).
  EXPECT_NEAR(b.projected[0].x, 680 + 800 * 180 / len, 1e-9);
  EXPECT_NEAR(b.projected[0].y, 480 - 800 * 20 / len, 1e-9);
}

TEST_F(Doors, AtAMeasuredThirtyFramesTheHoldRunsTwoHundredForty) {
  practice();
  // Only the counted part of the hold follows the measured rate, falling from 360 to 240. The
  // first closed frame and the step that leaves frame 3 are added to either, hence 362 before and
  // 242 here.
  rt.platform().measured_fps = 30;
  eng::Instance& door = rt.create(kinds::Doors, 700, 500);
  use_map_object(rt, door);
  frames_until(door, [&] { return door.frame == 3; });
  int held = 0;
  while (door.frame == 3 && held < 1000) {
    rt.step_frame();
    ++held;
  }
  EXPECT_EQ(held, 242);  // the first closed frame and 240 counted ones, as above
}

TEST_F(Doors, TheSecondKindIsFreeWhileItOpensAndClosedAgainItWrapsAndHolds) {
  practice();
  eng::Instance& door = rt.create(kinds::Doors2, 700, 500);
  EXPECT_EQ(door.depth, -500);
  EXPECT_EQ(door_fields(door).bwy, 12);
  EXPECT_EQ(door_fields(door).bwx, 40);
  use_map_object(rt, door);
  frames_until(door, [&] { return door.frame == 3; });
  // Unlike the first kind, this door is free again as soon as its hold ends, while it is still
  // shut or opening. It can therefore be used again before it reaches frame 0.
  frames_until(door, [&] { return use_state(door) == use_free; });
  EXPECT_EQ(door_fields(door).set_alarm, 0);
  rt.step_frame();
  rt.step_frame();
  EXPECT_LT(door.frame, 3);  // running open while free
  EXPECT_GT(door.frame, 0);
  // Free does not mean passable: the mask stays solid while the door runs open.
  EXPECT_EQ(door.mask, door.sprite);
  use_map_object(rt, door);  // closed again on the way
  // The loop accepts a frame of 3 or more; only after one further step is the frame expected to be
  // exactly 3, with the animation stopped and the hold of 360 set.
  const int back = frames_until(door, [&] { return door.frame >= 3; }, 20);
  EXPECT_LT(back, 20);
  rt.step_frame();
  EXPECT_EQ(door.frame, 3);  // wrapped past the first frame to the last: held
  EXPECT_EQ(door_fields(door).set_alarm, 360);
  EXPECT_EQ(door.anim_speed, 0);
}

TEST_F(Doors, AResetOpensBothKindsAtOnceWithAnEmptyBox) {
  practice();
  eng::Instance& a = rt.create(kinds::Doors, 700, 500);
  eng::Instance& b = rt.create(kinds::Doors2, 800, 500);
  use_map_object(rt, a);
  use_map_object(rt, b);
  // Twenty frames cover the six of closing, so both doors are in their hold when the reset comes.
  // The two assertions make sure that it has something to undo.
  frames(20);
  ASSERT_EQ(a.frame, 3);
  ASSERT_FALSE(box_empty(b));
  reset_objects(rt);
  for (eng::Instance* d : {&a, &b}) {
    EXPECT_EQ(use_state(*d), use_free);
    EXPECT_EQ(d->frame, 0);
    EXPECT_EQ(d->anim_speed, 0);
    EXPECT_EQ(d->mask, spr::nomask);
    EXPECT_EQ(door_fields(*d).set_alarm, 0);
    EXPECT_TRUE(box_empty(*d));
  }
  // One more step shows that no leftover timer or animation moves the door again after the reset.
  rt.step_frame();
  EXPECT_EQ(a.frame, 0);
}

// Handlers' checks -------------------------------------------------------------------------------

class Handlers : public ObjectsTest {};

TEST_F(Handlers, DoorsAndVentsTakeOnlyLivingImposters) {
  // Leaving out Ann, the ids are Bob 2, Cy 3 and Dee 4. Dee has the right team but is marked dead,
  // so her case tests life alone, as Cy's tests team alone.
  online({{"Ann", 1}, {"Bob", 1}, {"Cy", -1}, {"Dee", 1, 1}}, game::team_imposter);
  eng::Instance& door = rt.create(kinds::Doors, 700, 500);
  eng::Instance& vent = rt.create(kinds::Vent, 900, 500);
  struct Case {
    int64_t sender;
    int mode;
    bool taken;
  } cases[] = {
      {own, game::mode_random, true},   // the own echo, found by the own name
      {2, game::mode_random, true},     // Bob, found by his name
      {3, game::mode_random, false},    // crew
      {4, game::mode_random, false},    // Dee is dead
      {9, game::mode_random, false},    // nobody
      {2, game::mode_infected, false},  // no doors in infected mode
  };
  for (const Case& c : cases) {
    s->mode = c.mode;
    // Each case starts from free objects. Without this a holder's second message would release the
    // object, and a refused message would still show the id of the case before.
    set_use_state(door, use_free);
    set_use_state(vent, use_free);
    use_door(rt, c.sender, door.id);
    use_vent(rt, c.sender, vent.id);
    // A taken object stores its sender's id as its use state, so the expected value is the sender
    // and not a plain flag.
    EXPECT_EQ(use_state(door), c.taken ? c.sender : use_free) << c.sender << " " << c.mode;
    EXPECT_EQ(use_state(vent), c.taken ? c.sender : use_free) << c.sender << " " << c.mode;
  }
}

TEST_F(Handlers, AnIdOfAnotherKindOrOfNothingChangesNothing) {
  online({{"Ann", 1}, {"Bob", 1}}, game::team_imposter);
  eng::Instance& door = rt.create(kinds::Doors, 700, 500);
  eng::Instance& vent = rt.create(kinds::Vent, 900, 500);
  auto [c, p] = pair();
  use_door(rt, 2, vent.id);
  use_door(rt, 2, 999999);
  use_vent(rt, 2, door.id);
  use_vent(rt, 2, c->id);
  use_console(rt, 2, door.id);
  use_console(rt, 2, -4);
  // All four objects are checked, the targets of the misdirected ids as well as the bystanders,
  // since a handler working on the wrong kind could change either.
  for (eng::Instance* o : {&door, &vent, c, p}) EXPECT_EQ(use_state(*o), use_free);
}

TEST_F(Handlers, BadArgumentsThroughTheDispatcherChangeNothing) {
  online({{"Ann", 1}, {"Bob", 1}}, game::team_imposter);
  eng::Instance& door = rt.create(kinds::Doors, 700, 500);
  // In turn: no argument, a text, a fractional id, an id nothing has, and not-a-number. The
  // fractional one matters because cutting it down to a whole number would hit the real door.
  const std::vector<std::vector<eng::Value>> bad = {{}, {eng::Value("door")}, {eng::Value(door.id + 0.5)},
                                                    {eng::Value(123456)}, {eng::Value(std::nan(""))}};
  for (int id : {game::p2p_door, game::p2p_vent, game::p2p_console})
    for (const auto& args : bad) game::p2p_send_msg(rt, id, 2, args);
  EXPECT_EQ(use_state(door), use_free);
  // The same sender with a proper id gets the door. This shows that the refusals above came from
  // the arguments and not from Bob or from the dispatcher.
  game::p2p_send_msg(rt, game::p2p_door, 2, {eng::Value(static_cast<double>(door.id))});
  EXPECT_EQ(use_state(door), 2);
}

// Consoles ---------------------------------------------------------------------------------------

class Consoles : public ObjectsTest {};

// Checks how one message moves two linked consoles. A use state is either one of the special codes
// or the id of the player holding the console, and the result depends on both states, on who
// sends, and on the sender's team.
TEST_F(Consoles, ThePairMachine) {
  // Ann (own) and Bob (2) are crew, Cy (3) an imposter.
  const double F = use_free, R = use_reserved, D = use_done, X = use_cancelled;
  // c and p are the states of the console used and of its partner, before and after. For {F, F,
  // 2}, Bob starts a first half: c becomes 2, p becomes reserved, and coop_task becomes 0. A
  // second half sets it to 1.
  struct Case {
    double c, p;
    int64_t sender;
    double c_after, p_after;
    int coop_task;  // -1: untouched
    double bob_credit;
  } cases[] = {
      {2, R, 2, F, F, -1, 0},  // the holder cancels its first half
      {X, R, own, F, F, -1, 0},  // the own cancelled half comes back
      {2, 3, 2, F, 3, -1, 0},  // the downloader cancels; the upload stays
      {F, F, 2, 2, R, 0, 0},   // a first half starts
      {R, 2, 3, F, 2, -1, 0},  // a finished upload frees the partner
      {F, 2, 3, 3, 2, 1, 0},   // a second half starts
      {F, D, 2, 2, D, 1, 0},   // beside the own upload here
      {D, 2, 2, F, F, -1, 1},  // Bob's download of the own upload: credit
      {D, 3, 3, F, F, -1, 0},  // an imposter's download: no credit
      {2, 3, own, F, F, -1, 0},  // both busy: both freed
      {3, R, 2, F, F, -1, 0},  // crossing requests free the pair
  };
  online({{"Ann", -1}, {"Bob", -1}, {"Cy", 1}}, game::team_crew);
  auto [c, p] = pair();
  for (const Case& k : cases) {
    set_use_state(*c, k.c);
    set_use_state(*p, k.p);
    // 7 is a marker that no case writes, so a coop_task still at 7 afterwards proves the handler
    // left it alone; that is what -1 in the table stands for.
    console_fields(*c).coop_task = 7;
    // Row 1 is Bob's. His credit goes back to 0 before each case, so the 1 from his finished
    // download does not carry into the cases after it.
    s->players.set(col::coop_credit, 1, 0);
    use_console(rt, k.sender, c->id);
    EXPECT_EQ(use_state(*c), k.c_after) << k.c << " " << k.p << " " << k.sender;
    EXPECT_EQ(use_state(*p), k.p_after) << k.c << " " << k.p << " " << k.sender;
    EXPECT_EQ(console_fields(*c).coop_task, k.coop_task < 0 ? 7 : k.coop_task) << k.c << " " << k.p;
    EXPECT_EQ(cell("Bob", col::coop_credit), k.bob_credit) << k.c << " " << k.p;
  }
}

TEST_F(Consoles, DeadOrUnknownSendersAndALoneConsoleChangeNothing) {
  online({{"Ann", -1}, {"Bob", -1, 1}}, game::team_crew);
  auto [c, p] = pair();
  use_console(rt, 2, c->id);  // Bob is dead
  use_console(rt, 7, c->id);  // nobody
  EXPECT_EQ(use_state(*c), use_free);
  EXPECT_EQ(use_state(*p), use_free);
  // The pair must go before the next check, or the new console would find one of them as its
  // nearest partner.
  rt.destroy(*c);
  rt.destroy(*p);
  eng::Instance& lone = rt.create(kinds::Console3, 2500, 1500);
  // The sender is alive and known this time, so the only reason left for refusing is the missing
  // partner.
  use_console(rt, own, lone.id);
  EXPECT_EQ(use_state(lone), use_free);
  rt.step_frame();
  EXPECT_EQ(console_partner(rt, lone), nullptr);
  EXPECT_EQ(check_object(rt), no_target);
}

TEST_F(Consoles, AMessageBeforeTheFirstStepFindsThePair) {
  online({{"Ann", -1}, {"Bob", -1}}, game::team_crew);
  eng::Instance& a = rt.create(kinds::Console, 530, 500);
  eng::Instance& b = rt.create(kinds::Console2, 1500, 500);
  // Neither the nearest_console values nor a stepped frame came before this call, so the handler
  // has to find the partner itself in order to reserve it.
  use_console(rt, 2, a.id);
  EXPECT_EQ(use_state(a), 2);
  EXPECT_EQ(use_state(b), use_reserved);
}

TEST_F(Consoles, ThePartnerIsTheNearestOtherOfAnyKind) {
  practice();
  eng::Instance& a = rt.create(kinds::Console, 600, 600);
  eng::Instance& b = rt.create(kinds::Console4, 700, 600);
  eng::Instance& c = rt.create(kinds::Console2, 500, 600);  // as near as b, and of an earlier kind
  rt.step_frame();
  // b and c both lie 100 px from a. The tie goes to c although b was created first, so the order
  // of kinds decides and not the order of creation. From b and from c the other one is 200 px off,
  // so both choose a.
  EXPECT_EQ(console_partner(rt, a), &c);
  EXPECT_EQ(console_partner(rt, b), &a);
  EXPECT_EQ(console_partner(rt, c), &a);
}

class Panel : public ObjectsTest {
 protected:
  // Leaves an offline panel just opened on c, with p reserved as the other half. The frame numbers
  // in the tests below count from here; a frame stepped after the use would shift them all.
  void SetUp() override {
    practice();
    std::tie(c, p) = pair();
    rt.step_frame();
    use_map_object(rt, *c);
    ASSERT_EQ(use_state(*c), use_offline);
    ASSERT_EQ(use_state(*p), use_reserved);
  }
  ConsoleFields& f() { return console_fields(*c); }
  eng::Instance* c = nullptr;
  eng::Instance* p = nullptr;
};

TEST_F(Panel, TheTimelineOfAHalf) {
  // The panel slides up 60 a frame, from 320 to 20, in five frames, then the screen grows by 0.1 a
  // frame until frame 15. After that percent is the frame less 15, up to 120 at frame 135. The
  // finished display lasts from frame 136 to 195, and from 196 the panel slides back out.
  struct Mark {
    int frame;
    double gui_y, scale, percent;
    int active;
    size_t typed;
  } marks[] = {
      {4, 80, 0, 0, 0, 0},        {5, 20, 0, 0, 0, 0},      {6, 20, 0.1, 0, 0, 0},
      {15, 20, 1, 0, 0, 0},       {16, 20, 1, 1, 0, 0},     {24, 20, 1, 9, 0, 0},
      {25, 20, 1, 10, 0, 1},      {31, 20, 1, 16, 0, 1},    {32, 20, 1, 17, 0, 2},
      {135, 20, 1, 120, 0, 14},   {136, 20, 1, 120, 1, 14}, {195, 20, 1, 120, 1, 14},
      {196, 80, 1, 120, -1, 14},  {200, 320, 1, 120, -1, 14},
  };
  // The text has 14 characters, its five padding spaces included, which is the full typed count in
  // the later marks.
  EXPECT_EQ(f().message_text, "ID:     C: red");
  int at = 0;
  for (const Mark& m : marks) {
    // Steps only the difference from the mark before, so the marks must stay in rising order of
    // frame.
    frames(m.frame - at);
    at = m.frame;
    EXPECT_EQ(f().gui_y_position, m.gui_y) << m.frame;
    EXPECT_EQ(f().image_scale, m.scale) << m.frame;
    EXPECT_EQ(f().percent_completed, m.percent) << m.frame;
    EXPECT_EQ(f().screen_active, m.active) << m.frame;
    EXPECT_EQ(f().message_write.size(), m.typed) << m.frame;
    EXPECT_EQ(fields().enable_joystick, 0) << m.frame;
  }
  EXPECT_EQ(use_state(*c), use_offline);
  rt.step_frame();  // the outcome
  EXPECT_EQ(use_state(*c), use_done);
  EXPECT_EQ(use_state(*p), use_reserved);  // offline the finished pair stays locked
  EXPECT_EQ(fields().enable_button_1, 1);
  EXPECT_EQ(fields().enable_joystick, 1);
  EXPECT_EQ(f().percent_completed, 0);
  EXPECT_TRUE(f().message_write.empty());
  EXPECT_TRUE(client->sent.empty());
  EXPECT_EQ(s->coops_started + s->coops_sabotaged, 0);
}

TEST_F(Panel, ATapBeforeTheFinishCancelsAndFreesThePair) {
  // At frame 60 percent stands at 45, well short of 120, so the half is not finished and a tap
  // gives it up.
  frames(60);
  tap();
  EXPECT_EQ(f().screen_active, -1);
  frames(5);
  EXPECT_EQ(use_state(*c), use_free);
  EXPECT_EQ(use_state(*p), use_free);
  EXPECT_EQ(fields().enable_button_2, 1);
  EXPECT_TRUE(client->sent.empty());
}

TEST_F(Panel, ATapDuringTheFinishStillCounts) {
  // Frame 150 lies inside the finished display, frames 136 to 195. The tap then only shortens the
  // display: the console ends as done, where the earlier tap left it free.
  frames(150);
  ASSERT_EQ(f().screen_active, 1);
  tap();
  frames(5);
  EXPECT_EQ(use_state(*c), use_done);
  EXPECT_EQ(use_state(*p), use_reserved);
  EXPECT_EQ(c->timers[1], -1);  // the finished display's timer goes with it
  EXPECT_EQ(s->coops_started + s->coops_sabotaged, 0);
}

TEST_F(Consoles, ThePressThatOpensThePanelCancelsNothing) {
  // The consoles step after the Controller here, so the release of the use
  // key reaches the panel in the frame it opens.
  practice();
  auto [c, p] = pair();
  rt.step_frame();
  ASSERT_EQ(check_object(rt), c->id);
  const OnScreenKey use = controller_keys(fields().vw)[0];
  // The point is 5 px inside the use key's corner. The same release both opens the panel and could
  // be read by it as a cancelling tap.
  tap(use.x + 5, use.y + 5);
  EXPECT_EQ(use_state(*c), use_offline);
  EXPECT_EQ(console_fields(*c).screen_active, 0);
  // One step of the slide, 320 less 60, has already run in the opening frame. Two more bring it to
  // 140, so the panel is still coming in and was not closed.
  EXPECT_EQ(console_fields(*c).gui_y_position, 260);
  frames(2);
  EXPECT_EQ(console_fields(*c).gui_y_position, 140);
  (void)p;
}

TEST_F(Panel, APanelWhoseConsoleIsTakenClosesSilently) {
  frames(30);
  ASSERT_EQ(fields().enable_joystick, 0);
  // Nobody tapped and the half did not finish; only the console's state changed underneath the
  // panel. Within the next step the panel must notice, hide at 320, stop its timer and hand back
  // the controls, without sending anything.
  set_use_state(*c, use_free);  // freed by another's message
  rt.step_frame();
  EXPECT_FALSE(f().engaged);
  EXPECT_EQ(f().gui_y_position, 320);
  EXPECT_EQ(f().percent_completed, 0);
  EXPECT_EQ(c->timers[0], -1);
  EXPECT_EQ(fields().enable_button_1, 1);
  EXPECT_EQ(fields().enable_button_2, 1);
  EXPECT_EQ(fields().enable_joystick, 1);
  EXPECT_TRUE(client->sent.empty());
}

TEST_F(Panel, AResetStopsBothTimersAndFreesEverything) {
  // Frame 140 falls in the finished display, when the second timer runs; an earlier reset would
  // leave that timer untested.
  frames(140);
  ASSERT_GE(c->timers[1], 0);
  reset_objects(rt);
  EXPECT_EQ(c->timers[0], -1);
  EXPECT_EQ(c->timers[1], -1);
  EXPECT_EQ(use_state(*c), use_free);
  EXPECT_EQ(use_state(*p), use_free);
  EXPECT_EQ(f().screen_active, 0);
}

TEST_F(Consoles, TheRadarPointsAtSecondHalvesOthersCanTake) {
  online({{"Ann", -1}, {"Bob", -1}}, game::team_crew);
  auto [c, p] = pair();  // c at (530, 500), p at (1500, 500)
  rt.view(0).x = 300;
  // 300 + 400 / 2 and 350 + 300 / 2 put the centre at (500, 500), so the second console lies
  // exactly to the right and the arrow sits at (120, 0) from the centre.
  rt.view(0).y = 350;  // centre (500, 500) for the 400 x 300 view
  rt.view(0).width = 400;
  rt.view(0).height = 300;
  set_use_state(*c, 2);  // Bob uploads at c: p is open to the others
  std::vector<RadarArrow> arrows = task_radar_arrows(rt);
  ASSERT_EQ(arrows.size(), 1u);
  EXPECT_DOUBLE_EQ(arrows[0].dx, 120);
  EXPECT_DOUBLE_EQ(arrows[0].dy, 0);
  set_use_state(*c, own);  // the own upload: no arrow
  EXPECT_TRUE(task_radar_arrows(rt).empty());
  // The roles are swapped: Bob now holds the far console, so the open half is the near one at
  // (530, 500), only 30 px from the centre and inside the 60 px limit.
  set_use_state(*p, 2);  // within 60 px of the view's centre: none
  set_use_state(*c, use_free);
  EXPECT_TRUE(task_radar_arrows(rt).empty());
}

// Vents --------------------------------------------------------------------------------------------

class Vents : public ObjectsTest {};

// Follows vent_active through a whole visit: 0 while the player walks to the vent, 1 while going
// down, -1 while hidden, and 0 again once out. The player's sprite and the three controls must
// follow these states.
TEST_F(Vents, InHopAndOutLeavesThePlayerWalkingWithItsControls) {
  practice();
  eng::Instance& v1 = rt.create(kinds::Vent, 530, 540);
  eng::Instance& v2 = rt.create(kinds::Vent, 900, 900);
  rt.step_frame();
  EXPECT_EQ(vent_fields(v1).nearest_vent, v2.id);
  use_map_object(rt, v1);
  // This local hides the base class's `own`; in this test it is the player's instance and not the
  // id 100.
  eng::Instance& own = *player();
  int walked = 0;
  while (vent_fields(v1).vent_active == 0 && walked < 200) {
    rt.step_frame();
    ++walked;
    if (vent_fields(v1).vent_active == 0) {
      // The walking picture must not fall back to frame 0, the standing one, before the vent is
      // reached.
      EXPECT_NE(std::floor(own.frame), 0) << walked;
    }
  }
  EXPECT_EQ(own.x, 530);  // a diagonal walk lands exactly
  EXPECT_EQ(own.y, 540);
  // The way is 30 across and 40 down, 50 px in all, and the limit leaves two frames to spare.
  EXPECT_LE(walked, 52);
  EXPECT_EQ(own.sprite, spr::red_vent);
  EXPECT_EQ(fields().enable_joystick, 0);
  int going_down = 0;
  while (vent_fields(v1).vent_active == 1 && going_down < 100) {
    rt.step_frame();
    ++going_down;
    if (vent_fields(v1).vent_active == 1) {
      EXPECT_EQ(v1.frame, 1);
    }
  }
  EXPECT_EQ(vent_fields(v1).vent_active, -1);
  EXPECT_EQ(v1.frame, 0);
  EXPECT_EQ(own.alpha, 0);
  EXPECT_EQ(own.frame, 5);
  EXPECT_EQ(use_state(v1), use_done);
  EXPECT_EQ(fields().enable_button_1, 1);  // the use button leaves
  EXPECT_EQ(fields().enable_button_2, 0);
  ASSERT_TRUE(hop_arrow(rt, v1).has_value());
  // The hop moves the player and hands the hidden state from v1 to v2 at once. The player then
  // leaves through v2, so the next use goes to that vent.
  vent_hop(rt, v1);
  EXPECT_EQ(own.x, 900);
  EXPECT_EQ(vent_fields(v1).vent_active, 0);
  EXPECT_EQ(vent_fields(v2).vent_active, -1);
  EXPECT_EQ(use_state(v2), use_free);  // the hop touches no use state
  rt.step_frame();
  use_map_object(rt, v2);
  int coming_out = 0;
  while (vent_fields(v2).vent_active == -1 && coming_out < 100) {
    rt.step_frame();
    ++coming_out;
  }
  EXPECT_EQ(own.sprite, spr::red_walk);
  EXPECT_EQ(own.frame, 0);
  EXPECT_EQ(own.anim_speed, 0);
  EXPECT_EQ(own.alpha, 1);
  EXPECT_EQ(use_state(v2), use_done);
  EXPECT_EQ(fields().enable_button_1, 1);
  EXPECT_EQ(fields().enable_button_2, 1);
  EXPECT_EQ(fields().enable_joystick, 1);
  EXPECT_TRUE(client->sent.empty());
}

TEST_F(Vents, TheHopArrowPointsAtThePartnerThirtyFivePixelsOut) {
  practice();
  eng::Instance& v1 = rt.create(kinds::Vent, 500, 500);
  rt.create(kinds::Vent, 500, 900);
  rt.step_frame();
  EXPECT_FALSE(hop_arrow(rt, v1).has_value());  // nobody hidden here
  // Set by hand in place of going in, since the arrow is only given for a vent with the player
  // hidden in it.
  vent_fields(v1).vent_active = -1;
  const std::optional<HopArrow> a = hop_arrow(rt, v1);
  ASSERT_TRUE(a.has_value());
  EXPECT_DOUBLE_EQ(a->x, 500);
  // The partner is straight below, so the 15 and the 35 both add to y and give 550. Straight down
  // reads as 270 because angles run counter-clockwise while y grows downwards.
  EXPECT_DOUBLE_EQ(a->y, 500 + 15 + 35);
  EXPECT_DOUBLE_EQ(a->angle, 270);
}

TEST_F(Vents, ALoneVentIsNeverOffered) {
  practice();
  eng::Instance& v = rt.create(kinds::Vent, 520, 500);
  rt.step_frame();
  EXPECT_EQ(check_object(rt), no_target);
  rt.create(kinds::Vent, 1500, 1500);
  // The vent 20 px away was there all along. It is offered only once this step has given it a
  // partner, however far off that one is.
  rt.step_frame();
  EXPECT_EQ(check_object(rt), v.id);
}

TEST_F(Vents, TheOwnMessageFreesADoneVentAndOnlyTheHoldersFreesAHeldOne) {
  online({{"Ann", 1}, {"Bob", 1}}, game::team_imposter);
  eng::Instance& v = rt.create(kinds::Vent, 900, 500);
  // A done vent ignores Bob and is freed by the own message; a vent held by Bob ignores the own
  // message and is freed by his. Each sender can undo only what is theirs.
  set_use_state(v, use_done);
  use_vent(rt, 2, v.id);
  EXPECT_EQ(use_state(v), use_done);
  use_vent(rt, own, v.id);
  EXPECT_EQ(use_state(v), use_free);
  use_vent(rt, 2, v.id);
  EXPECT_EQ(use_state(v), 2);
  use_vent(rt, own, v.id);
  EXPECT_EQ(use_state(v), 2);
  use_vent(rt, 2, v.id);
  EXPECT_EQ(use_state(v), use_free);
}

TEST_F(Vents, TheOwnMessageFromBeforeAMeetingDoesNotTakeTheVentAgain) {
  online({{"Ann", 1}, {"Bob", 1}}, game::team_imposter);
  eng::Instance& v = rt.create(kinds::Vent, 900, 500);
  set_use_state(v, use_done);  // gone in; the message that frees it is on its way
  reset_objects(rt);
  // The reset has already freed the vent, so a plain reading of this late message would take it
  // again with nobody inside. It has to be dropped.
  use_vent(rt, own, v.id);  // that message arrives after the reset
  EXPECT_EQ(use_state(v), use_free);
  use_vent(rt, 2, v.id);  // others' messages count as ever
  EXPECT_EQ(use_state(v), 2);
  // Bob's second message frees the vent he holds. The own message after it must count, which shows
  // that only one is dropped after a reset.
  use_vent(rt, 2, v.id);
  use_vent(rt, own, v.id);  // the own next press holds it
  EXPECT_EQ(use_state(v), own);
}

TEST_F(Vents, AMeetingBringsAHiddenPlayerOutWalking) {
  practice();
  eng::Instance& v1 = rt.create(kinds::Vent, 500, 500);
  rt.create(kinds::Vent, 900, 900);
  use_map_object(rt, v1);
  // The player already stands on the vent, so there is no way to walk and 20 frames are enough to
  // be hidden; the assertion confirms it.
  frames(20);
  ASSERT_EQ(vent_fields(v1).vent_active, -1);
  reset_objects(rt);
  EXPECT_EQ(player()->sprite, spr::red_walk);
  EXPECT_EQ(player()->frame, 0);
  EXPECT_EQ(player()->alpha, 1);
  EXPECT_EQ(vent_fields(v1).vent_active, 0);
  EXPECT_EQ(use_state(v1), use_free);
}

// Cameras ---------------------------------------------------------------------------------------------

class Cameras : public ObjectsTest {
 protected:
  // Gives the lowest visible view, or -1 for none. A main view left on would hide any camera view
  // above it, so tests that depend on one view being off check it directly.
  int shown() {
    for (int k = 0; k < 4; ++k)
      if (rt.view(k).visible) return k;
    return -1;
  }
  void use_key() { release(round_key::use); }
};

TEST_F(Cameras, UseOpensViewOneInBothStepOrdersAndTheKeysCycle) {
  practice();
  // The first pass has the controller created before the cameras, the second after them. One key
  // release must open view 1 in either order and must not also count as the first key inside the
  // viewing.
  for (bool camera_first : {false, true}) {
    eng::Instance* cams = &rt.create(kinds::SecurityCameras, 520, 500);
    if (camera_first) {
      rt.destroy(controller());
      rt.create(kinds::Controller, 0, 0);
    }
    rt.step_frame();
    ASSERT_EQ(check_object(rt), cams->id) << camera_first;
    use_key();
    EXPECT_EQ(use_state(*cams), use_viewing) << camera_first;
    EXPECT_EQ(shown(), 1) << camera_first;
    EXPECT_FALSE(rt.view(0).visible);
    for (int want : {2, 3, 1}) {
      release(round_key::act);
      EXPECT_EQ(shown(), want) << camera_first;
    }
    // While viewing, the use key goes backwards, from view 1 round to 3, and does not close.
    use_key();
    EXPECT_EQ(shown(), 3) << camera_first;
    EXPECT_EQ(fields().enable_button_1, 0);
    // The close icon's rectangle.
    tap(fields().vw - 110, 60);
    EXPECT_EQ(use_state(*cams), use_free) << camera_first;
    EXPECT_TRUE(rt.view(0).visible);
    EXPECT_FALSE(rt.view(3).visible);
    EXPECT_EQ(camera_fields(*cams).view, 1);
    EXPECT_EQ(fields().enable_button_1, 1);
    // Removes the console so that the second pass finds only its own.
    rt.destroy(*cams);
  }
}

TEST_F(Cameras, AMeetingEndsTheViewing) {
  practice();
  eng::Instance& cams = rt.create(kinds::SecurityCameras, 520, 500);
  watch_cameras(rt, cams);
  rt.step_frame();
  // Moves off the default view first, so the reset has to restore both the main view and the
  // remembered number 1.
  release(round_key::act);
  ASSERT_EQ(shown(), 2);
  reset_objects(rt);
  EXPECT_TRUE(rt.view(0).visible);
  EXPECT_FALSE(rt.view(2).visible);
  EXPECT_EQ(use_state(cams), use_free);
  EXPECT_EQ(camera_fields(cams).view, 1);
}

TEST_F(Cameras, AWatcherKilledSeesTheMainViewAgain) {
  practice();
  eng::Instance& cams = rt.create(kinds::SecurityCameras, 520, 500);
  watch_cameras(rt, cams);
  rt.step_frame();
  // The player instance is gone after this, so the viewing has to end without it.
  get_kill(rt, "Player", 0);
  EXPECT_EQ(player(), nullptr);
  EXPECT_TRUE(rt.view(0).visible);
  EXPECT_FALSE(rt.view(1).visible);
  EXPECT_EQ(use_state(cams), use_free);
  EXPECT_EQ(fields().enable_joystick, 0);  // a spectator now
}

// Perks ---------------------------------------------------------------------------------------------------

class RoundPerks : public ObjectsTest {
 protected:
  // Loads the perk list and marks exactly one row as picked; -1 matches no row and leaves none
  // picked. Row 2 goes with Perk3 and row 3 with Perk4.
  void pick(int row) {
    game::load_perks(*s);
    for (int r = 0; r < s->perks_list.height(); ++r) s->perks_list.set(game::perks_col::use, r, r == row ? 1 : 0);
  }
};

TEST_F(RoundPerks, FootprintsPublishTheRingOfSevenAndTheEighthOverwritesSlotZero) {
  online({{"Ann", 1}, {"Bob", -1}}, game::team_imposter);
  eng::Instance& perk = rt.create(kinds::Perk1, 0, 0);
  (void)perk;
  eng::Instance& own = *player();
  rt.step_frame();
  EXPECT_EQ(client->own.count("steps[0,0]"), 0u);  // standing still lays nothing
  EXPECT_EQ(client->own["steps_max"], eng::Value(7));
  // Each move of 21 px lays one footprint, the first at 500 and the n-th at 500 + 21 * (n - 1).
  // The eighth and ninth go to slots 0 and 1, slot 6 keeps the seventh at 626, and the next slot
  // to write is 2.
  for (int step = 1; step <= 9; ++step) {
    own.x += 21;
    rt.step_frame();
  }
  // Slot 0 took the first footprint (500) and then the eighth (647).
  EXPECT_EQ(client->own["steps[0,0]"], eng::Value(500 + 7 * 21));
  EXPECT_EQ(client->own["steps[1,0]"], eng::Value(500 + 8 * 21));
  EXPECT_EQ(client->own["steps[6,0]"], eng::Value(500 + 6 * 21));
  EXPECT_EQ(client->own["steps[2,2]"], eng::Value(0));  // walking right
  EXPECT_EQ(player_fields(own).steps_num, 2);
}

TEST_F(RoundPerks, PeerFootprintsAreKeptInRangeAndBadSlotsSkipped) {
  online({{"Ann", 1}, {"Bob", -1}}, game::team_imposter);
  auto set = [&](const std::string& k, eng::Value v) { client->values[{2, k}] = v; };
  // A peer's count is not taken as it comes: 1e9 is cut to the seven slots, while -3, a text and
  // not-a-number give none. 2.5 gives three, because slots 0, 1 and 2 all lie below it.
  struct Case {
    eng::Value max;
    size_t shown;
  } cases[] = {{1e9, 7}, {-3, 0}, {eng::Value("7"), 0}, {std::nan(""), 0}, {3, 3}, {2.5, 3}};
  for (int k = 0; k < 7; ++k)
    for (int n = 0; n < 3; ++n) set(footprint_key(k, n), 10.0 * k + n);
  for (const Case& c : cases) {
    set("steps_max", c.max);
    EXPECT_EQ(peer_footprints(rt, 2).size(), c.shown) << c.max.str();
  }
  set("steps_max", 7);
  client->values.erase({2, footprint_key(1, 0)});  // never arrived
  set(footprint_key(3, 2), eng::Value("north"));     // a text
  set(footprint_key(5, 1), std::numeric_limits<double>::infinity());
  const std::vector<Footprint> got = peer_footprints(rt, 2);
  // One bad value of the three drops the whole footprint, so slots 1, 3 and 5 go. Slot k holds x =
  // 10 * k, which makes 0, 20, 40 and 60 the marks of slots 0, 2, 4 and 6.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].x, 0);
  EXPECT_EQ(got[1].x, 20);
  EXPECT_EQ(got[2].x, 40);
  EXPECT_EQ(got[3].x, 60);
}

TEST_F(RoundPerks, ProxyScanCountsAtTwoEightyFourNotAtTwoEightyFive) {
  online({{"Ann", 1}, {"Bob", -1}}, game::team_imposter);
  pick(2);
  eng::Instance& perk = rt.create(kinds::Perk3, 0, 0);
  eng::Instance& bob = rt.create(kinds::OtherPlayer, 500 + 285, 500);
  bob.set_var("player_id", 2);
  perk_3(rt, perk);
  EXPECT_EQ(perk_fields(perk).active, 0);
  // The perk is called directly and Bob is moved by hand, so no movement can blur the one pixel
  // between 285 and 284.
  bob.x = 500 + 284;
  perk_3(rt, perk);
  EXPECT_EQ(perk_fields(perk).active, 1);
  // The icon loops 3 to 5 while something is near, 0 to 2 otherwise.
  for (int i = 0; i < 20; ++i) perk_3(rt, perk);
  EXPECT_GE(perk_fields(perk).img, 3);
  EXPECT_LE(perk_fields(perk).img, 5);
}

TEST_F(RoundPerks, ElectrostaticSeesABusyPairAtTwoEightyFour) {
  online({{"Ann", 1}, {"Bob", -1}}, game::team_imposter);
  pick(3);
  eng::Instance& perk = rt.create(kinds::Perk4, 0, 0);
  auto [c, p] = pair();
  // The first console is moved to the edge of the range while its partner stays 1000 px off, so
  // only the distance to the first can set the flag.
  c->x = 500 + 285;
  set_use_state(*c, 2);
  set_use_state(*p, use_reserved);
  perk_4(rt, perk);
  EXPECT_EQ(perk_fields(perk).active, 0);
  c->x = 500 + 284;
  perk_4(rt, perk);
  EXPECT_EQ(perk_fields(perk).active, 1);
  // Near and not busy: the flag keeps its state.
  p->x = 520;
  set_use_state(*c, use_free);
  set_use_state(*p, use_free);
  perk_4(rt, perk);
  EXPECT_EQ(perk_fields(perk).active, 1);
}

TEST_F(RoundPerks, NoPerkPickedShowsNothingButFootprintsStillPublish) {
  online({{"Ann", 1}, {"Bob", -1}}, game::team_imposter);
  pick(-1);
  eng::Instance& perk = rt.create(kinds::Perk3, 0, 0);
  rt.create(kinds::Perk1, 0, 0);
  rt.create(kinds::OtherPlayer, 510, 500).set_var("player_id", 2);
  // 30 px is more than the 21 that lays a footprint in the ring test. Bob stands close by, so the
  // scan stays off only because no perk is picked.
  player()->x += 30;
  rt.step_frame();
  perk_3(rt, perk);
  EXPECT_EQ(perk_fields(perk).active, 0);
  EXPECT_EQ(client->own.count("steps[0,0]"), 1u);
}

// The perks no room places, on the fixture room ---------------------------------------

class OfferedPerkKinds : public RoundPerks {
 protected:
  // These kinds are not in the fixture's own set, so they are defined here, before any test
  // creates one, and then given their behaviour.
  OfferedPerkKinds() {
    for (int k : {kinds::Perk5, kinds::Perk7, kinds::Perk9, kinds::Perk10, kinds::Perk11, kinds::Perk12,
                  kinds::Perk13, kinds::Perk14})
      rt.define_kind(k, "Perk" + std::to_string(k));
    install_offered_perks(rt);
  }
};

TEST_F(OfferedPerkKinds, EachPublishesItsFlagAndShowsNothingWhileItIsOff) {
  online({{"Ann", 1}, {"Bob", -1}}, game::team_imposter);
  eng::Instance& bob = rt.create(kinds::OtherPlayer, 520, 500);
  bob.set_var("player_id", 2);
  rt.view(0).x = 500 - rt.view(0).width / 2.0;  // centred on the own player
  rt.view(0).y = 500 - rt.view(0).height / 2.0;
  // Following is switched off so that the view stays centred on (500, 500), where the own player
  // stands and Bob is 20 px away.
  rt.view(0).follow = eng::no_instance;
  eng::Instance& p9 = rt.create(kinds::Perk9, 0, 0);
  for (int k : {kinds::Perk5, kinds::Perk7, kinds::Perk10, kinds::Perk14}) rt.create(k, 0, 0);
  // Perk9 reacts to movement, so Bob must be moving already while the flag is off; otherwise its
  // quiet icon would prove nothing.
  bob.set_speed(2);
  frames(3);
  // global.perk4 is expected here although no Perk4 is created; the kinds in the room are 5, 7, 9,
  // 10 and 14.
  for (const char* flag : {"global.perk5", "global.perk7", "global.perk9", "global.perk4", "global.perk14"})
    EXPECT_EQ(client->own[flag], eng::Value(0)) << flag;
  EXPECT_EQ(perk_fields(p9).img, 0);
  EXPECT_EQ(client->own.count("colour"), 0u);
  offered_perks(rt).perk9 = 1;
  offered_perks(rt).perk14 = 1;
  frames(1);
  EXPECT_EQ(perk_fields(p9).img, 3);  // a player moves near the view's centre
  EXPECT_EQ(client->own["global.perk14"], eng::Value(1));
  EXPECT_EQ(client->own["colour"], eng::Value(255));  // red, as its head picture says
}

TEST_F(OfferedPerkKinds, TheMarksRippleFiftyPixelsBehindAndRestartNearer) {
  online({{"Ann", 1}, {"Bob", -1}}, game::team_imposter);
  eng::Instance& bob = rt.create(kinds::OtherPlayer, 700, 700);
  bob.set_var("player_id", 2);
  sprites.add_box(153, 40, 40, 20, 20, eng::MaskKind::empty, 8);
  names[153] = "spr_level_7";
  rt.create(kinds::Perk7, 0, 0);
  offered_perks(rt).perk7 = 1;
  frames(1);
  PlayerFields& f = player_fields(bob);
  EXPECT_EQ(f.xpre, 700);  // the mark it arrived without
  bob.x = 740;
  frames(2);
  EXPECT_EQ(f.img, 0);  // 40 px: the ripple restarts
  bob.x = 760;
  frames(2);
  // 760 is 60 px past the first mark at 700, beyond the fifty of the test's name, so the ripple
  // has moved on by two in two frames.
  EXPECT_EQ(f.img, 2);
}

TEST_F(OfferedPerkKinds, TheSurfacePerksFreeWhatTheyMake) {
  eng::Renderer renderer;
  // The renderer is a local of this test while the session outlives it, which is why the pointer
  // is cleared on the last line before the renderer goes.
  s->drawing.renderer = &renderer;
  practice();
  // Stands for a surface left by an earlier user of the same slot. Creating the perk must free it
  // before storing its own, or its handle would be lost.
  const int old_s = renderer.surface_create(10, 10);
  s->s = old_s;
  eng::Instance& p11 = rt.create(kinds::Perk11, 0, 0);
  EXPECT_FALSE(renderer.surface_exists(old_s));  // the one before is not lost
  ASSERT_TRUE(renderer.surface_exists(s->s));
  ASSERT_TRUE(renderer.surface_exists(s->s2));
  EXPECT_EQ(offered_perks(rt).size, 260);
  // The handles are copied because destroying the perk resets s->s to -1, and the test must still
  // ask about the old ones.
  const int made = s->s, made2 = s->s2;
  rt.destroy(p11);
  EXPECT_FALSE(renderer.surface_exists(made));
  EXPECT_FALSE(renderer.surface_exists(made2));
  EXPECT_EQ(s->s, -1);
  rt.create(kinds::Perk13, 0, 0);
  EXPECT_EQ(offered_perks(rt).colour, 0xFFFF00);
  rt.destroy(*rt.first(kinds::Perk13));
  s->drawing.renderer = nullptr;
}

}  // namespace
}  // namespace world::testing
