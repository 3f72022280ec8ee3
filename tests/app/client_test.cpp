// One game client hung on a test runtime, as the online tests will start
// several: it runs the start-up, its frames play a script, and the report
// tells where the run ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "app/client.h"
#include "app/script.h"
#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "round/round.h"
#include "net/runtime_host.h"
#include "service/service.h"
#include "tests/core/scratch_dir.h"
#include "tests/net/fakes.h"
#include "wintk/wintk.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Drives a whole game client inside the test process: the tests step frames by hand, change the
// game's state directly and read the outcome back, mostly from the JSON of frame_report. SetUp
// fills the setup, hangs the client on the runtime and starts it, so a test body begins with the
// start-up done and decides itself how many frames follow. A report is a snapshot, so it has to be
// taken again after a change. Tests that need another set-up, such as a seed before the start or a
// live service, build their own runtime instead.
class ClientRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = game::testing::scratch_dir("airlock_client");
    // TearDown does not run when a test process dies, so leftovers are cleared here too: an old
    // Screens/Screen_0.png would satisfy the screenshot check without any key being handled.
    fs::remove_all(dir);
    game::testing::with_current_version(dir);
    ClientSetup setup;
    setup.data_dir = dir;
    setup.network.ports = {1};  // reaches no service on this machine
    hang_game_client(rt, setup);
    rt.start(0);
  }
  // Runs while rt is still alive, since the runtime goes only with the fixture object; nothing
  // here may count on the client having shut down.
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  eng::Runtime rt;
};
// The report of --report, and the set-up itself.
using ScriptOption = ClientRun;
using HungClient = ClientRun;

TEST_F(ScriptOption, AScriptedRunEndsWhereTheReportSays) {
  // Q takes a screenshot: the script reaches the game's own controller.
  Script s = parse_script("3 key_tap q\n", "s");
  eng::run_frames(rt, 10, to_input_script(s.events));
  EXPECT_TRUE(fs::exists(dir / "Screens" / "Screen_0.png"));

  auto report = nlohmann::json::parse(frame_report(rt));
  // Frames count from 0, so the last of the ten is 9; the key at frame 3 falls well inside the
  // run.
  EXPECT_EQ(report["frame"], 9);
  EXPECT_EQ(report["room"], "rm_main");
  EXPECT_TRUE(report["player"].is_null());
  EXPECT_EQ(report["counts"]["CVN"], 1);
  EXPECT_EQ(report["counts"]["MainMenu"], 1);
  EXPECT_TRUE(report["view0"]["follow"].is_null());
}

TEST_F(ScriptOption, TheReportTellsWhereTheOnlineFlowStands) {
  eng::run_frames(rt, 2);
  game::State& s = game::state(rt);
  s.online = 1;
  s.error = "You were kicked.";
  s.invites.add_row({"Cy", 301});
  game::get_setting(rt, "Voting time", 1);
  auto report = nlohmann::json::parse(frame_report(rt));
  const auto& fe = report["frontend"];
  EXPECT_EQ(fe["online"], 1);
  EXPECT_EQ(fe["host"], 0);
  EXPECT_EQ(fe["logged_in"], false);
  EXPECT_EQ(fe["name"], "");
  EXPECT_EQ(fe["error"], "You were kicked.");
  EXPECT_EQ(fe["mode"], game::mode_random);
  EXPECT_TRUE(fe["start_timer"].is_null());  // no Controller on the menu
  EXPECT_EQ(fe["session"], 0);
  EXPECT_EQ(fe["settings"], (nlohmann::json{-1, "2", "90s", "10s", "2", "2m", "2"}));
  EXPECT_EQ(fe["players"], nlohmann::json::array());
  // The inner array is spelled out because nlohmann reads a braced list of pairs that start with a
  // string as an object: {{"Cy", 301}} would become {"Cy": 301} and not a list of one row.
  EXPECT_EQ(fe["invites"], nlohmann::json::array({nlohmann::json::array({"Cy", 301})}));
}

TEST_F(ScriptOption, TheReportTellsWhereTheLobbyStands) {
  eng::run_frames(rt, 2);
  game::State& s = game::state(rt);
  // The lambda's return type is deduced without a reference, so the part is copied out before the
  // parsed temporary dies. Each call takes a fresh report.
  auto lobby_part = [&] { return nlohmann::json::parse(frame_report(rt))["frontend"]; };
  EXPECT_TRUE(lobby_part()["enable_start_button"].is_null());  // no Controller on the menu
  s.online = 1;
  rt.goto_room(rt.room_index(game::rm_lobby));
  eng::run_frames(rt, 2);
  s.players_left.add_row({"Bob", 120});
  s.friends.add_row({"Cy", 2, 1});
  s.set_team = 3;
  s.result = game::result_disconnected;
  game::frontend(rt).private_session = 1;
  // The key is down for one frame and up for the next, so a frame sees each state; the report then
  // has lobby_window at 1.
  rt.input().key_down(13);
  eng::run_frames(rt, 1);
  rt.input().key_up(13);
  eng::run_frames(rt, 1);
  const auto fe = lobby_part();
  EXPECT_EQ(fe["enable_start_button"], 0);
  EXPECT_EQ(fe["lobby_window"], 1);
  EXPECT_EQ(fe["friends_panel"], 0);
  EXPECT_EQ(fe["private_session"], 1);
  EXPECT_EQ(fe["set_team"], 3);
  // The literal fixes the number a reader of the report meets for result_disconnected, which
  // comparing with the constant would not do.
  EXPECT_EQ(fe["result"], -1);
  // fe is const, and operator[] on a const json array does not check its index, so a list of the
  // wrong size has to stop the test before the row is read.
  ASSERT_EQ(fe["players_left"].size(), 1u);
  EXPECT_EQ(fe["players_left"][0][0], "Bob");
  EXPECT_EQ(fe["friends"], nlohmann::json::array({nlohmann::json::array({"Cy", 2, 1})}));
}

TEST_F(ScriptOption, TheReportShowsColoursChatAndTheControllersPanels) {
  eng::run_frames(rt, 2);
  game::State& s = game::state(rt);
  s.colours.set(game::colours_col::chosen, 2, 1);
  game::chat_log_append(s, "hi", "Bob", 44);
  game::frontend(rt).message = "typing";
  auto fe = nlohmann::json::parse(frame_report(rt))["frontend"];
  EXPECT_EQ(fe["colour"], 43);
  EXPECT_EQ(fe["hat"], -1);
  EXPECT_EQ(fe["perk"], 0);
  EXPECT_EQ(fe["message"], "typing");
  // The append gave three values; the reported row carries a fourth, which is 0 here.
  EXPECT_EQ(fe["chat_log"], nlohmann::json::array({nlohmann::json::array({"hi", "Bob", 44, 0})}));
  // The 1 at index 2 of the thirteen entries is the one set above; the others stay 0.
  EXPECT_EQ(fe["chosen"], (nlohmann::json{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (const char* field : {"colour_selected", "chat_new", "chat_panel", "customise_menu", "customise_tab"})
    EXPECT_TRUE(fe[field].is_null()) << field;  // no Controller on the menu
  rt.goto_room(rt.room_index("rm_lobby"));
  // The result of find_controller is dereferenced below without a check, so the lobby must have
  // been entered first. On the menu the same fields were null for want of a Controller.
  eng::run_frames(rt, 2);
  world::ControllerFields& c = world::controller_fields(*world::find_controller(rt));
  // The tab is reported by name, not as a flag: with both menus on, customise_menu reads 1 and
  // customise_tab reads "hat".
  c.enable_customise_menu = c.enable_hats_menu = 1;
  c.chat_new = 1;
  fe = nlohmann::json::parse(frame_report(rt))["frontend"];
  EXPECT_EQ(fe["colour_selected"], 0);
  EXPECT_EQ(fe["chat_new"], 1);
  EXPECT_EQ(fe["chat_panel"], 0);
  EXPECT_EQ(fe["customise_menu"], 1);
  EXPECT_EQ(fe["customise_tab"], "hat");
}

TEST_F(ScriptOption, TheReportNamesTheScreenAndItsFields) {
  eng::run_frames(rt, 2);
  game::State& s = game::state(rt);
  s.volume = 0.3;
  s.language = "russian";
  auto fe = nlohmann::json::parse(frame_report(rt))["frontend"];
  EXPECT_EQ(fe["language"], "russian");
  // An exact comparison of doubles: the report has to write enough digits for 0.3 to read back as
  // the same value.
  EXPECT_EQ(fe["volume"], 0.3);
  EXPECT_EQ(fe["sound"], 1);
  EXPECT_EQ(fe["screen"], (nlohmann::json{{"kind", "MainMenu"}, {"sub_menu", 0}}));

  rt.goto_room(rt.room_index(game::rm_join));
  eng::run_frames(rt, 2);
  // No frame runs between this row and the report below, which still shows new_invite as 0.
  s.invites.add_row({"Cy", 301});
  game::JoinFields& j = *game::join_screen(rt);
  j.lobby_list.add_row({301, "Cy", 3, 17, 10, 2});
  j.imposters_selected = 2;
  fe = nlohmann::json::parse(frame_report(rt))["frontend"];
  // The whole object is compared, so a field added to the join screen's report must be added here
  // as well. The row of lobby_list starts with a number and has six values, so nlohmann keeps it
  // as an array inside an array.
  EXPECT_EQ(fe["screen"], (nlohmann::json{{"kind", "JoinScreen"},
                                          {"sub_menu", 0},
                                          {"load", 0},
                                          {"private", 0},
                                          {"new_invite", 0},
                                          {"reset_timer", 0},
                                          {"imposters_selected", 2},
                                          {"chat_selected", "any"},
                                          {"chat_menu", 0},
                                          {"lobby_ypos", 85},
                                          {"lobby_list", {{301, "Cy", 3, 17, 10, 2}}}}));
  // This field changes its type in the report: a chosen count such as 2 is a number, while
  // imposters_all comes out as the string "All".
  j.imposters_selected = game::imposters_all;
  fe = nlohmann::json::parse(frame_report(rt))["frontend"];
  EXPECT_EQ(fe["screen"]["imposters_selected"], "All");

  rt.goto_room(rt.room_index(game::rm_team));
  eng::run_frames(rt, 2);
  fe = nlohmann::json::parse(frame_report(rt))["frontend"];
  EXPECT_EQ(fe["screen"]["kind"], "TeamScreen");
  rt.goto_room(rt.room_index(game::rm_lobby));
  eng::run_frames(rt, 2);
  EXPECT_TRUE(nlohmann::json::parse(frame_report(rt))["frontend"]["screen"].is_null());
}

TEST_F(ScriptOption, TheReportShowsThePlayerAndWhatTheViewFollows) {
  eng::run_frames(rt, 2);
  eng::Instance& p = rt.create(game::kinds::Player, 120.5, 64);
  p.sprite = game::colour_walk_sprites[0];
  p.frame = 2;
  p.xscale = -1;
  // No frame runs after this, so the speed of 4 has not moved the player yet and the report must
  // still give y as 64.
  p.set_motion(90, 4);
  eng::View& v = rt.view(0);
  v.x = 10;
  v.y = 20;
  v.width = 569;
  v.height = 320;
  // The view holds an instance id; the report gives the name of that instance's kind, so "Player"
  // is expected below.
  v.follow = p.id;
  auto report = nlohmann::json::parse(frame_report(rt));
  const auto& player = report["player"];
  EXPECT_EQ(player["x"], 120.5);
  EXPECT_EQ(player["y"], 64);
  EXPECT_EQ(player["sprite"], game::state(rt).media.sprite_name(p.sprite));
  // The comparison above would also hold if both names were empty, so this makes sure that the
  // sprite really has one.
  EXPECT_NE(player["sprite"], "");
  EXPECT_EQ(player["frame"], 2);
  EXPECT_EQ(player["xscale"], -1);
  EXPECT_EQ(player["speed"], 4);
  EXPECT_EQ(player["direction"], 90);
  EXPECT_EQ(report["view0"], (nlohmann::json{{"x", 10}, {"y", 20}, {"width", 569}, {"height", 320}, {"follow", "Player"}}));
  EXPECT_EQ(report["counts"]["Player"], 1);
}

// The browser is started with the address as its one argument: a fake
// xdg-open first on PATH writes what it was given.
TEST(OpenInBrowser, TheAddressIsOneArgumentWithNoShellBetween) {
  const fs::path dir = game::testing::scratch_dir("airlock_browser");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path got = dir / "got";
  {
    // The inner block closes the stream before the file is run: the text is flushed by then, and
    // Linux refuses to execute a file that is still open for writing.
    std::ofstream script(dir / "xdg-open");
    // Writes the argument count, a bar and the first argument. The text goes to a .tmp file that
    // is then renamed, so the polling reader never finds a half-written file.
    script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << got.string() << ".tmp' && mv '" << got.string()
           << ".tmp' '" << got.string() << "'\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  // Copied into a string because setenv may invalidate the pointer from getenv, and guarded
  // because a string must not be built from null.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The fake's directory goes in front so that it is found first; the old path stays behind it
  // because the script itself needs mv. The change holds for the whole process until it is put
  // back at the end.
  setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
  auto read_got = [&] {
    // The opener may return before the fake has run, so this polls 400 times at 5 ms, about two
    // seconds. If no file comes, the result is an empty string and the comparison fails.
    for (int i = 0; i < 400 && !fs::exists(got); ++i) usleep(5000);
    std::ifstream in(got);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // A shell would split this at the space and the semicolon and run the touch, creating the file
  // pwned. Passed as a single argument, it reaches the fake whole, with a count of 1.
  const std::string url = "https://airlock.invalid/a b;touch '" + (dir / "pwned").string() + "'";
  open_in_browser(url);
  EXPECT_EQ(read_got(), "1|" + url);
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  // The first call's file must go, or the absence check below would find it.
  fs::remove(got);
  open_in_browser("--help");  // would be read as an option
  // An absence cannot be polled for, so the test allows 100 ms for a launch that should not
  // happen.
  usleep(100000);
  EXPECT_FALSE(fs::exists(got));
  setenv("PATH", old_path.c_str(), 1);
  fs::remove_all(dir);
}

TEST_F(ScriptOption, TheReportListsTheRoomsEnteredAndTheRoundsDecided) {
  // OFFLINE, the mode screen's Start: the practice round on the map.
  Script s = parse_script("2 key_tap space\n8 key_tap enter\n", "s");
  eng::run_frames(rt, 12, to_input_script(s.events));
  // The way to the map takes a number of frames the test does not fix, so it steps one at a time,
  // 200 at most; the assertion after it catches a run that never arrived.
  for (int i = 0; i < 200 && rt.room_name() != game::rm_map1; ++i) eng::run_frames(rt, 1);
  ASSERT_EQ(rt.room_name(), game::rm_map1);
  game::State& st = game::state(rt);
  // A body, a meeting (the roster widened past its round columns) and the
  // round decided: each counted once, however many frames it lasts.
  rt.create(game::kinds::DeadPlayer, 300, 300);
  eng::run_frames(rt, 3);
  st.players.resize(st.players.width() + 3 + st.players.height(), st.players.height());
  eng::run_frames(rt, 3);
  // Back to 8 columns, which ends the meeting. It stood for three frames and must still count as
  // one.
  st.players.resize(8, st.players.height());
  st.result = game::result_imposters_won;
  eng::run_frames(rt, 3);
  // Clearing the result must not undo the round already noted: the report below still holds one
  // entry, with result_imposters_won.
  st.result = game::result_none;
  eng::run_frames(rt, 1);

  auto report = nlohmann::json::parse(frame_report(rt));
  std::vector<std::string> rooms;
  for (const auto& r : report["rooms"]) rooms.push_back(r["room"]);
  // (A decided round may lead on to the end screen.)
  ASSERT_GE(rooms.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(rooms.begin(), rooms.begin() + 4),
            (std::vector<std::string>{"rm_init", "rm_main", "rm_team", "rm_map1"}));
  const auto& entries = report["rooms"];
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_GT(entries[i]["frame"], entries[i - 1]["frame"]);
  ASSERT_EQ(report["rounds"].size(), 1u);
  const auto& round = report["rounds"][0];
  EXPECT_EQ(round["team"], st.team);
  EXPECT_EQ(round["result"], game::result_imposters_won);
  EXPECT_EQ(round["kills"], 1);
  EXPECT_EQ(round["meetings"], 1);
}

// Builds its own runtime because the seed has to be set before the start, and the fixture has
// already started its runtime when a test body begins.
TEST(HungClientSeed, TheStartUpTakesTheFixedSeed) {
  fs::path dir = game::testing::scratch_dir("airlock_client");
  eng::Runtime rt;
  rt.platform().fixed_seed = 77;
  ClientSetup setup;
  setup.data_dir = dir;
  setup.network.ports = {1};
  hang_game_client(rt, setup);
  rt.start(0);
  EXPECT_EQ(rt.platform().random.current_seed(), 77u);
  fs::remove_all(dir);
}

TEST_F(HungClient, ItHasBothSeamsAndTheDispatcher) {
  game::State& s = game::state(rt);
  ASSERT_NE(s.network, nullptr);
  ASSERT_NE(game::find_client_routines(rt), nullptr);
  EXPECT_EQ(game::client_routines(rt).cvn_self_playerid(), 0);  // not logged in
  ASSERT_TRUE(s.frontend.p2p_send_msg);
  // An id the dispatcher does not know is enough to prove that it is connected, as it answers with
  // a debug line. That line must be the last one, so nothing may log between the call and the
  // check.
  s.frontend.p2p_send_msg(rt, 99, 5, {});
  EXPECT_EQ(rt.platform().debug_lines().back(), "Unknown p2p message with message id 99 received!");
}

// The service's commands name sounds and resources by the table's numbers:
// the client's host answers them from the art and plays them on the game's
// own mixer, the one the headless run records.
TEST_F(HungClient, ItsNetworkHostKnowsTheArtsSoundsAndNames) {
  net::RuntimeHost& host = rt.get<net::RuntimeNetwork>().host;
  GameClient& c = rt.get<GameClient>();
  const eng::ResourceRegistry& table = c.art->registry();
  const int kill = table.number(eng::ResourceKind::sound, "snd_kill_player");
  ASSERT_GT(kill, 0);
  // The first argument picks the kind of resource: 0 looks the number up among the sounds, 4 among
  // the sprites.
  EXPECT_EQ(host.resource_name(0, kill), "snd_kill_player");
  EXPECT_EQ(host.resource_name(4, table.sprite_number("spr_sub_menu")), "spr_sub_menu");
  ASSERT_TRUE(host.sound_exists(kill));
  EXPECT_FALSE(host.sound_exists(0));  // no sound bears that number
  // Empties the record so that the one sound expected below is the one played through the host,
  // whatever the start-up played.
  c.mixer.clear_record();
  host.sound_play(kill, false);
  ASSERT_EQ(c.mixer.played().size(), 1u);
  EXPECT_EQ(c.mixer.played()[0].sound, kill);
  EXPECT_TRUE(c.mixer.is_playing(kill));
  host.sound_stop(kill);
  EXPECT_FALSE(c.mixer.is_playing(kill));
}

// A hung game client against our service: another player's login opens
// the real message window, and the game's own typed text stays its own.
TEST(HungClientOnline, AnotherLoginOpensTheRealMessageWindow) {
  // Declared first so that its port is known for both clients and so that it is destroyed last,
  // after the two runtimes that talk to it.
  svc::ServiceThread service;
  const fs::path dir = game::testing::scratch_dir("airlock_client_online");
  fs::remove_all(dir);
  game::testing::with_current_version(dir);
  eng::Runtime rt;
  ClientSetup setup;
  setup.data_dir = dir;
  setup.network.host = "127.0.0.1";
  setup.network.ports = {service.port()};
  GameClient& c = hang_game_client(rt, setup);
  rt.start(0);
  net::Client& me = rt.get<net::RuntimeNetwork>().client;
  // -100 means that the callback has not run yet; the wait below ends as soon as any other code
  // arrives, and only 0 passes.
  int my_login = -100;
  // The connection advances only as frames run, and the short sleep gives the service's thread
  // time to answer. The count bounds the wait, so a dead connection fails the assertion and does
  // not hang the test.
  for (int i = 0; i < 2000 && !me.cvn_info_isconnected(); ++i) {
    eng::run_frames(rt, 1);
    usleep(1000);
  }
  ASSERT_TRUE(me.cvn_info_isconnected());
  me.cvn_login_set_username("Ann");
  me.cvn_login_execute([&](int code) { my_login = code; });
  for (int i = 0; i < 2000 && my_login == -100; ++i) {
    eng::run_frames(rt, 1);
    usleep(1000);
  }
  ASSERT_EQ(my_login, 0);
  eng::run_frames(rt, 150);  // past the two seconds after the login request

  // Bob: a bare client on a runtime of its own.
  nettest::ToolkitRecorder bob_windows;
  eng::Runtime bob;
  bob.define_kind(1, "CVN").persistent = true;
  bob.define_kind(2, "Player");
  bob.define_kind(3, "OtherPlayer");
  // Bob has no game around him, so these two handlers are what drives his client: one on each
  // step, one for each network event.
  bob.kind_mut(1)
      ->on(eng::EventType::step, [](eng::Runtime& r, eng::Instance&) { r.get<net::RuntimeNetwork>().client.cvn_step(); })
      .on(eng::EventType::async_network, [](eng::Runtime& r, eng::Instance&) {
        r.get<net::RuntimeNetwork>().client.cvn_network(*r.async_network());
      });
  eng::RoomData room;
  room.name = "rm_bob";
  bob.add_room(room);
  bob.start();
  net::Settings s;
  s.host = "127.0.0.1";
  s.ports = {service.port()};
  // The handlers above fetch this object from the runtime, so it must exist before the CVN
  // instance is created and stepped.
  auto& network = bob.emplace<net::RuntimeNetwork>(bob, bob_windows, s);
  bob.create(1, 0, 0);
  network.client.cvn_init(1);
  network.client.cvn_settings(1, 131, 2, 3);
  network.client.cvn_debug_hide_errors();
  network.client.cvn_login_set_username("Bob");
  // The code is ignored on purpose: Bob's login is judged by the window it opens at Ann's client.
  network.client.cvn_login_execute([](int) {});

  wintk::Toolkit& windows = *c.toolkit;
  bool shown = false;
  for (int i = 0; i < 3000 && !shown; ++i) {
    // Both runtimes advance a frame in turn on this thread; stepping Ann's alone would leave Bob's
    // login unsent.
    eng::step_together({&rt, &bob}, 1);
    shown = windows.cvn_show_isopen(wintk::wt_message) == 1;
    usleep(500);
  }
  ASSERT_TRUE(shown);
  const int root = windows.globals().windows[wintk::wt_message].root;
  EXPECT_EQ(windows.wle_get(windows.wle_find(root, "message.title"), "text").str(), "Bob logged in");
  // No box of the toolkit holds the focus: what the player types is the game's.
  eng::run_frames(rt, 1, eng::InputScript().at(0, [](eng::Input& in) { in.type_text("hi"); }));
  // Searches for the text and does not compare the whole string, which may hold earlier input.
  EXPECT_NE(rt.input().keyboard_string.find("hi"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace app
