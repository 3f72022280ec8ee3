// The controller on a headless runtime: start-up, the network watch, the
// frame, screenshots and the two small screen objects.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core_fixture.h"
#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"

namespace game {
namespace {

// Runs the controller's kinds on a real runtime, with a recording network client and media
// callbacks that only note what they were asked. SetUp registers kinds and rooms but does not
// start the runtime, so a test can first write a save file, change the platform or swap a
// callback, and then call launch().
class Controller : public testing::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    State& s = rt.emplace<State>();
    s.data_dir = dir;
    s.network = &net;
    // Only three sprite numbers have names: 43 and 44 are heads and 1 is a walking body. Any other
    // number gives an empty name, which the saved-colour tests rely on.
    s.media.sprite_name = [](int n) -> std::string {
      if (n == 43) return "spr_red_head";
      if (n == 44) return "spr_blue_head";
      return n == 1 ? "spr_red_walk" : "";
    };
    // A negative gain stands for silence. Since play_soundtrack stores the gain it is given, the
    // fake reports a playing tune from the first start on.
    s.media.soundtrack_playing = [this] { return soundtrack_gain >= 0; };
    s.media.play_soundtrack = [this](double gain) {
      soundtrack_gain = gain;
      ++soundtrack_starts;
    };
    // Leaves a small real file at the path, so tests can look for the picture on disk as well as
    // in shots.
    s.media.save_frame = [this](const std::filesystem::path& p) {
      shots.push_back(p);
      std::ofstream(p) << "png";
      return true;
    };
    define_core_kinds(rt);
    define_main_menu(rt);
    rt.define_kind(kinds::Keyboard, "Keyboard");
    rt.define_kind(kinds::OtherPlayer, "OtherPlayer");
    add_core_rooms(rt);
    add_main_menu_room(rt);
    // An empty room that gives tests somewhere to be other than the main menu.
    eng::RoomData lobby;
    lobby.name = "rm_lobby";
    rt.add_room(lobby);
  }

  // Opens the first room, whose create events run before start() returns. Whatever the start-up
  // reads must be in place by then.
  void launch() { rt.start(0); }
  void frames(int n) { eng::run_frames(rt, static_cast<uint64_t>(n)); }
  State& s() { return rt.get<State>(); }
  // A short tune as the soundtrack, played through the mixer.
  int soundtrack_through(eng::Mixer& mixer) {
    eng::SoundData tune;
    tune.samples.assign(2 * 4410, 100);
    int track = mixer.add_sound(tune);
    // Has to come before launch(), so that the start-up plays its tune through the mixer and not
    // through the fake callbacks from SetUp.
    use_mixer_for_soundtrack(s(), mixer, track);
    return track;
  }

  eng::Runtime rt;
  double soundtrack_gain = -1;
  int soundtrack_starts = 0;
  std::vector<std::filesystem::path> shots;
};

// The client's whole set-up in order. It is compared as a complete list, so an extra, missing or
// moved call fails the test.
const std::vector<std::string> set_up_calls = {
    "cvn_init", "cvn_settings 1 1 2 3", "cvn_script_set_session_change", "cvn_script_set_p2p",
    "cvn_script_set_connection_lost", "cvn_optimize_variables 1 0", "cvn_debug_hide_errors"};

TEST_F(Controller, StartUpRunsItsStepsInOrderAndMovesToTheMainMenu) {
  // Written before launch because the start-up reads it. Each value is checked again below, and
  // the colour and hat are valid ones that must come through unchanged.
  std::ofstream(dir / "savedata.ini") << "[settings]\nvolume = 0.4\nperk = 200\ncolour = 44\nhat = 105\n";
  rt.platform().display_width = 1920;
  rt.platform().display_height = 1080;
  launch();
  // The create event ran inside start(): set-up first, nothing else of the
  // client yet.
  EXPECT_EQ(net.calls, set_up_calls);
  EXPECT_EQ(rt.room_name(), "rm_init");
  // The width takes the display's shape at a height of 320: 320 * 1920 / 1080 is 568.9, rounded to
  // 569.
  EXPECT_EQ(s().width, 569);
  EXPECT_EQ(s().height, 320);
  EXPECT_EQ(rt.surface_width(), 569);
  EXPECT_EQ(rt.surface_height(), 320);
  EXPECT_EQ(rt.frame_rate(), 60);
  EXPECT_EQ(s().version, 131);
  // Width counts columns and height counts rows, so a row added to players needs five values and
  // one added to friends needs three.
  EXPECT_EQ(s().players.width(), 5);
  EXPECT_EQ(s().chat_log.width(), 4);
  EXPECT_EQ(s().friends.width(), 3);
  EXPECT_EQ(s().invites.width(), 2);
  EXPECT_EQ(s().players_left.width(), 2);
  EXPECT_EQ(s().players_infected.width(), 2);
  EXPECT_EQ(s().languages.height(), 100);
  EXPECT_EQ(s().colours.height(), 13);
  EXPECT_EQ(s().hats_list.height(), 15);
  EXPECT_EQ(s().settings.height(), 7);
  EXPECT_EQ(s().perks_list.num(perks_col::use, 2), 1);  // the saved perk, read before the perks
  // Spot checks of the tables as the start-up built them.
  const struct {
    int column, row;
    const char* text;
  } texts[] = {{0, 0, "english"},           {3, 0, "russian"},     {0, 33, "Crew member"},
               {1, 34, "¿Quién es el impostor?"}, {2, 80, "Cor"}, {3, 11, "НЕ В СЕТИ"}};
  // The column picks the language and the row the phrase, so a shifted row in the table would show
  // up here as the wrong text.
  for (const auto& t : texts) EXPECT_EQ(s().languages.get(t.column, t.row), eng::Value(t.text)) << t.row;
  EXPECT_EQ(s().colours.num(colours_col::sprite, 12), 37);
  EXPECT_EQ(s().hats_list.num(hats_col::item, 14), 116);
  EXPECT_EQ(s().perks_list.num(perks_col::item, 1), 199);
  EXPECT_EQ(s().settings.get(settings_col::setting, setting_row::round_time), eng::Value("2m"));
  EXPECT_EQ(s().kill_distance, 60);
  EXPECT_EQ(s().colour, 44);
  EXPECT_EQ(s().hat, 105);
  EXPECT_DOUBLE_EQ(soundtrack_gain, 0.4);
  EXPECT_EQ(soundtrack_starts, 1);

  frames(1);
  EXPECT_EQ(rt.room_name(), "rm_main");
  // The first begin step sets the client up again: twice at launch.
  EXPECT_EQ(net.count("cvn_init"), 2);
  EXPECT_EQ(s().cvn_is_connected, 1);
  frames(5);
  EXPECT_EQ(net.count("cvn_init"), 2);
  // The client is stepped once a frame from the first frame on: one frame before the room check
  // and five after make six.
  EXPECT_EQ(net.count("cvn_step"), 6);
  EXPECT_EQ(rt.count(kinds::CVN), 1);
}

TEST_F(Controller, AFirstRunWritesOnlyTheVersionWhenTheMenuOpens) {
  launch();
  // Starting up only reads. The file first appears in the next frame, when the main menu opens and
  // saves the version.
  EXPECT_FALSE(std::filesystem::exists(dir / "savedata.ini"));
  frames(1);
  eng::IniFile ini = savefile();
  EXPECT_EQ(ini.read_real("settings", "version", 0), 131);
  EXPECT_EQ(ini.text().find("stats"), std::string::npos);
}

TEST_F(Controller, TheLogicalWidthFollowsAResizedFrame) {
  launch();
  frames(1);
  EXPECT_EQ(s().width, 569);
  rt.set_surface_size(427, 320);  // the window became 4:3
  frames(1);
  // 320 * 4 / 3 is 426.7, rounded to 427. The state picks up the new surface width within one
  // frame, without a restart.
  EXPECT_EQ(s().width, 427);
}

TEST_F(Controller, ASavedColourThatIsNoHeadBecomesTheDefaultHead) {
  // Three values out of range: sprite 1 is a body and not a head, 3 is no hat, and a volume of 9
  // is above the top gain. They become 43, -1 for no hat, and 1.
  std::ofstream(dir / "savedata.ini") << "[settings]\ncolour = 1\nhat = 3\nvolume = 9\n";
  launch();
  EXPECT_EQ(s().colour, 43);
  EXPECT_EQ(s().hat, -1);
  EXPECT_EQ(soundtrack_gain, 1);
}

TEST_F(Controller, AHeadSpriteWithoutABodyIsNoColour) {
  std::ofstream(dir / "savedata.ini") << "[settings]\ncolour = 44\n";
  // Sprite 44 is still named spr_blue_head, so the name alone would accept it. When this callback
  // is set, its answer decides.
  s().media.is_head_sprite = [](int n) { return n == 43; };  // 44 has no walking body
  launch();
  EXPECT_EQ(s().colour, 43);
}

TEST_F(Controller, TheSoundtrackLoopsThroughTheMixerAtTheSavedVolume) {
  std::ofstream(dir / "savedata.ini") << "[settings]\nvolume = 0.3\n";
  eng::Mixer mixer;
  int track = soundtrack_through(mixer);
  launch();
  // Stops the test here if nothing was played, since the lines below index the first entry.
  ASSERT_EQ(mixer.played().size(), 1u);
  EXPECT_EQ(mixer.played()[0].sound, track);
  EXPECT_EQ(mixer.played()[0].priority, 10);
  EXPECT_TRUE(mixer.played()[0].loop);
  EXPECT_DOUBLE_EQ(mixer.played()[0].gain, 0.3);
  mixer.advance(44100);  // a loop outlasts its length
  EXPECT_TRUE(mixer.is_playing(track));
}

TEST_F(Controller, TheMusicButtonsChangeThePlayingSoundtracksGain) {
  eng::Mixer mixer;
  soundtrack_through(mixer);
  launch();
  ASSERT_EQ(mixer.played().size(), 1u);
  int voice = mixer.played()[0].instance;
  set_soundtrack_gain(s(), 0.6);
  EXPECT_DOUBLE_EQ(mixer.gain_of(voice), 0.6);
  set_soundtrack_gain(s(), 1.7);  // kept within 0 to 1
  EXPECT_DOUBLE_EQ(mixer.gain_of(voice), 1);
  // Ordinary comparisons with NaN are false, so NaN can slip through a simple range check. The
  // gain must still be a usable 1 afterwards.
  set_soundtrack_gain(s(), NAN);
  EXPECT_DOUBLE_EQ(mixer.gain_of(voice), 1);
  EXPECT_EQ(mixer.played().size(), 1u);  // the same tune goes on, not a new one
}

TEST_F(Controller, TheSoundtrackIsNotStartedTwice) {
  soundtrack_gain = 0.9;  // already playing
  launch();
  EXPECT_EQ(soundtrack_starts, 0);
}

TEST_F(Controller, LaunchWithoutANetworkSetsUpOnceMoreWhenItComes) {
  // Set before launch, so the create event already runs without a network. It still does its own
  // set-up, which is the single cvn_init counted below; the second one waits for the network.
  rt.platform().network_present = false;
  launch();
  frames(10);
  EXPECT_EQ(net.count("cvn_init"), 1);
  EXPECT_EQ(net.count("cvn_step"), 0);  // no network, no client step
  rt.platform().network_present = true;
  frames(10);
  EXPECT_EQ(net.count("cvn_init"), 2);
  // All ten frames step the client, including the one in which the network came back and the
  // set-up ran.
  EXPECT_EQ(net.count("cvn_step"), 10);
}

// The network lost while online, for one frame or for many: one exit to the
// main menu with the grids cleared, however long the loss lasts, and one
// set-up when the network returns.
struct NetworkLoss {
  const char* name;
  // The full length of the loss in frames, counting the first one, in which the exit happens.
  int frames_lost;
};

class NetworkLostOnline : public Controller, public ::testing::WithParamInterface<NetworkLoss> {};

TEST_P(NetworkLostOnline, GivesOneCleanExitAndOneSetUp) {
  launch();
  frames(2);
  rt.goto_room(rt.room_index("rm_lobby"));
  frames(1);
  ASSERT_EQ(rt.room_name(), "rm_lobby");
  // This flag is what makes a loss end in an exit. With it at 0 the same loss leaves room, roster
  // and error alone, as a later test shows.
  s().online = 1;
  s().players.add_row({"Ann", 43, 0, 0, -1});
  s().friends.add_row({"Ann", 1, 1});
  s().chat_log.add_row({"hi", "Ann", 43, 1});
  s().colours.set(colours_col::chosen, 2, 1);
  // Launch has already stepped and set up the client, so the counts are compared with these
  // starting values and not with zero.
  const int steps_before = net.count("cvn_step");
  const int inits = net.count("cvn_init");

  rt.platform().network_present = false;
  frames(1);
  EXPECT_EQ(rt.room_name(), "rm_main");
  EXPECT_EQ(s().error, "No connection found.");
  EXPECT_EQ(s().players.height(), 0);
  EXPECT_EQ(s().chat_log.height(), 0);
  EXPECT_EQ(s().friends.num(friends_col::in_session, 0), 0);
  EXPECT_EQ(s().colours.column_sum(colours_col::chosen), 0);
  EXPECT_EQ(s().cvn_is_connected, 0);
  EXPECT_EQ(net.count("cvn_step"), steps_before);  // the same frame no longer drives the client

  // Nothing is cleared or said a second time, while lost or after.
  s().error = "";
  // Bob and the empty error are markers: a second run of the exit would remove the row or bring
  // the message back.
  s().players.add_row({"Bob", 44, 0, 0, -1});
  // One lost frame has already run. A loss of 1 therefore adds none here and a loss of 31 adds 30.
  frames(GetParam().frames_lost - 1);
  rt.platform().network_present = true;
  frames(10);
  EXPECT_EQ(net.count("cvn_init"), inits + 1);
  EXPECT_EQ(s().cvn_is_connected, 1);
  EXPECT_EQ(s().players.height(), 1);
  EXPECT_EQ(s().error, "");
}

INSTANTIATE_TEST_SUITE_P(Controller, NetworkLostOnline,
                         ::testing::Values(NetworkLoss{"OneFrame", 1}, NetworkLoss{"ThirtyFrames", 31}),
                         [](const ::testing::TestParamInfo<NetworkLoss>& info) { return info.param.name; });

// Leaving online play ends what outlives rooms (a fade on its way into a
// round): its own room change, later in that frame, would carry the client
// past the main menu.
TEST_F(Controller, LeavingOnlinePlayEndsWhatOutlivesRooms) {
  struct Way {
    const char* name;
    // A plain function pointer is enough because neither lambda captures anything.
    void (*leave)(eng::Runtime&);
  };
  const Way ways[] = {
      {"network lost", [](eng::Runtime& r) { r.platform().network_present = false; }},
      {"connection lost", [](eng::Runtime& r) { cvn_connection_lost(r); }},
  };
  eng::ObjectKind& carrier = rt.define_kind(99, "Carrier");
  carrier.persistent = true;
  // Asks for the lobby in every step. If it outlived the exit, its request would come after the
  // controller's own and win, leaving the client in rm_lobby.
  carrier.on(eng::EventType::step, [](eng::Runtime& r, eng::Instance&) { r.goto_room(r.room_index("rm_lobby")); });
  launch();
  frames(2);
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // The first way leaves the network off, the client offline and the error set. These lines
    // restore the starting state, with a frame for the controller to notice the network before
    // play goes online again.
    rt.platform().network_present = true;
    frames(1);
    s().online = 1;
    s().error = "";
    rt.create(99, 0, 0);
    frames(1);
    ASSERT_EQ(rt.room_name(), "rm_lobby");
    way.leave(rt);
    frames(1);
    EXPECT_EQ(rt.room_name(), "rm_main");
    EXPECT_EQ(rt.count(99), 0);
    // The controller outlives rooms as well, so the clean-up must spare it while it removes the
    // carrier.
    EXPECT_EQ(rt.count(kinds::CVN), 1);
    EXPECT_EQ(s().error, "No connection found.");
  }
}

TEST_F(Controller, ALossOutsideOnlinePlayIsMendedWhenTheNetworkReturns) {
  launch();
  frames(2);
  s().players.add_row({"Player", 43, 0, 0, -1});  // the practice roster
  const int inits = net.count("cvn_init");
  rt.platform().network_present = false;
  frames(3);
  EXPECT_EQ(s().online, 0);
  EXPECT_EQ(s().error, "");
  // Offline, the loss does not clear the connected flag. Whether a new set-up is needed is decided
  // only when the network is back.
  EXPECT_EQ(s().cvn_is_connected, 1);
  EXPECT_EQ(rt.room_name(), "rm_main");
  EXPECT_EQ(s().players.height(), 1);

  // Back with the connection still standing: nothing to do.
  rt.platform().network_present = true;
  frames(3);
  EXPECT_EQ(net.count("cvn_init"), inits);

  // Back with the connection gone: set up once.
  rt.platform().network_present = false;
  frames(1);
  // Drops the fake client's own connection while the network is away. That is the only difference
  // from the round before, where the return caused no set-up.
  net.link = false;
  rt.platform().network_present = true;
  frames(5);
  EXPECT_EQ(net.count("cvn_init"), inits + 1);
}

TEST_F(Controller, ScreenshotsTakeTheNextFreeNumber) {
  launch();
  frames(1);
  std::filesystem::create_directories(dir / "Screens");
  // Made after launch, so the number cannot come from a search at start-up alone. Numbers 0 to 3
  // are free, yet the first picture becomes Screen_5: the count goes on past the existing file and
  // does not fill the gap.
  std::ofstream(dir / "Screens" / "Screen_4.png") << "old";
  rt.input().key_down(eng::key::q);
  frames(1);
  rt.input().key_up(eng::key::q);
  frames(1);
  rt.input().key_down(eng::key::q);
  frames(3);  // held: one press, one picture
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0], dir / "Screens" / "Screen_5.png");
  EXPECT_EQ(shots[1], dir / "Screens" / "Screen_6.png");
  // Holds the number for the next picture, so after 5 and 6 it is 7.
  EXPECT_EQ(s().num, 7);
  std::ifstream old(dir / "Screens" / "Screen_4.png");
  std::string text;
  old >> text;
  EXPECT_EQ(text, "old");
}

TEST_F(Controller, TheScreensFolderIsMadeForTheFirstScreenshot) {
  launch();
  frames(1);
  rt.input().key_down(eng::key::q);
  frames(1);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Screens"));
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0], dir / "Screens" / "Screen_0.png");
  EXPECT_TRUE(std::filesystem::exists(shots[0]));
}

TEST_F(Controller, NoScreenshotWhileTheKeyboardIsOpen) {
  launch();
  frames(1);
  // With a Keyboard instance present, q is a letter being typed, so the press must neither take a
  // picture nor use up a number.
  rt.create(kinds::Keyboard, 0, 0);
  rt.input().key_down(eng::key::q);
  frames(1);
  EXPECT_TRUE(shots.empty());
  EXPECT_EQ(s().num, 0);
}

TEST_F(Controller, AFailedScreenshotStillCounts) {
  launch();
  s().media.save_frame = [](const std::filesystem::path&) { return false; };
  rt.input().key_down(eng::key::q);
  frames(1);
  // The number moves from 0 to 1 although save_frame reported failure and nothing was written.
  EXPECT_EQ(s().num, 1);
}

TEST_F(Controller, NetworkBytesGoToTheClientAndGameEndLogsOut) {
  launch();
  frames(1);
  rt.post_async_network({1, eng::SocketEvent::Kind::data, {1, 2, 3}, true});
  frames(1);
  EXPECT_EQ(net.count("cvn_network"), 1);
  // The fake's login flag decides whether the game end sends a logout; the next test leaves it
  // unset and expects none.
  net.logged_in = true;
  rt.end_game();
  // end_game() only asks for the end. The logout is checked after one more frame, in which the
  // game end is handled.
  frames(1);
  EXPECT_EQ(net.count("cvn_logout"), 1);
}

TEST_F(Controller, GameEndWithoutALoginSendsNothing) {
  launch();
  rt.end_game();
  frames(1);
  EXPECT_EQ(net.count("cvn_logout"), 0);
}

TEST_F(Controller, TheMainMenuClearsPlayersAndClosesTheErrorOnEscape) {
  launch();
  frames(1);
  rt.create(kinds::OtherPlayer, 10, 10);
  s().error = "You were kicked.";
  // One frame in the menu is enough to remove the other player, while the error stays until the
  // user closes it.
  frames(1);
  EXPECT_EQ(rt.count(kinds::OtherPlayer), 0);
  EXPECT_EQ(s().error, "You were kicked.");
  rt.input().key_down(eng::key::escape);
  frames(1);
  rt.input().key_up(eng::key::escape);
  frames(1);
  EXPECT_EQ(s().error, "");
}

TEST_F(Controller, TappingTheCloseIconClosesTheMenusErrorPanel) {
  launch();
  frames(1);
  s().error = "No connection found.";
  // With a width of 569 the icon starts at x = 439.5. A tap 10 to the right falls on it and one 40
  // to the right misses it.
  double x = s().width / 2.0 + 155, y = 43;  // the close icon's top-left corner, where error_draw puts it
  rt.input().pointer_down(0, x + 40, y + 10);  // beside it: nothing
  frames(1);
  rt.input().pointer_up(0, x + 40, y + 10);
  frames(1);
  EXPECT_EQ(s().error, "No connection found.");
  rt.input().pointer_down(0, x + 10, y + 10);
  frames(1);
  rt.input().pointer_up(0, x + 10, y + 10);
  frames(1);
  EXPECT_EQ(s().error, "");

  // The key goes with the menu: in another room a tap there is no Escape.
  rt.goto_room(rt.room_index("rm_lobby"));
  frames(1);
  rt.input().pointer_down(0, x, y);
  // Read straight after the press with no frame between, since a touch area tied to Escape would
  // show the key as held at once.
  EXPECT_FALSE(rt.input().key_held(eng::key::escape));
  rt.input().pointer_up(0, x, y);
}

TEST_F(Controller, TheMainMenuBackgroundScrollsLeft) {
  launch();
  frames(1);
  rt.backgrounds().push_back(eng::Background{});
  frames(4);
  // Four frames at half a pixel each move the background from 0 to -2.
  EXPECT_DOUBLE_EQ(rt.backgrounds()[0].x, -2);
  EXPECT_DOUBLE_EQ(rt.backgrounds()[0].y, 0);
}

TEST_F(Controller, BackgroundsScrollByRoom) {
  const struct {
    const char* room;
    // Movement per frame. The test runs three frames, so rm_lobby ends at y = 6 and rm_end, which
    // does not scroll, stays at 0.
    double dx, dy;
  } cases[] = {{"rm_lobby", 0, 2}, {"rm_map1", -2, 0}, {"rm_login", -0.5, 0}, {"rm_end", 0, 0}};
  for (const auto& c : cases) {
    // A fresh runtime for each case makes the room index 0 and starts its background at 0. No
    // State is added, so the scrolling has to work from the room's name alone.
    eng::Runtime other;
    define_core_kinds(other);
    eng::RoomData room;
    room.name = c.room;
    room.backgrounds.push_back(eng::Background{});
    room.placements.push_back({kinds::Background, 5, 0, 0, {}});
    other.add_room(room);
    other.start(0);
    eng::run_frames(other, 3);
    EXPECT_DOUBLE_EQ(other.backgrounds()[0].x, 3 * c.dx) << c.room;
    EXPECT_DOUBLE_EQ(other.backgrounds()[0].y, 3 * c.dy) << c.room;
  }
}

TEST_F(Controller, InterstitialKeepsAnAdvertPreparedOnPhonesOnly) {
  launch();
  frames(2);  // rm_main opens at the end of the first frame
  EXPECT_FALSE(rt.platform().ads.initialised);
  EXPECT_EQ(rt.platform().ads.load_requests, 1);  // the step asks for one everywhere
  frames(5);
  EXPECT_EQ(rt.platform().ads.load_requests, 1);  // loaded: nothing more

  eng::Runtime phone;
  // Must be set before the object is created, because its create event checks the system and
  // starts the adverts.
  phone.platform().os = eng::OsType::android;
  define_core_kinds(phone);
  // The create event runs inside this call, so the checks below need neither a room nor a frame.
  phone.create(kinds::Interstitial, 0, 0);
  EXPECT_TRUE(phone.platform().ads.initialised);
  EXPECT_EQ(phone.platform().ads.last_init_id, phone.platform().ads.app_id);
  EXPECT_EQ(phone.platform().ads.last_unit_id, phone.platform().ads.interstitial_unit_id);
}

}  // namespace
}  // namespace game
