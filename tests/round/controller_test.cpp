// The round controller: its fields at creation, the five keys in each
// room and panel state, the kill cooldown and the room's view.
#include <functional>

#include "engine/gfx/gfx.h"

#include "tests/round/round_fixture.h"

namespace world::testing {
namespace {

// The controller with stand-ins for the targets and what use and act do.
class RoundController : public RoundTest {
 protected:
  void SetUp() override {
    RoundRoutines& r = round_routines(rt);
    r.check_object = [this](eng::Runtime&) { return object; };
    r.check_player = [this](eng::Runtime&) { return target; };
    r.use_map_object = [this](eng::Runtime&, eng::Instance& i) { used.push_back(i.id); };
    r.use_player = [this](eng::Runtime&, eng::Instance& i) { acted.push_back(i.id); };
  }
  // With no_target in both, use and act find nothing until a test names an instance.
  eng::InstanceId object = no_target, target = no_target;
  std::vector<eng::InstanceId> used, acted;
};

TEST_F(RoundController, CreationSetsTheFieldsForTheRoomAndMode) {
  s->kill_cooldown = 10;
  s->kill_distance = 80;
  start(rm_map1);
  // The cooldown is kept in frames, 60 for each unit of kill_cooldown: 10 gives 600.
  EXPECT_EQ(fields().time_to_kill, 600);
  EXPECT_EQ(fields().kill_distance, 80);
  EXPECT_EQ(fields().minutes, 2);  // offline: two minutes whatever round_time says
  EXPECT_EQ(fields().vw, s->width);
  EXPECT_EQ(fields().subtext[0], game::language_text(*s, 38));
  EXPECT_EQ(fields().subtext[3], game::language_text(*s, 41));
}

TEST_F(RoundController, OnlineTheRoundClockStartsAtTheRoundTime) {
  s->online = 1;
  s->round_time = 5;
  start(rm_map1);
  EXPECT_EQ(fields().minutes, 5);
}

TEST_F(RoundController, InfectedModeHasAShortCooldownAndNoPerks) {
  s->mode = game::mode_infected;
  // Perks made before the controller's create runs, as the map places them.
  rt.start(rt.room_index(rm_lobby));
  for (int k : {kinds::Perk1, kinds::Perk2, kinds::Perk3, kinds::Perk4}) rt.create(k, 0, 0);
  // The controller already exists when the perks are made, so its create event is run again by
  // hand to let it see them.
  rt.perform(controller(), {eng::EventType::create, 0});
  EXPECT_EQ(rt.count(kinds::Perk1), 1);  // the lobby keeps its objects

  rt.goto_room(rt.room_index(rm_map1));
  // goto_room only asks for the change; the frame carries it out, and the perks must be made after
  // it to be in the map.
  rt.step_frame();
  for (int k : {kinds::Perk1, kinds::Perk2, kinds::Perk3, kinds::Perk4}) rt.create(k, 0, 0);
  rt.perform(controller(), {eng::EventType::create, 0});
  // 180 instead of the usual 600. As acting is allowed from 60 down, the wait is 120 counted
  // frames rather than 540.
  EXPECT_EQ(fields().time_to_kill, 180);
  EXPECT_EQ(fields().minutes, 2);
  for (int k : {kinds::Perk1, kinds::Perk2, kinds::Perk3, kinds::Perk4}) EXPECT_EQ(rt.count(k), 0);
}

TEST_F(RoundController, ViewZeroTakesTheLogicalScreenAtRoomStart) {
  // Set before the start, because the view copies the size when the room begins.
  s->width = 569;
  s->height = 320;
  start(rm_map1);
  EXPECT_EQ(rt.view(0).width, 569);
  EXPECT_EQ(rt.view(0).height, 320);
  EXPECT_EQ(rt.view(0).port_width, 569);
}

TEST_F(RoundController, AnOnScreenKeyActsLikeItsKey) {
  s->width = 569;
  start(rm_map1);
  OnScreenKey menu = controller_keys(569)[2];
  // Guards the index 2 above: if the order of the keys changes, the test stops here instead of
  // pressing another key.
  ASSERT_EQ(menu.code, round_key::menu);
  // The press and the release each get a frame of their own, at the middle of the key, because the
  // keys act on release.
  rt.input().pointer_down(0, menu.x + menu.w / 2, menu.y + menu.h / 2);
  rt.step_frame();
  rt.input().pointer_up(0, menu.x + menu.w / 2, menu.y + menu.h / 2);
  rt.step_frame();
  EXPECT_EQ(fields().enable_pause_menu, 1);
}

// One row: where, what is open beforehand, which key is released, and
// what the controller's fields show afterwards.
struct KeyCase {
  const char* name;
  const char* room;
  // Runs once the room is entered and the player is placed, so what it sets is not overwritten by
  // the controller's creation.
  std::function<void(RoundTest&, ControllerFields&)> before;
  int key;
  std::function<void(RoundTest&, const ControllerFields&)> after;
};

// The two buttons and the joystick are switched together: off while a panel is open, on again when
// it closes.
void inputs(const ControllerFields& c, int on) {
  EXPECT_EQ(c.enable_button_1, on);
  EXPECT_EQ(c.enable_button_2, on);
  EXPECT_EQ(c.enable_joystick, on);
}

// All rows run in one runtime. Some leave flags set, such as enable_pause_menu, which would block
// the keys of later rows, so each row depends on entering its room to get a controller with fresh
// fields.
TEST_F(RoundController, TheFiveKeysInEachRoomAndState) {
  auto nothing = [](RoundTest&, ControllerFields&) {};
  const KeyCase cases[] = {
      {"menu opens the pause menu in the lobby", rm_lobby,
       [](RoundTest& t, ControllerFields& c) {
         // Opens what the pause menu has to shut and sets the player walking, so that the zeros
         // checked afterwards are the work of the key.
         c.enable_customise_menu = 1;
         c.enable_lobby_window = 1;
         t.rt.create(game::kinds::Keyboard, 0, 0);
         t.player()->set_motion(90, 4);
         t.player()->anim_speed = 0.3;
         t.player()->frame = 3;
       },
       round_key::menu,
       [](RoundTest& t, const ControllerFields& c) {
         EXPECT_EQ(c.enable_pause_menu, 1);
         inputs(c, 0);
         EXPECT_EQ(c.enable_customise_menu, 0);
         EXPECT_EQ(c.enable_lobby_window, 0);
         EXPECT_EQ(c.enable_chat_log, 0);
         EXPECT_EQ(t.rt.count(game::kinds::Keyboard), 0);
         EXPECT_EQ(t.player()->speed(), 0);
         EXPECT_EQ(t.player()->frame, 0);
         EXPECT_EQ(t.player()->anim_speed, 0);
       }},
      {"menu opens the pause menu on the map", rm_map1, nothing, round_key::menu,
       [](RoundTest&, const ControllerFields& c) { EXPECT_EQ(c.enable_pause_menu, 1); }},
      {"menu closes the pause menu", rm_map1,
       [](RoundTest&, ControllerFields& c) {
         c.enable_pause_menu = 1;
         // Off by hand, as opening the menu would have left them; otherwise the check for 1 would
         // pass without the key doing anything.
         c.enable_button_1 = c.enable_button_2 = c.enable_joystick = 0;
       },
       round_key::menu,
       [](RoundTest&, const ControllerFields& c) {
         EXPECT_EQ(c.enable_pause_menu, 0);
         inputs(c, 1);
       }},
      {"closing the pause menu in a meeting leaves the controls off", rm_map1,
       [](RoundTest&, ControllerFields& c) {
         c.enable_pause_menu = 1;
         // The meeting flag is the only difference from the row before, and it keeps the controls
         // from coming back.
         c.enable_chat_window = 1;
         c.enable_button_1 = c.enable_button_2 = c.enable_joystick = 0;
       },
       round_key::menu,
       [](RoundTest&, const ControllerFields& c) {
         EXPECT_EQ(c.enable_pause_menu, 0);
         inputs(c, 0);
       }},
      {"chat opens the chat panel in the lobby", rm_lobby, nothing, round_key::chat,
       [](RoundTest&, const ControllerFields& c) {
         EXPECT_EQ(c.enable_chat_log, 1);
         inputs(c, 0);
       }},
      {"chat closes it and clears the new-line mark", rm_lobby,
       [](RoundTest&, ControllerFields& c) {
         c.enable_chat_log = 1;
         c.chat_new = 1;
         c.enable_button_1 = c.enable_button_2 = c.enable_joystick = 0;
       },
       round_key::chat,
       [](RoundTest&, const ControllerFields& c) {
         EXPECT_EQ(c.enable_chat_log, 0);
         EXPECT_EQ(c.chat_new, 0);
         inputs(c, 1);
       }},
      {"chat does nothing on the map", rm_map1, nothing, round_key::chat,
       [](RoundTest&, const ControllerFields& c) {
         EXPECT_EQ(c.enable_chat_log, 0);
         inputs(c, 1);
       }},
      {"chat does nothing under the pause menu", rm_lobby,
       [](RoundTest&, ControllerFields& c) { c.enable_pause_menu = 1; }, round_key::chat,
       [](RoundTest&, const ControllerFields& c) { EXPECT_EQ(c.enable_chat_log, 0); }},
      {"chat does nothing over the lobby window", rm_lobby,
       [](RoundTest&, ControllerFields& c) { c.enable_lobby_window = 1; }, round_key::chat,
       [](RoundTest&, const ControllerFields& c) { EXPECT_EQ(c.enable_chat_log, 0); }},
      {"chat does nothing over the customise menu", rm_lobby,
       [](RoundTest&, ControllerFields& c) { c.enable_customise_menu = 1; }, round_key::chat,
       [](RoundTest&, const ControllerFields& c) { EXPECT_EQ(c.enable_chat_log, 0); }},
      {"list opens the lobby window and closes the customise menu", rm_lobby,
       [](RoundTest&, ControllerFields& c) { c.enable_customise_menu = 1; }, round_key::list,
       [](RoundTest&, const ControllerFields& c) {
         EXPECT_EQ(c.enable_lobby_window, 1);
         EXPECT_EQ(c.enable_customise_menu, 0);
         inputs(c, 0);
       }},
      {"list closes the window, the chat panel and the friends list", rm_lobby,
       [](RoundTest&, ControllerFields& c) {
         // One press shuts all three, so the controls may come back on with no panel left open.
         c.enable_lobby_window = c.enable_chat_log = c.enable_friends_list = 1;
         c.enable_button_1 = c.enable_button_2 = c.enable_joystick = 0;
       },
       round_key::list,
       [](RoundTest&, const ControllerFields& c) {
         EXPECT_EQ(c.enable_lobby_window, 0);
         EXPECT_EQ(c.enable_chat_log, 0);
         EXPECT_EQ(c.enable_friends_list, 0);
         inputs(c, 1);
       }},
      {"list does nothing while a keyboard is open", rm_lobby,
       [](RoundTest& t, ControllerFields&) { t.rt.create(game::kinds::Keyboard, 0, 0); }, round_key::list,
       [](RoundTest&, const ControllerFields& c) { EXPECT_EQ(c.enable_lobby_window, 0); }},
      {"list does nothing under the pause menu", rm_lobby,
       [](RoundTest&, ControllerFields& c) { c.enable_pause_menu = 1; }, round_key::list,
       [](RoundTest&, const ControllerFields& c) { EXPECT_EQ(c.enable_lobby_window, 0); }},
      {"list does nothing on the map", rm_map1, nothing, round_key::list,
       [](RoundTest&, const ControllerFields& c) { EXPECT_EQ(c.enable_lobby_window, 0); }},
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.name);
    eng::Runtime& r = rt;
    r.goto_room(r.room_index(k.room));
    r.step_frame();
    // Removes the players already in the room, so that player() in the row's functions can only
    // mean the one created below.
    for (eng::Instance* p : r.instances(kinds::Player)) r.destroy(*p);
    // A keyboard left behind would stop the list key in a later row.
    for (eng::Instance* kb : r.instances(game::kinds::Keyboard)) r.destroy(*kb);
    r.create(kinds::Player, 500, 500);
    k.before(*this, fields());
    r.input().key_down(k.key);
    r.step_frame();
    r.input().key_up(k.key);
    r.step_frame();
    k.after(*this, fields());
  }
}

TEST_F(RoundController, UseRunsOnTheNearestObjectAndLightsTheButton) {
  start(rm_map1);
  object = rt.create(kinds::Storage, 900, 900).id;
  release(round_key::use);
  EXPECT_EQ(used, std::vector<eng::InstanceId>{object});
  EXPECT_EQ(fields().alpha_use_button, 1);
  object = no_target;
  release(round_key::use);
  // Still the one use from before: without an object the key does nothing and the button goes back
  // to half alpha.
  EXPECT_EQ(used.size(), 1u);
  EXPECT_EQ(fields().alpha_use_button, 0.5);
}

TEST_F(RoundController, NothingIsUsedOrActedOnUnderThePauseMenuOrWithoutAPlayer) {
  start(rm_map1);
  // Crew have no cooldown to wait for in this mode, so only the pause menu, and later the missing
  // player, can hold back act.
  s->team = game::team_crew;
  object = target = rt.create(kinds::DummyPlayer, 900, 900).id;
  fields().enable_pause_menu = 1;
  release(round_key::use);
  release(round_key::act);
  // Closed again before the player goes, so that the second pair of releases tests the missing
  // player alone.
  fields().enable_pause_menu = 0;
  rt.destroy(*player());
  release(round_key::use);
  release(round_key::act);
  EXPECT_TRUE(used.empty());
  EXPECT_TRUE(acted.empty());
}

TEST_F(RoundController, CrewReportAtOnceAgainAndAgainButNeverInTheLobby) {
  s->team = game::team_crew;
  start(rm_lobby);
  target = rt.create(kinds::DeadPlayer, 600, 600).id;
  release(round_key::act);
  // A target is set and crew need not wait, so it is the room that stops the report.
  EXPECT_TRUE(acted.empty());

  rt.goto_room(rt.room_index(rm_map1));
  rt.step_frame();
  // The map needs a player and a body of its own, since act does nothing without a player.
  rt.create(kinds::Player, 500, 500);
  target = rt.create(kinds::DeadPlayer, 600, 600).id;
  release(round_key::act);
  // A second release straight after the first also acts: a crew report starts no wait.
  release(round_key::act);
  EXPECT_EQ(acted.size(), 2u);
  EXPECT_EQ(fields().alpha_act_button, 1);
}

TEST_F(RoundController, TheImposterActsOnlyOnceTheCooldownIsDown) {
  s->team = game::team_imposter;
  start(rm_map1);
  target = rt.create(kinds::DummyPlayer, 600, 600).id;
  release(round_key::act);
  EXPECT_TRUE(acted.empty());
  EXPECT_EQ(fields().alpha_act_button, 0.5);
  // A counter at 61 as the frame begins reaches 60 and acts in that frame.
  fields().time_to_kill = 62;
  rt.input().key_down(round_key::act);
  rt.step_frame();
  // Holding the key down does not act. The release frame below lowers the counter first and checks
  // it afterwards, so 61 becomes 60 and is already low enough.
  EXPECT_EQ(fields().time_to_kill, 61);
  rt.input().key_up(round_key::act);
  rt.step_frame();
  EXPECT_EQ(acted.size(), 1u);
  EXPECT_EQ(fields().time_to_kill, 60);
  EXPECT_EQ(fields().alpha_act_button, 1);
}

// Outside infected mode crew act at once; here the counter starts at 180 and has not come down to
// 60 by the time of the release.
TEST_F(RoundController, SurvivorsInInfectedModeWaitForTheCooldownToo) {
  s->mode = game::mode_infected;
  s->team = game::team_crew;
  start(rm_map1);
  target = rt.create(kinds::DummyPlayer, 600, 600).id;
  release(round_key::act);
  EXPECT_TRUE(acted.empty());
}

TEST_F(RoundController, TheDefaultCooldownEndsOnCountedFrame540) {
  s->team = game::team_imposter;
  start(rm_map1);
  target = rt.create(kinds::DummyPlayer, 600, 600).id;
  // Frames that are not counted: pause menu, a Fade, no Player.
  fields().enable_pause_menu = 1;
  for (int i = 0; i < 5; ++i) rt.step_frame();
  fields().enable_pause_menu = 0;
  eng::Instance& fade = rt.create(kinds::Fade, 0, 0);
  for (int i = 0; i < 5; ++i) rt.step_frame();
  rt.destroy(fade);
  rt.destroy(*player());
  for (int i = 0; i < 5; ++i) rt.step_frame();
  // None of the 15 frames above was counted, so the full 600 is still to run.
  EXPECT_EQ(fields().time_to_kill, 600);
  rt.create(kinds::Player, 500, 500);

  // 600 less 539 is 61, one above the limit, so the button is still dim; the next frame brings 60
  // and lights it.
  for (int i = 0; i < 539; ++i) rt.step_frame();
  EXPECT_EQ(fields().time_to_kill, 61);
  EXPECT_EQ(fields().alpha_act_button, 0.5);
  rt.step_frame();
  EXPECT_EQ(fields().time_to_kill, 60);
  EXPECT_EQ(fields().alpha_act_button, 1);
  for (int i = 0; i < 10; ++i) rt.step_frame();
  EXPECT_EQ(fields().time_to_kill, 60);  // it stops there
}

// The counter falls by one a frame here too, 600 to 590 in ten, although act does nothing in the
// lobby.
TEST_F(RoundController, TheLobbyCooldownStillRunsDown) {
  s->team = game::team_imposter;
  start(rm_lobby);
  for (int i = 0; i < 10; ++i) rt.step_frame();
  EXPECT_EQ(fields().time_to_kill, 590);
}

TEST_F(RoundController, TheStepRunsTheSessionUpkeepInOrder) {
  std::vector<std::string> calls;
  RoundRoutines& r = round_routines(rt);
  r.check_object = [&](eng::Runtime&) { calls.push_back("check_object"); return no_target; };
  r.check_player = [&](eng::Runtime&) { calls.push_back("check_player"); return no_target; };
  r.players_leave = [&](eng::Runtime&) { calls.push_back("players_leave"); };
  r.host_handover = [&](eng::Runtime&) { calls.push_back("host_handover"); };
  r.kick_inactivity = [&](eng::Runtime&) { calls.push_back("kick_inactivity"); };
  start(rm_map1);
  rt.step_frame();
  // The whole list is compared, so one frame must call each routine exactly once: targets first,
  // then the players who left, the host and the inactive.
  EXPECT_EQ(calls, (std::vector<std::string>{"check_object", "check_player", "players_leave", "host_handover",
                                             "kick_inactivity"}));
}

}  // namespace
}  // namespace world::testing

namespace world::testing {
namespace {

TEST_F(RoundController, TheRoomEndFreesTheSurfacesTheControllerMade) {
  eng::Renderer renderer;
  // Must be set before the start, because the controller makes its surfaces when it is created.
  s->drawing.renderer = &renderer;
  start(rm_lobby);
  // A copy, not a reference: this controller goes with the lobby, and its ids are still needed to
  // ask the renderer about them.
  const ControllerFields lobby = fields();
  for (int id : {lobby.chatlog, lobby.settings_menu, lobby.store_menu, lobby.lobby_menu}) {
    ASSERT_GE(id, 0);
    EXPECT_TRUE(renderer.surface_exists(id));
    EXPECT_EQ(renderer.surface_width(id), s->width);
  }
  rt.goto_room(rt.room_index(rm_map1));
  rt.step_frame();
  // The map has made its own chat panel surface by now, so this also shows that the freed chatlog
  // id was not handed out again.
  for (int id : {lobby.chatlog, lobby.settings_menu, lobby.store_menu, lobby.lobby_menu})
    EXPECT_FALSE(renderer.surface_exists(id));
  EXPECT_EQ(fields().settings_menu, -1);  // the map makes only the chat panel's
  const int chatlog = fields().chatlog;
  EXPECT_TRUE(renderer.surface_exists(chatlog));
  // The overlay's surfaces go with the map.
  s->s = renderer.surface_create(8, 8);
  s->s2 = renderer.surface_create(8, 8);
  // The ids are copied because both session fields read -1 once the room has ended.
  const int overlay[] = {s->s, s->s2};
  rt.goto_room(rt.room_index(rm_lobby));
  rt.step_frame();
  EXPECT_FALSE(renderer.surface_exists(chatlog));
  for (int id : overlay) EXPECT_FALSE(renderer.surface_exists(id));
  EXPECT_EQ(s->s, -1);
  EXPECT_EQ(s->s2, -1);
  // The renderer is local to this test while the session belongs to the fixture, so the pointer is
  // cleared before it would dangle.
  s->drawing.renderer = nullptr;
}

}  // namespace
}  // namespace world::testing
