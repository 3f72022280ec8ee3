// The order of one frame and the rules at its edges: who runs when, what
// an instance created or destroyed mid-frame sees, room changes, timers,
// animation, network events, game end and the draw sequence.
#include <gmock/gmock.h>

#include "tests/runtime/fixture.h"

namespace eng::testing {
namespace {

using ::testing::ElementsAre;

// Steps a Runtime through frames and checks which events run, in what order and on which
// instances. Handlers append to the fixture's log or to a local vector, and the recorded sequence
// is compared with the expected one, so a missing, extra or misplaced event shows up. Kinds and
// their first handlers are defined before the room starts, and instances are then created in it or
// come from the room's placements. The room-change tests share a set-up of two rooms whose
// placements carry fixed ids, and the draw test records backend calls in place of events.
enum Kinds { actor_kind = 10, block_kind = 11, child_kind = 12, spawned_kind = 13, keeper_kind = 14 };

// Adds no set-up of its own, so a test defines its kinds and then calls start_room() itself before
// creating instances.
struct FrameTest : RuntimeTest {};

// One actor is primed so that a single frame raises a poll, a network event, a timer, a collision
// and an animation end. All of them write to the same log, which makes their relative order
// visible.
TEST_F(FrameTest, OneFrameRunsEveryPhaseInTheDocumentedOrder) {
  ObjectKind& actor = rt.define_kind(actor_kind, "Actor");
  actor.sprite = anim4_sprite;
  // Only the first element spells out std::pair; the list's element type is deduced from it, and
  // the bare braces after it convert to that type.
  for (auto [type, tag] : {std::pair{EventType::begin_step, "begin"}, {EventType::step, "step"},
                           {EventType::end_step, "end"}, {EventType::animation_end, "animend"},
                           {EventType::draw, "draw"}, {EventType::draw_screen, "screen"},
                           {EventType::async_network, "net"}})
    actor.on(type, note(tag));
  actor.on_timer(0, note("timer"));
  actor.on_collision(block_kind, note("collide"));
  rt.define_kind(block_kind, "Block").sprite = box16_sprite;
  start_room();
  Instance& a = rt.create(actor_kind, 0, 0);
  a.frame = 3;   // wraps this frame
  // A timer set to 1 runs out in the very next frame, so its event lands in the frame under test.
  a.timers[0] = 1;
  // The actor's 8 x 8 box covers 0..7 and the block starts at 4, so they overlap without any
  // motion.
  rt.create(block_kind, 4, 4);
  rt.add_poller([&] { log.push_back("poll"); });
  // Posted before the frame starts, yet the log shows the poller first: pollers run before queued
  // network events are delivered.
  rt.post_async_network({});

  rt.step_frame();
  const std::string id = ":" + std::to_string(a.id);
  EXPECT_THAT(log, ElementsAre("poll", "net" + id, "begin" + id, "timer" + id, "step" + id, "collide" + id,
                               "end" + id, "animend" + id, "draw" + id, "screen" + id));
}

// The same x is read in two phases: the step handler still sees 0, the collision handler sees 10,
// so the move happened between them.
TEST_F(FrameTest, MotionRunsAfterStepAndBeforeCollisions) {
  // -1 is a position the actor never has, so a handler that did not run fails the checks below.
  double x_in_step = -1, x_in_collision = -1;
  ObjectKind& actor = rt.define_kind(actor_kind, "Actor");
  actor.sprite = box16_sprite;
  actor.on(EventType::step, [&](Runtime&, Instance& i) { x_in_step = i.x; });
  actor.on_collision(block_kind, [&](Runtime& r, Instance& i) {
    x_in_collision = i.x;
    // Inside a collision event the instance argument is the one whose handler runs, and other() is
    // the one it touched.
    EXPECT_EQ(r.other()->kind, block_kind);
  });
  rt.define_kind(block_kind, "Block").sprite = box16_sprite;
  start_room();
  Instance& a = rt.create(actor_kind, 0, 0);
  a.set_motion(0, 10);  // right, 10 px per frame
  rt.create(block_kind, 20, 0);  // only touched once moved: 10 + 16 > 20

  rt.step_frame();
  EXPECT_EQ(x_in_step, 0);
  EXPECT_EQ(x_in_collision, 10);
  // xprevious keeps the position from before the move, 0, while x is already 10.
  EXPECT_EQ(a.xprevious, 0);
}

// The newcomer misses the step pass that was running when it was made, but joins the end-step pass
// that follows in the same frame.
TEST_F(FrameTest, InstanceCreatedDuringStepStepsFromTheNextFrame) {
  rt.define_kind(spawned_kind, "Spawned")
      .on(EventType::create, note("create"))
      .on(EventType::step, note("step"))
      .on(EventType::end_step, note("end"));
  InstanceId spawned = no_instance;
  rt.define_kind(actor_kind, "Actor").on(EventType::step, [&](Runtime& r, Instance&) {
    // The guard limits the actor to one spawn; without it the second frame would add another
    // instance and more log entries.
    if (spawned == no_instance) spawned = r.create(spawned_kind, 0, 0).id;
  });
  start_room();
  rt.create(actor_kind, 0, 0);

  rt.step_frame();
  const std::string id = ":" + std::to_string(spawned);
  EXPECT_THAT(log, ElementsAre("create" + id, "end" + id));  // create runs inside the call
  log.clear();
  rt.step_frame();
  EXPECT_THAT(log, ElementsAre("step" + id, "end" + id));
}

// An instance made in one phase takes part in the later phases of that frame. Its own begin step
// is skipped, because that pass was already under way.
TEST_F(FrameTest, InstanceCreatedDuringBeginStepStepsInTheSameFrame) {
  rt.define_kind(spawned_kind, "Spawned").on(EventType::begin_step, note("begin")).on(EventType::step, note("step"));
  bool made = false;
  rt.define_kind(actor_kind, "Actor").on(EventType::begin_step, [&](Runtime& r, Instance&) {
    // The comma joins both expressions under the if, so made is set only when the instance is
    // created.
    if (!made) r.create(spawned_kind, 0, 0), made = true;
  });
  start_room();
  rt.create(actor_kind, 0, 0);
  rt.step_frame();
  // Exactly one entry proves that begin step did not run for the newcomer. The size is asserted
  // first because log[0] is read next.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].substr(0, 5), "step:");
}

// Three actors step in creation order. The first destroys the second and then itself, so the
// second never steps and the third still does.
TEST_F(FrameTest, DestroyWhileIteratingSkipsTheVictimAndRunsItsDestroyOnce) {
  std::vector<InstanceId> ids;
  rt.define_kind(actor_kind, "Actor")
      .on(EventType::step, [&](Runtime& r, Instance& i) {
        log.push_back("step:" + std::to_string(i.id));
        if (i.id == ids[0]) {
          // The destroy event runs inside this call, which is why the victim's entry comes
          // directly after the first step entry.
          r.destroy(ids[1]);
          r.destroy(ids[1]);  // again: nothing more happens
          r.destroy(i);       // and itself, mid-event
          // The reference is still readable after the destroy, for the rest of the handler, but
          // lookup by id already fails.
          EXPECT_FALSE(r.exists(i.id));
          EXPECT_FALSE(i.alive());
        }
      })
      .on(EventType::destroy, [&](Runtime& r, Instance& i) {
        log.push_back("destroy:" + std::to_string(i.id));
        r.destroy(i);  // a destroy event destroying itself is harmless
      });
  start_room();
  // The handlers read ids[0] and ids[1] by reference, so the list must be filled before the first
  // frame is stepped.
  for (int n = 0; n < 3; ++n) ids.push_back(rt.create(actor_kind, 0, 0).id);
  rt.step_frame();
  EXPECT_THAT(log, ElementsAre("step:" + std::to_string(ids[0]), "destroy:" + std::to_string(ids[1]),
                               "destroy:" + std::to_string(ids[0]), "step:" + std::to_string(ids[2])));
  EXPECT_EQ(rt.count(actor_kind), 1);
}

// Set to 3 on creation, the timer counts down in frames 0, 1 and 2 and fires in frame 2. Rearmed
// with 2, it counts in frames 3 and 4 and fires in frame 4.
TEST_F(FrameTest, TimerFiresAfterItsFrameCountAndMayBeRearmed) {
  std::vector<uint64_t> fired;
  rt.define_kind(actor_kind, "Actor")
      .on(EventType::create, [](Runtime&, Instance& i) { i.timers[3] = 3; })
      .on_timer(3, [&](Runtime& r, Instance& i) {
        fired.push_back(r.frame_count());
        EXPECT_EQ(i.timers[3], -1);  // off while its event runs
        // The size already includes this firing, so the first one rearms and the second does not.
        if (fired.size() < 2) i.timers[3] = 2;
      });
  start_room();
  rt.create(actor_kind, 0, 0);
  // Ten frames leave room for an unwanted third firing to show.
  run_frames(rt, 10);
  // frame_count() is the number of frames completed before the one running.
  EXPECT_THAT(fired, ElementsAre(2u, 4u));
}

TEST_F(FrameTest, TimersCountOnlyOnKindsThatHandleATimer) {
  ObjectKind& actor = rt.define_kind(actor_kind, "Actor");
  rt.define_kind(child_kind, "Child", actor_kind);
  start_room();
  Instance& idle = rt.create(actor_kind, 0, 0);
  idle.timers[0] = 5;
  rt.step_frame();
  EXPECT_EQ(idle.timers[0], 5);
  // A handler added later, even through a kept reference, counts from the
  // next frame, for the kind and its children.
  Instance& child = rt.create(child_kind, 0, 0);
  child.timers[1] = 2;
  // Registered on the parent kind only; the child's timer fires through inheritance.
  actor.on_timer(1, note("timer1"));
  run_frames(rt, 2);
  // Timer 0 went from 5 to 3 although the new handler is for timer 1: one timer handler makes the
  // kind's other timers count as well.
  EXPECT_EQ(idle.timers[0], 3);
  EXPECT_THAT(log, ElementsAre("timer1:" + std::to_string(child.id)));
}

// At 0.5 per frame, seven frames give 3.5. The eighth reaches 4, the sprite's frame count, and
// wraps to 0 before the event is raised.
TEST_F(FrameTest, AnimationWrapsAndRaisesAnimationEnd) {
  std::vector<double> frames_at_end;
  ObjectKind& k = rt.define_kind(actor_kind, "Actor");
  k.sprite = anim4_sprite;
  k.on(EventType::animation_end, [&](Runtime&, Instance& i) {
    frames_at_end.push_back(i.frame);
    // Values written here must survive the frame: the animation does not advance again after the
    // event, so 3 is what remains.
    i.frame = 3;  // stop on the last frame, as a body does
    i.anim_speed = 0;
  });
  start_room();
  Instance& a = rt.create(actor_kind, 0, 0);
  a.anim_speed = 0.5;
  run_frames(rt, 7);
  EXPECT_EQ(a.frame, 3.5);
  run_frames(rt, 1);
  EXPECT_THAT(frames_at_end, ElementsAre(0.0));
  EXPECT_EQ(a.frame, 3);
  run_frames(rt, 3);
  EXPECT_EQ(a.frame, 3);
}

// A child's own handler replaces the parent's for that event, while events it does not handle fall
// through to the parent's handlers.
TEST_F(FrameTest, ChildInheritsHandlersAndCanCallItsParentExplicitly) {
  rt.define_kind(actor_kind, "Parent")
      .on(EventType::create, note("parent-create"))
      .on(EventType::step, note("parent-step"))
      .on_user(12, note("parent-user12"));
  rt.define_kind(child_kind, "Child", actor_kind).on(EventType::create, [this](Runtime& r, Instance& i) {
    log.push_back("child-create");
    // Runs the parent's create handler on the same instance; without this call "parent-create"
    // would not be logged.
    r.event_inherited(i);
  });
  start_room();
  Instance& c = rt.create(child_kind, 0, 0);
  rt.event_user(c, 12);
  rt.step_frame();
  const std::string id = ":" + std::to_string(c.id);
  EXPECT_THAT(log, ElementsAre("child-create", "parent-create" + id, "parent-user12" + id, "parent-step" + id));
  EXPECT_EQ(rt.count(actor_kind), 1);  // queries by kind include children
  EXPECT_TRUE(rt.is_a(child_kind, actor_kind));
  EXPECT_FALSE(rt.is_a(actor_kind, child_kind));
}

// Events are delivered in posting order, with those a poller adds in this frame included. One
// posted from inside a network handler is held for the next frame.
TEST_F(FrameTest, NetworkEventsArriveBetweenFramesBeforeBeginStep) {
  std::vector<std::string> got;
  rt.define_kind(actor_kind, "Actor")
      .on(EventType::async_network, [&](Runtime& r, Instance&) {
        const SocketEvent* ev = r.async_network();
        // A fatal assertion leaves only this lambda, not the test, but it does prevent the
        // dereference on the next line.
        ASSERT_NE(ev, nullptr);
        got.emplace_back(ev->bytes.begin(), ev->bytes.end());
        if (got.size() == 1) r.post_async_network({7, SocketEvent::Kind::data, {'z'}});
      })
      .on(EventType::begin_step, [&](Runtime& r, Instance&) {
        // The current event is exposed only during delivery; by begin step the pointer is null
        // again.
        EXPECT_EQ(r.async_network(), nullptr);
        got.push_back("begin");
      });
  start_room();
  rt.create(actor_kind, 0, 0);
  // The socket layer's poller posts what arrived.
  rt.add_poller([&] {
    // Frame 0 only, so the second frame delivers nothing but the held-back 'z'.
    if (rt.frame_count() == 0) rt.post_async_network({3, SocketEvent::Kind::data, {'a', 'b'}});
  });
  rt.post_async_network({3, SocketEvent::Kind::connect, {}});
  rt.step_frame();
  EXPECT_THAT(got, ElementsAre("", "ab", "begin"));  // one posted while delivering waits
  rt.step_frame();
  EXPECT_THAT(got, ElementsAre("", "ab", "begin", "z", "begin"));
}

// The request made in step does not cut the frame short: draw still runs, then game end. Of the
// five frames asked for, one completes.
TEST_F(FrameTest, GameEndRunsAtTheEndOfTheFrameAndStopsTheRuntime) {
  rt.define_kind(actor_kind, "Actor")
      .on(EventType::step, [](Runtime& r, Instance&) { r.end_game(); })
      .on(EventType::draw, note("draw"))
      .on(EventType::game_end, note("gameend"));
  start_room();
  Instance& a = rt.create(actor_kind, 0, 0);
  run_frames(rt, 5);
  const std::string id = ":" + std::to_string(a.id);
  EXPECT_THAT(log, ElementsAre("draw" + id, "gameend" + id));
  EXPECT_FALSE(rt.running());
  EXPECT_EQ(rt.frame_count(), 1u);
}

// ---------------------------------------------------------------- rooms

struct RoomChangeTest : RuntimeTest {
  InstanceId keeper = no_instance;
  // Starting the runtime enters rm_a, the first room added, so a test begins with instances 5 and
  // 6 alive and their set-up events already in the log.
  void SetUp() override {
    ObjectKind& k = rt.define_kind(keeper_kind, "Keeper");
    k.persistent = true;
    k.on(EventType::room_start, note("keeper-roomstart")).on(EventType::room_end, note("keeper-roomend"));
    rt.define_kind(actor_kind, "Actor")
        .on(EventType::create, note("actor-create"))
        .on(EventType::destroy, note("actor-destroy"))
        .on(EventType::room_end, note("actor-roomend"))
        .on(EventType::draw, [this](Runtime& r, Instance&) { log.push_back("draw-in-" + r.room_name()); });
    RoomData a;
    a.name = "rm_a";
    // The second value is the instance's fixed id, which lets the tests name 5, 6 and 7 directly.
    a.placements.push_back({keeper_kind, 5, 0, 0, {}});
    a.placements.push_back({actor_kind, 6, 0, 0, {}});
    RoomData b;
    b.name = "rm_b";
    // "depth" sets the built-in field, while "label" becomes a variable read back with var().
    b.placements.push_back({actor_kind, 7, 0, 0, {{"depth", Value(-5)}, {"label", Value("placed")}}});
    rt.add_room(a);
    rt.add_room(b);
    rt.start();
    keeper = 5;
  }
};

TEST_F(RoomChangeTest, ChangeHappensAtTheEndOfTheFrameAndPersistentInstancesSurvive) {
  ASSERT_TRUE(rt.exists(6));
  // Drops the create and room-start entries left by the set-up.
  log.clear();
  rt.goto_next();
  EXPECT_EQ(rt.room_name(), "rm_a");  // only requested
  rt.step_frame();
  // The old room is drawn once more, then room end runs for both instances, then the new room's
  // instances are created, and room start comes last.
  EXPECT_THAT(log, ElementsAre("draw-in-rm_a", "keeper-roomend:5", "actor-roomend:6", "actor-create:7",
                               "keeper-roomstart:5"));
  EXPECT_EQ(rt.room_name(), "rm_b");
  EXPECT_FALSE(rt.exists(6));  // left behind without a destroy event
  ASSERT_TRUE(rt.exists(keeper));
  // The survivor keeps its place before the new room's instances.
  auto all = rt.instances(all_kinds);
  // Stops the test before the indexing below if an instance is missing.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->id, keeper);
  EXPECT_EQ(all[1]->depth, -5);
  EXPECT_EQ(all[1]->var("label"), Value("placed"));
}

// A door measures its box from its scale in its create event, so the room's
// values must be in place before it runs; what the create event sets itself
// stands.
TEST_F(RuntimeTest, APlacedInstanceSeesItsRoomValuesInItsCreateEvent) {
  std::vector<std::string> seen;
  rt.define_kind(actor_kind, "Door").on(EventType::create, [&](Runtime&, Instance& self) {
    seen.push_back(Value(self.xscale).str() + " " + Value(self.angle).str() + " " + Value(self.blend).str() +
                   " " + Value(self.alpha).str() + " " + Value(self.frame).str() + " " + self.var("side").str());
    // Overrides the placed depth of -5, so the final 7 shows that the room's values are not
    // applied again after the create event.
    self.depth = 7;
  });
  RoomData room;
  room.name = "rm_doors";
  // Room data uses the image_ names, which land in the xscale, angle, blend, alpha and frame
  // fields; "side" matches no field and becomes a variable.
  room.placements.push_back({actor_kind, 10, 0, 0,
                             {{"image_xscale", Value(3)}, {"image_angle", Value(90)}, {"image_blend", Value(255)},
                              {"image_alpha", Value(0.5)}, {"image_index", Value(2)}, {"side", Value("left")},
                              {"depth", Value(-5)}}});
  rt.add_room(room);
  rt.start();
  EXPECT_THAT(seen, ElementsAre("3 90 255 0.5 2 left"));
  EXPECT_EQ(rt.find(10)->depth, 7);
}

// The keeper survives the restart, so its placement must not produce a second one: the count stays
// 1.
TEST_F(RoomChangeTest, RestartRecreatesPlacedInstancesButNotAPersistentOne) {
  rt.restart_room();
  rt.step_frame();
  EXPECT_EQ(rt.room_name(), "rm_a");
  EXPECT_EQ(rt.count(keeper_kind), 1);
  EXPECT_EQ(rt.count(actor_kind), 1);
  EXPECT_TRUE(rt.exists(6));  // the same fixed id again
}

TEST_F(RoomChangeTest, OnScreenKeysOfTheLastRoomStopActing) {
  // Each room's screen adds its keys in a create event; one left from rm_a
  // must not answer in rm_b, and a finger still on it lets go cleanly.
  Input& in = rt.input();
  in.add_virtual_key(0, 0, 10, 10, key::escape);
  // Actor 6 already exists by now, so this handler first runs for the actor placed in rm_b.
  rt.kind_mut(actor_kind)->on(EventType::create, [](Runtime& r, Instance&) {
    r.input().add_virtual_key(20, 0, 10, 10, key::enter);
  });
  in.pointer_down(1, 5, 5);
  rt.goto_next();
  rt.step_frame();
  ASSERT_EQ(rt.room_name(), "rm_b");
  // The rectangle is gone but the finger is still down, so the key stays held until that same
  // pointer lifts.
  EXPECT_TRUE(in.key_held(key::escape));
  in.pointer_up(1, 5, 5);
  rt.step_frame();
  EXPECT_FALSE(in.key_held(key::escape));
  in.pointer_down(0, 5, 5);  // where the old key was
  EXPECT_FALSE(in.key_pressed(key::escape));
  in.pointer_up(0, 5, 5);
  rt.step_frame();
  in.pointer_down(0, 25, 5);  // the new room's key
  EXPECT_TRUE(in.key_pressed(key::enter));
}

// A pending room of -1 means that no change is requested. Going back from the first room and
// forward from the last both leave it there.
TEST_F(RoomChangeTest, MovesPastEitherEndOfTheOrderAreIgnored) {
  rt.goto_previous();
  EXPECT_EQ(rt.pending_room(), -1);
  rt.goto_room(1);
  rt.step_frame();
  rt.goto_next();
  EXPECT_EQ(rt.pending_room(), -1);
  EXPECT_EQ(rt.room_index("rm_b"), 1);
}

// --------------------------------------------------------------- drawing

struct RecordingBackend : DrawBackend {
  // The test's draw_screen handler appends here too, so backend calls and events share one order.
  std::vector<std::string> calls;
  void begin_frame(Runtime&, int w, int h) override { calls.push_back("frame " + std::to_string(w) + "x" + std::to_string(h)); }
  void begin_view(Runtime&, int index, const View& v) override {
    // The cast keeps fractions out of the text, since to_string writes a floating value with six
    // decimals.
    calls.push_back("view " + std::to_string(index) + " at " + std::to_string(static_cast<int>(v.x)));
  }
  void draw_background(Runtime&, const Background& bg) override { calls.push_back("bg " + std::to_string(bg.image)); }
  void draw_instance(Runtime&, const Instance& i) override { calls.push_back("inst " + std::to_string(i.id)); }
  void end_view(Runtime&, int index) override { calls.push_back("endview " + std::to_string(index)); }
  void begin_screen_layer(Runtime&, int w, int h) override { calls.push_back("screen " + std::to_string(w) + "x" + std::to_string(h)); }
  void end_frame(Runtime&) override { calls.push_back("endframe"); }
};

// Larger depths are drawn first, and equal depths keep creation order. The instance at -10 is
// created first but drawn last, in both views and on the screen layer.
TEST_F(FrameTest, DrawsEachVisibleViewByDepthThenTheScreenLayer) {
  RecordingBackend be;
  rt.set_draw_backend(&be);
  // Differs from the 640 x 480 room, so the sizes recorded for the frame and screen layer must
  // come from the surface.
  rt.set_surface_size(568, 320);
  ObjectKind& k = rt.define_kind(actor_kind, "Actor");
  k.sprite = box16_sprite;
  k.on(EventType::draw_screen, [&](Runtime&, Instance& i) { be.calls.push_back("gui " + std::to_string(i.id)); });
  start_room();
  rt.backgrounds().push_back({});
  rt.backgrounds().back().image = 9;
  Instance& front = rt.create(actor_kind, 0, 0);
  front.depth = -10;
  Instance& back1 = rt.create(actor_kind, 0, 0);
  back1.depth = 5;
  Instance& back2 = rt.create(actor_kind, 0, 0);
  back2.depth = 5;
  Instance& hidden = rt.create(actor_kind, 0, 0);
  // Must be absent from the views and from the screen layer alike.
  hidden.visible = false;
  rt.views_enabled = true;
  rt.view(0).visible = true;
  // View 1 stays invisible, so the recorded indices jump from 0 to 2.
  rt.view(2).visible = true;
  rt.view(2).x = 100;
  rt.step_frame();
  auto s = [](const Instance& i) { return std::to_string(i.id); };
  EXPECT_THAT(be.calls,
              ElementsAre("frame 568x320", "view 0 at 0", "bg 9", "inst " + s(back1), "inst " + s(back2),
                          "inst " + s(front), "endview 0", "view 2 at 100", "bg 9", "inst " + s(back1),
                          "inst " + s(back2), "inst " + s(front), "endview 2", "screen 568x320",
                          "gui " + s(back1), "gui " + s(back2), "gui " + s(front), "endframe"));
}

}  // namespace
}  // namespace eng::testing
