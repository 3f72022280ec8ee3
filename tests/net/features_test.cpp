// The service features the game never calls, against the scripted peer:
// highscores, achievements, statistics, friends, teams, versus, chat,
// remote commands, data updates and data blocks, with their edge cases
// and hostile messages.
#include <gtest/gtest.h>

#include "tests/net/fakes.h"

namespace nettest {
namespace {

// A host that has rooms 0-3, sounds 1 and 2, and a few named resources.
struct CommandHost : FakeHost {
  std::vector<std::string> did;
  // Rooms 0 to 3 exist here, while FakeHost starts in room 7. A "next room" command therefore
  // finds no target until a test moves `room` into this range.
  bool room_exists(int room) override { return room >= 0 && room <= 3; }
  void room_goto(int r) override { did.push_back("goto " + std::to_string(r)); }
  void room_restart() override { did.push_back("restart"); }
  bool sound_exists(int s) override { return s == 1 || s == 2; }
  void sound_play(int s, bool loop) override { did.push_back((loop ? "loop " : "play ") + std::to_string(s)); }
  void sound_stop(int s) override { did.push_back("stop " + std::to_string(s)); }
  void sound_stop_all() override { did.push_back("stop all"); }
  // An empty text stands for "no such resource". The names are independent of room_exists: rooms 5
  // and 999 have names although room_exists refuses them, and 1000 has one so the upload test can
  // show that the client stops below it.
  std::string resource_name(int kind, int index) override {
    if (kind == 2 && (index == 0 || index == 5 || index == 999 || index == 1000)) return "rm_" + std::to_string(index);
    if (kind == 4 && index == 3) return "spr_box";
    return "";
  }
  // Just index 3 has metrics, matching the one named sprite. The eight distinct fields let the
  // upload test detect a swapped pair, since they are expected back in exactly this order.
  std::optional<SpriteMetrics> sprite_metrics(int index) override {
    if (index != 3) return std::nullopt;
    return SpriteMetrics{16, 8, 2, 3, 0, 1, 15, 7};
  }
  std::vector<std::string> args{"airlock"};
  std::vector<std::string> command_line() override { return args; }
};

// Every test built on this rig starts connected and logged in as "Me" with id 5000, and with the
// login traffic already behind it. Tests that need the state before cvn_settings must use the
// plain Rig instead, because the constructor already runs set_up.
struct FeatureRig : Rig {
  FeatureRig() {
    set_up();
    log_in("Me", 5000);
  }
  // Builds one service message: begin() opens the frame, `fill` writes the payload and send()
  // closes it under `id`. Without `fill` the payload is empty. The bytes just queue in the peer;
  // the client sees nothing until serve(), so several messages can arrive in one batch, in the
  // order they were queued.
  void raw(uint8_t id, const std::function<void(eng::Buffer&)>& fill = {}) {
    eng::Buffer& b = peer.begin();
    if (fill) fill(b);
    peer.send(id);
  }
  void list(uint32_t id, const std::string& title) {
    raw(wire::s2c_highscore_list, [&](eng::Buffer& b) {
      b.write_u32(id);
      wire::write_wire_string(b, title);
    });
  }
  void entry(uint32_t id, const std::string& name, double score) {
    raw(wire::s2c_highscore_entry, [&](eng::Buffer& b) {
      b.write_u32(id);
      wire::write_wire_string(b, name);
      b.write_f64(score);
    });
  }
  // Achievements and statistics share this layout: number, description, then name. The order
  // matters, because the client's calls look a record up by the last text ("win1") while messages
  // refer to it by number.
  void definition(uint8_t id, uint32_t def, const std::string& text, const std::string& name) {
    raw(id, [&](eng::Buffer& b) {
      b.write_u32(def);
      wire::write_wire_string(b, text);
      wire::write_wire_string(b, name);
    });
  }
  void friend_msg(uint8_t id, uint32_t user, const std::string& name) {
    raw(id, [&](eng::Buffer& b) {
      b.write_u32(user);
      wire::write_wire_string(b, name);
    });
  }
  // What the client sent, without its own variables and positions.
  std::vector<Sent> sent_here() {
    // Reading drains transport.sent, so each call returns what left since the previous read. A
    // test that wants exact counts must drain earlier traffic first, and must run a step so that
    // queued messages are flushed.
    std::vector<Sent> out;
    for (auto& m : sent())
      if (m.id != wire::c2s_own_variable && m.id < wire::c2s_own_position) out.push_back(m);
    return out;
  }
  std::vector<Sent> sent_of(uint8_t id) {
    // This drains the transport too, dropping messages with other ids. Two calls in a row for
    // different ids would lose the second kind, so use sent_here() when several kinds matter.
    std::vector<Sent> out;
    for (auto& m : sent())
      if (m.id == id) out.push_back(m);
    return out;
  }
};

// -- Highscores, achievements, statistics ------------------------------------------

TEST(ServiceScores, ListsKeepArrivalOrderAndTheirFirstTitle) {
  FeatureRig r;
  r.list(7, "Fastest");
  r.list(7, "Renamed");  // a known list neither renamed nor emptied
  r.entry(7, "bob", 30);
  r.entry(7, "Me", 20);
  r.entry(7, "me", 10);
  r.entry(9, "ghost", 1);  // no such list: nothing
  r.serve();
  auto& c = r.client;
  EXPECT_EQ(c.cvn_highscore_list_count(), 1);
  EXPECT_EQ(c.cvn_highscore_list_title(7), "Fastest");
  EXPECT_EQ(c.cvn_highscore_count(7), 3);
  EXPECT_EQ(c.cvn_highscore_name(7, 0), "bob");
  EXPECT_EQ(c.cvn_highscore_score(7, 1), eng::Value(20));
  // A score from an unknown list is an empty text, not 0, so a caller can tell it from a real
  // score of 0. The count and the self score below do give 0.
  EXPECT_EQ(c.cvn_highscore_score(9, 0), eng::Value(""));
  EXPECT_EQ(c.cvn_highscore_count(9), 0);
  struct Find {
    int64_t list;
    std::string name;
    int pos;
  };
  // The lookup by name is case-sensitive: "me" finds position 2 and passes over "Me" at position
  // 1. An unknown name and an unknown list both give -1.
  for (const Find& f : {Find{7, "bob", 0}, Find{7, "me", 2}, Find{7, "nobody", -1}, Find{9, "bob", -1}})
    EXPECT_EQ(c.cvn_highscore_find_pos(f.list, f.name), f.pos) << f.name << " in " << f.list;
  // Both names lower-cased: the own name "Me" finds the first of "Me"/"me".
  EXPECT_EQ(c.cvn_highscore_self_score(7), 20);
  EXPECT_EQ(c.cvn_highscore_self_score(9), 0);
  // Clearing empties the entries but keeps the list and its title, so the list stays valid for
  // later entries and submits.
  r.raw(wire::s2c_highscore_clear, [](eng::Buffer& b) { b.write_u32(7); });
  r.serve();
  EXPECT_EQ(c.cvn_highscore_count(7), 0);
  EXPECT_EQ(c.cvn_highscore_list_title(7), "Fastest");
}

TEST(ServiceScores, SubmitsGoOnlyForKnownListsAndGuestResultsReachTheirCallback) {
  FeatureRig r;
  r.list(7, "Fastest");
  r.serve();
  r.sent();
  r.client.cvn_highscore_add(7, 12.5);
  r.client.cvn_highscore_replace(7, 3);
  r.client.cvn_highscore_add(8, 1);  // unknown: a dialog, nothing sent
  r.client.cvn_step();
  auto subs = r.sent_of(wire::c2s_highscore_submit);
  ASSERT_EQ(subs.size(), 2u);
  // The second submit is the replace: list number as s32, score as f64, then a byte that is 1 for
  // a replace. The fields must be read in this order, as the reader moves forward with each call.
  eng::Reader rd(subs[1].payload);
  EXPECT_EQ(rd.s32(), 7);
  EXPECT_EQ(rd.f64(), 3);
  EXPECT_EQ(rd.u8(), 1);
  EXPECT_EQ(r.host.errors, (std::vector<std::string>{"Highscore list does not exist."}));

  // Starting at -1 separates "the routine never ran" from any result the service sends in this
  // test.
  double result = -1;
  r.client.cvn_highscore_add_guest(7, "Me", 4, nullptr);  // no routine: refused, nothing sent
  r.client.cvn_highscore_add_guest(7, "Me", 4, [&](double v) { result = v; });
  r.client.cvn_step();
  EXPECT_EQ(r.sent_of(wire::c2s_guest_highscore).size(), 1u);
  // The service answers with a single byte, which reaches the waiting routine as a double.
  r.raw(wire::s2c_guest_highscore_result, [](eng::Buffer& b) { b.write_u8(1); });
  r.serve();
  EXPECT_EQ(result, 1);
}

TEST(ServiceScores, AchievementsAndStatisticsAndWhatLogoutClears) {
  FeatureRig r;
  r.definition(wire::s2c_achievement_def, 11, "Win once", "win1");
  r.definition(wire::s2c_statistic_def, 21, "Kills", "kills");
  r.raw(wire::s2c_achievement_reached, [](eng::Buffer& b) { b.write_u32(99); });  // unknown: nothing
  r.raw(wire::s2c_statistic_value, [](eng::Buffer& b) {
    b.write_u32(21);
    b.write_f64(5);
  });
  r.list(7, "Kept");
  r.serve();
  auto& c = r.client;
  EXPECT_EQ(c.cvn_achievement_find(0), "win1");
  EXPECT_EQ(c.cvn_achievement_description("win1"), "Win once");
  EXPECT_EQ(c.cvn_achievement_isreached("win1"), 0);
  EXPECT_EQ(c.cvn_statistic_get("kills"), 5);
  r.sent();
  // Unknown names and text values send nothing.
  c.cvn_achievement_reach("nope");
  c.cvn_statistic_set("kills", eng::Value("lots"));
  c.cvn_statistic_set("nope", 3);
  // Messages leave during a step, so without this one the check below would pass even if the calls
  // above had queued something.
  c.cvn_step();
  EXPECT_TRUE(r.sent_here().empty());
  EXPECT_EQ(c.cvn_statistic_get("kills"), 5);
  // Unlike team scores, these two changes take effect locally at once: the getters below show them
  // although the service has sent no reply.
  c.cvn_achievement_reach("win1");
  c.cvn_statistic_set("kills", 6);
  c.cvn_step();
  auto out = r.sent_here();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, wire::c2s_achievement_reach);
  // The message carries the number from the definition, not the name: 11 as a little-endian u32.
  EXPECT_EQ(out[0].payload, (std::vector<uint8_t>{11, 0, 0, 0}));
  EXPECT_EQ(c.cvn_achievement_isreached("win1"), 1);
  EXPECT_EQ(c.cvn_statistic_get("kills"), 6);
  // Logging out drops what belongs to the account, achievements and statistics, while highscore
  // lists survive it.
  c.cvn_logout();
  EXPECT_EQ(c.cvn_achievement_count(), 0);
  EXPECT_EQ(c.cvn_statistic_count(), 0);
  EXPECT_EQ(c.cvn_highscore_list_title(7), "Kept");
}

// -- Friends, teams, versus, chat ------------------------------------------------------

TEST(ServiceSocial, FriendsAndTheirNotices) {
  FeatureRig r;
  r.friend_msg(wire::s2c_friend, 42, "Ann");
  r.friend_msg(wire::s2c_friend, 42, "Renamed");  // known: keeps its record
  r.friend_msg(wire::s2c_friend_online, 43, "Stranger");  // unknown: no notice
  r.friend_msg(wire::s2c_friend_online, 42, "ignored");
  // After the hide-login time of the login (two seconds of frames).
  for (int i = 0; i < 130; ++i) r.client.cvn_step();
  // The friend messages queued above are delivered here, after the wait. At the host's 60 steps a
  // second the two seconds are 120 steps, so 130 leaves a margin; served earlier, the online
  // notice would fall inside the hidden period.
  r.serve();
  auto& c = r.client;
  EXPECT_EQ(c.cvn_friend_count(), 1);
  EXPECT_EQ(c.cvn_friend_get(0), 42);
  EXPECT_EQ(c.cvn_friend_name(42), "Ann");
  EXPECT_EQ(c.cvn_friend_isonline(42), 1);
  EXPECT_EQ(c.cvn_friend_isonline(43), 0);
  // The notice uses the stored name. The name inside the online message ("ignored") is not taken
  // over, and user 43, who is not a friend, yields no text.
  EXPECT_EQ(r.toolkit.shown, (std::vector<std::string>{"Ann is online"}));

  // The answer is available in two ways, through the routine given with the request and through
  // the getter afterwards, and both must agree.
  double result = -1;
  c.cvn_friend_send_request("Bob", [&](double v) { result = v; });
  c.cvn_step();
  EXPECT_EQ(r.sent_of(wire::c2s_friend_request).size(), 1u);
  r.raw(wire::s2c_friend_request_result, [](eng::Buffer& b) { b.write_u8(2); });
  r.serve();
  EXPECT_EQ(result, 2);
  EXPECT_EQ(c.cvn_friend_request_result(), 2);
  c.cvn_logout();
  EXPECT_EQ(c.cvn_friend_count(), 0);
}

TEST(ServiceSocial, TeamsClampWeighAndScoreOnlyWhatComesBack) {
  FeatureRig r;
  auto& c = r.client;
  struct Join {
    int max, team, want;
  };
  // Against a maximum of 2, team 7 is lowered to 2, and team -3 is raised to 0. A maximum of 0
  // still lets team 1 through, and a team within range is kept as asked.
  for (const Join& j : {Join{2, 7, 2}, Join{2, -3, 0}, Join{0, 1, 1}, Join{5, 4, 4}}) {
    c.cvn_team_set_max(j.max);
    c.cvn_team_join(j.team);
    EXPECT_EQ(c.cvn_team_get_current(), j.want) << j.max << "/" << j.team;
  }
  c.cvn_team_set_max(3);
  c.cvn_team_auto_join();  // no others, every score 0: team 1
  EXPECT_EQ(c.cvn_team_get_current(), 1);
  r.peer.presence(0, 1001, "Ann");
  r.peer.variable(1001, "team", 1);
  r.peer.presence(0, 1002, "Bob");
  r.peer.variable(1002, "team", 2);
  r.serve();
  // The own player is also in team 1 at this point, yet the count is 1: it covers the other
  // players alone. The same holds for the weights below, where team 1 with Ann weighs no more than
  // team 2 with Bob.
  EXPECT_EQ(c.cvn_team_player_count(1), 1);
  EXPECT_EQ(c.cvn_team_player_get(2, 0), 1002);
  // Positions start at 0, and one past the last member gives 0 instead of an error.
  EXPECT_EQ(c.cvn_team_player_get(2, 1), 0);
  EXPECT_EQ(c.cvn_team_player_is_friend(1001), 1);
  c.cvn_team_auto_join();  // teams 1 and 2 weigh 100, team 3 weighs 0
  EXPECT_EQ(c.cvn_team_get_current(), 3);

  r.sent();
  c.cvn_team_score_set(1, 50);
  c.cvn_team_score_add(eng::Value("x"), 1);  // a text: usage error, nothing sent
  c.cvn_step();
  EXPECT_EQ(r.sent_of(wire::c2s_team_score).size(), 1u);
  EXPECT_EQ(c.cvn_team_score_get(1), 0);  // until the service sends it back
  EXPECT_EQ(c.cvn_team_score_get(200), 0);  // never sent
  // The payload is the team as a byte and its score as an f32. This echo is what changes the local
  // score; setting it above merely sent a request.
  r.raw(wire::s2c_team_score, [](eng::Buffer& b) {
    b.write_u8(1);
    b.write_f32(50);
  });
  r.serve();
  EXPECT_EQ(c.cvn_team_score_get(1), 50);
  c.cvn_logout();
  EXPECT_EQ(c.cvn_team_score_get(1), 0);
}

TEST(ServiceSocial, VersusEndDropsThePlayersAndTheStepRunsOn) {
  FeatureRig r;
  auto& c = r.client;
  std::vector<std::string> seen;
  c.cvn_script_set_vs_begin([&] { seen.push_back("begin"); });
  c.cvn_script_set_vs_end([&] { seen.push_back("end"); });
  r.peer.presence(0, 1001, "Ann");
  r.raw(wire::s2c_sync_range, [](eng::Buffer& b) {
    b.write_u16(2000);
    b.write_u16(2999);
  });
  r.raw(wire::s2c_versus_begin);
  r.raw(wire::s2c_versus_time, [](eng::Buffer& b) { b.write_s32(25); });
  r.serve();
  EXPECT_EQ(c.cvn_vs_ready(), 1);
  EXPECT_EQ(c.cvn_vs_time(), 25);
  EXPECT_EQ(c.cvn_other_count(), 1);
  // A local instance that the game owns. It is synced under the versus session so the end of that
  // session can be seen to drop the sync record without destroying the instance itself.
  const int body = r.host.create_instance(player_kind, 5, 5);
  ASSERT_GT(c.cvn_instance_sync(body, 7), 0);
  ASSERT_EQ(c.XServer_instanceN(), 1);
  r.raw(wire::s2c_versus_end);
  r.serve();
  // serve() has already run the step that handled the end. One more step shows that the client
  // carries on with its players gone and does not call the end routine a second time.
  r.client.cvn_step();
  EXPECT_EQ(seen, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(c.cvn_vs_ready(), 0);
  EXPECT_EQ(c.cvn_other_count(), 0);
  EXPECT_EQ(c.cvn_other_get_string(1001, "name"), "");
  EXPECT_EQ(c.XServer_instanceN(), 0);  // the sync records went with them
  EXPECT_TRUE(r.host.instance_exists(body));  // the instance stays for the game
}

TEST(ServiceSocial, TheChatBoxsCallbackSlotsKeepARoutineAndRefuseNone) {
  // A plain Rig is used because FeatureRig would already have called cvn_settings, and the first
  // check needs a client that was initialised but not set up.
  Rig r;
  r.client.cvn_init(controller_kind);
  const std::string missing =
      "server_script_*: The script provided does not exist. Please make sure you haven't got a resource with the "
      "same name as the script";
  const std::string not_set_up = "cvn_settings wasn't called before calling an other script!";
  r.client.cvn_script_set_chat_verify([](const std::string&) { return eng::Value(1); });
  EXPECT_EQ(r.host.errors, std::vector<std::string>{not_set_up});  // checked after the routine
  // set_up calls cvn_init again, which clears the routine stored above. It installs no chat
  // routines of its own, so the slots tested below start empty.
  r.set_up(/*hide_errors=*/false);  // a new initialisation empties the slots
  EXPECT_FALSE(r.client.package_chat().verify);
  r.host.errors.clear();
  r.client.cvn_script_set_chat_verify([](const std::string&) { return eng::Value(0); });
  r.client.cvn_script_set_chat_verify(nullptr);
  r.client.cvn_script_set_drawchat(nullptr);
  // One dialog for each null routine, and the slot keeps its earlier content instead of being
  // emptied.
  EXPECT_EQ(r.host.errors, (std::vector<std::string>{missing, missing}));
  ASSERT_TRUE(r.client.package_chat().verify);
  EXPECT_EQ(r.client.package_chat().verify("x"), eng::Value(0));  // the first routine stays
  EXPECT_FALSE(r.client.package_chat().colorscript);
}

// Lines from the service and the chat box's own share one bound: the
// oldest leaves all five lists.
TEST(ServiceSocial, TheChatListsKeepTheNewest1000Lines) {
  FeatureRig r;
  auto& c = r.client;
  c.package_chat().append({0, "mine", 7, 5000, "Me"});
  for (int i = 1; i <= 1000; ++i)
    r.raw(wire::s2c_chat, [&](eng::Buffer& b) {
      r.peer.player_index(65535);
      // The colour equals the line number, so checking text and colour of the front line together
      // shows that the parallel lists were trimmed in step.
      b.write_s32(i);
      wire::write_wire_string(b, "line " + std::to_string(i));
    });
  r.serve();
  ASSERT_EQ(c.chat_lines().size(), 1000u);
  EXPECT_EQ(c.chat_lines().front().text, "line 1");
  EXPECT_EQ(c.chat_lines().front().colour, 1);
  EXPECT_EQ(c.chat_lines().back().text, "line 1000");
  EXPECT_EQ(c.chat_lines().back().sender_name, "SERVER");
  // A new initialisation starts the lists and the box afresh.
  c.package_chat().bind = 5;
  c.cvn_init(controller_kind);
  EXPECT_TRUE(c.chat_lines().empty());
  // The box's key binding was changed to 5 just before, so reading 2 shows that initialisation
  // restores the default as well as emptying the lines.
  EXPECT_EQ(c.package_chat().bind, 2);
}

TEST(ServiceSocial, ChatLinesLocationUpdateAndTime) {
  FeatureRig r;
  auto& c = r.client;
  std::vector<std::string> heard;
  c.cvn_script_set_chat_receive([&](net::PlayerId from, const std::string& t, double col) {
    heard.push_back(std::to_string(from) + " " + t + " " + eng::Value(col).str());
  });
  // Ann must be known before her chat line is handled, since the line carries a player index and
  // the client looks the sender's name up. Index 65535 belongs to no player and is shown as
  // "SERVER".
  r.peer.presence(0, 1001, "Ann");
  r.peer.variable(1001, "name", "Ann");
  r.raw(wire::s2c_chat, [&](eng::Buffer& b) {
    r.peer.player_index(1001);
    // The colour is signed on the wire: -1 reaches the receive routine as -1, not as a large
    // positive number.
    b.write_s32(-1);
    wire::write_wire_string(b, "hi");
  });
  r.raw(wire::s2c_chat, [&](eng::Buffer& b) {
    r.peer.player_index(65535);
    b.write_s32(255);
    wire::write_wire_string(b, "news");
  });
  r.raw(wire::s2c_location, [](eng::Buffer& b) {
    // A numeric country code comes first, then three texts, of which the second is the country's
    // name.
    b.write_u32(276);
    for (const char* t : {"DE", "Germany", "de"}) wire::write_wire_string(b, t);
  });
  // Asked before any word from the service the answer is -1, and it turns to 1 once the queued
  // update message has been served.
  EXPECT_EQ(c.cvn_update_check(), -1);
  r.raw(wire::s2c_update_available);
  // The clock moves before the time message is delivered, so the service's 1000 is tied to the
  // moment of arrival. The ten seconds are not added: the client reads 1000 then, and 1002 two
  // seconds later.
  r.host.plat.advance_us(10'000'000);
  r.raw(wire::s2c_server_time, [](eng::Buffer& b) { b.write_s32(1000); });
  r.serve();
  EXPECT_EQ(heard, (std::vector<std::string>{"1001 hi -1", "65535 news 255"}));
  ASSERT_EQ(c.chat_lines().size(), 2u);
  EXPECT_EQ(c.chat_lines()[0].sender_name, "Ann");
  EXPECT_EQ(c.chat_lines()[1].sender_name, "SERVER");
  EXPECT_EQ(c.chat_highlight(), 1);
  EXPECT_EQ(c.cvn_location_countryname(), "Germany");
  EXPECT_EQ(c.cvn_location_isonum(), 276u);
  EXPECT_EQ(c.cvn_update_check(), 1);
  EXPECT_DOUBLE_EQ(c.cvn_time(), 1000);
  r.host.plat.advance_us(2'000'000);
  EXPECT_DOUBLE_EQ(c.cvn_time(), 1002);
  EXPECT_THROW(c.cvn_update_start(), eng::FatalError);

  r.sent();
  c.XServer_chat_send_message("hello", 0xffffffffu);
  c.XServer_chat_set_mode(true);
  c.cvn_step();
  auto out = r.sent_here();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, wire::c2s_chat);
  EXPECT_EQ(out[1].payload, (std::vector<uint8_t>{1}));
}

// -- Commands and data updates ------------------------------------------------------------

TEST(ServiceCommands, SoundsAndRoomsOnlyWhenTheyExist) {
  // ClientRig holds a plain FakeHost by value, so a test that needs CommandHost has to put its
  // client together by hand, and to deliver and step by hand as well.
  CommandHost host;
  FakeTransport transport;
  ToolkitRecorder toolkit;
  net::Settings s;
  s.host = "service.test";
  net::Client c(host, transport, toolkit, s);
  c.cvn_init(controller_kind);
  c.cvn_settings(1, 131, player_kind, other_player_kind);
  c.cvn_debug_hide_errors();
  ScriptedPeer peer;
  auto cmd = [&](uint8_t id, const std::function<void(eng::Buffer&)>& fill = {}) {
    eng::Buffer& b = peer.begin();
    if (fill) fill(b);
    peer.send(id);
  };
  // Command 0 plays the sound once, 1 loops it and 2 stops it.
  auto sound = [&](int32_t s, uint8_t command) {
    cmd(wire::s2c_sound, [&](eng::Buffer& b) {
      b.write_s32(s);
      b.write_u8(command);
    });
  };
  // The acceptance goes first in the same batch as the commands. No login takes place in this
  // test, so the commands are carried out without one.
  peer.accepted();
  sound(1, 0);
  sound(2, 1);
  sound(1, 2);
  sound(1, 3);  // above 2: ignored
  sound(9, 0);  // no such sound
  cmd(wire::s2c_room_goto, [](eng::Buffer& b) { b.write_s32(2); });
  cmd(wire::s2c_room_goto, [](eng::Buffer& b) { b.write_s32(44); });  // no such room
  cmd(wire::s2c_room_next);                                          // room 7 + 1: none
  cmd(wire::s2c_sound_stop, [](eng::Buffer& b) { b.write_s32(2); });
  cmd(wire::s2c_sound_stop_all);
  deliver(c, peer.take());
  c.cvn_step();
  EXPECT_EQ(host.did, (std::vector<std::string>{"play 1", "loop 2", "stop 1", "goto 2", "stop 2", "stop all"}));
  host.did.clear();
  // The fake records room changes but does not perform them, so `room` stays 2 for the whole
  // batch: next gives 3 and previous gives 1, not 2.
  host.room = 2;
  cmd(wire::s2c_room_next);
  cmd(wire::s2c_room_previous);
  cmd(wire::s2c_room_restart);
  deliver(c, peer.take());
  c.cvn_step();
  EXPECT_EQ(host.did, (std::vector<std::string>{"goto 3", "goto 1", "restart"}));

  // Uploads: one name per existing room below 1000, sprites as descriptions.
  peer.read(transport.sent);
  cmd(wire::s2c_resource_request, [](eng::Buffer& b) { b.write_u8(2); });
  cmd(wire::s2c_resource_request, [](eng::Buffer& b) { b.write_u8(4); });
  // A kind that the upload does not cover; nothing for it appears in the expected list.
  cmd(wire::s2c_resource_request, [](eng::Buffer& b) { b.write_u8(9); });
  deliver(c, peer.take());
  c.cvn_step();
  c.cvn_step();
  std::vector<std::string> up;
  for (auto& m : peer.read(transport.sent)) {
    eng::Reader rd(m.payload);
    if (m.id == wire::c2s_resource_name) {
      // Each number is read in its own statement because reads move the position, and C++ leaves
      // the order of evaluation inside one `+` expression unspecified.
      int k = rd.u8();
      int i = rd.s32();
      up.push_back(std::to_string(k) + ":" + std::to_string(i) + ":" + *wire::read_wire_string(rd));
    } else if (m.id == wire::c2s_sprite_resource) {
      int i = rd.s32();
      std::string n = *wire::read_wire_string(rd);
      std::string v;
      for (int j = 0; j < 8; ++j) v += " " + std::to_string(rd.s32());
      up.push_back("sprite " + std::to_string(i) + ":" + n + v);
    }
  }
  // The resource's name decides whether a room is uploaded, not room_exists, hence 5 and 999. Room
  // 1000 has a name too but lies past the limit.
  EXPECT_EQ(up, (std::vector<std::string>{"2:0:rm_0", "2:5:rm_5", "2:999:rm_999", "sprite 3:spr_box 16 8 2 3 0 1 15 7"}));

  // The command line: "-update" counts only as the first argument.
  EXPECT_EQ(c.cvn_update_has_updated(), 0);
  // The arguments are fetched from the host on each call, so replacing them here changes the next
  // answer without a new client.
  host.args = {"airlock", "-x", "-update"};
  EXPECT_EQ(c.cvn_update_has_updated(), 0);
  host.args = {"airlock", "-update"};
  EXPECT_EQ(c.cvn_update_has_updated(), 1);
}

TEST(ServiceCommands, DataUpdatesPolicyAndTheDownloadStandIns) {
  FeatureRig r;
  auto& c = r.client;
  double got = 0;
  c.cvn_script_set_data_update_result([&](double v) { got = v; });
  // Two identical requests are both sent; the client does not merge them. The returned numbers are
  // checked just for being at least 1, so nothing here relies on their being different.
  const int32_t a = c.cvn_optimize_request_data_update(1, 2, "maps");
  const int32_t b = c.cvn_optimize_request_data_update(1, 2, "maps");
  EXPECT_GE(a, 1);
  EXPECT_GE(b, 1);
  c.cvn_optimize_set_sending_policy(300, 2);
  c.cvn_step();
  std::vector<uint8_t> ids;
  for (auto& m : r.sent_here()) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<uint8_t>{wire::c2s_data_update_request, wire::c2s_data_update_request,
                                       wire::c2s_sending_policy}));
  r.raw(wire::s2c_data_update_result, [](eng::Buffer& buf) { buf.write_s32(7); });
  r.serve();
  EXPECT_EQ(got, 7);
  EXPECT_THROW(c.cvn_request_resource(1, 2, 3, "png"), eng::FatalError);
  EXPECT_EQ(c.XServer_sound_replace(1, "x.wav", 0, 0), 1);
  EXPECT_EQ(c.XServer_sound_get_preload(-10), 1);
  EXPECT_EQ(c.XServer_sound_get_preload(3), 0);
}

// -- Data blocks ---------------------------------------------------------------------------

struct BlockRig : FeatureRig {
  std::vector<int32_t> opened;
  // `lock` chooses between two messages, a plain open and a locked one. The routine does not run
  // at this point but when the block's data arrives, so `opened` records answers, not requests.
  void open(int32_t id, int lock) {
    client.cvn_bdb_open(id, lock, [this](int32_t b) { opened.push_back(b); });
  }
  void data(int32_t id, std::vector<uint8_t> bytes) {
    raw(wire::s2c_block_data, [&](eng::Buffer& b) {
      b.write_s32(id);
      b.write_s32(static_cast<int32_t>(bytes.size()));
      b.write_bytes(bytes);
    });
  }
};

TEST(ServiceBlocks, OpenReadWriteAndCloseOnlyTheChangedRange) {
  BlockRig r;
  auto& c = r.client;
  r.sent();
  r.open(5, 0);
  r.open(6, 1);
  c.cvn_step();
  auto out = r.sent_here();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, wire::c2s_block_open);
  EXPECT_EQ(out[0].payload, (std::vector<uint8_t>{5, 0, 0, 0}));
  EXPECT_EQ(out[1].id, wire::c2s_block_open_locked);

  // Just block 5 is answered, so block 6 stays pending and is missing from `opened` until its own
  // data comes near the end.
  r.data(5, {0x01, 0x02});
  r.serve();
  EXPECT_EQ(r.opened, (std::vector<int32_t>{5}));
  // The size is one more than the bytes received, here 2 + 1. The same rule gives 1 for the empty
  // block 6 below.
  EXPECT_EQ(c.cvn_bdb_size(5), 3);
  // Little-endian: 0x01 + 0x02 * 256 = 513. The position moves to 2, and the refused read that
  // follows leaves it there.
  EXPECT_EQ(c.cvn_bdb_read(5, net::Client::bdb_u16), eng::Value(513));
  EXPECT_EQ(c.cvn_bdb_read(5, net::Client::bdb_u8), eng::Value(0));  // 2 + 1 >= 3
  EXPECT_EQ(c.cvn_bdb_tell(5), 2);
  // The same value over itself leaves the range empty: nothing sent.
  c.cvn_bdb_seek(5, 0);
  c.cvn_bdb_write(5, net::Client::bdb_u8, 1);
  c.cvn_bdb_close(5);
  c.cvn_step();
  EXPECT_TRUE(r.sent_here().empty());
  EXPECT_TRUE(r.host.errors.empty());

  // A ten-byte block: a u16 at 4 sends 4, 2 and the two bytes.
  r.open(5, 0);
  // The earlier close freed the id, so block 5 can be opened again and starts from the new bytes
  // with an empty changed range.
  r.data(5, std::vector<uint8_t>(10, 0));
  r.serve();
  c.cvn_bdb_seek(5, 4);
  c.cvn_bdb_write(5, net::Client::bdb_u16, 9);
  c.cvn_bdb_close(5);
  c.cvn_step();
  out = r.sent_here();
  ASSERT_EQ(out.size(), 2u);  // the open, then the close
  EXPECT_EQ(out[1].id, wire::c2s_block_close);
  // Read as id 5, first changed position 4, length 2 and the u16 value 9 as the bytes 9, 0. The
  // untouched remainder of the block is not sent.
  EXPECT_EQ(out[1].payload, (std::vector<uint8_t>{5, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 9, 0}));

  // A locked block closed without changes sends the id and -1.
  r.raw(wire::s2c_block_lock, [](eng::Buffer& b) {
    b.write_s32(6);
    b.write_u8(1);
  });
  r.data(6, {});
  r.serve();
  EXPECT_EQ(c.cvn_bdb_size(6), 1);
  EXPECT_EQ(c.cvn_bdb_read(6, net::Client::bdb_u8), eng::Value(0));
  c.cvn_bdb_close(6);
  c.cvn_step();
  out = r.sent_here();
  ASSERT_EQ(out.size(), 1u);
  // The unlocked block above sent nothing when closed unchanged, but a locked one must still tell
  // the service. The four 0xff bytes are -1 as an s32, in the place where a range would start.
  EXPECT_EQ(out[0].payload, (std::vector<uint8_t>{6, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));
}

TEST(ServiceBlocks, HexTextsGrowthAndReadsPastTheEnd) {
  BlockRig r;
  auto& c = r.client;
  r.open(1, 0);
  r.data(1, {0x4f, 0xa0, 0x00});
  r.serve();
  EXPECT_EQ(c.cvn_bdb_read_hex(1, 2), "4FA0");
  c.cvn_bdb_seek(1, 0);
  // An odd number of digits: the lone last "a" must not end up as the byte 0A, or the read below
  // would give "4F0A". Lower-case digits are accepted, and reading back gives upper case.
  c.cvn_bdb_write_hex(1, "4fa");
  c.cvn_bdb_seek(1, 0);
  EXPECT_EQ(c.cvn_bdb_read_hex(1, 2), "4FA0");
  // A write past the end grows the block past it, so it reads back.
  c.cvn_bdb_seek(1, 3);
  c.cvn_bdb_write(1, net::Client::bdb_string, "hey");
  // The text takes five bytes from position 3, so it ends before 8, and the size is again one
  // more: 3 + 5 + 1 = 9.
  EXPECT_EQ(c.cvn_bdb_size(1), 9);
  c.cvn_bdb_seek(1, 3);
  EXPECT_EQ(c.cvn_bdb_read(1, net::Client::bdb_string), eng::Value("hey"));
  // There is no seek before this write: reading "hey" left the position at 8, right behind it, and
  // that is where "z" is found again.
  c.cvn_bdb_write_real(1, net::Client::bdb_string, "z");
  c.cvn_bdb_seek(1, 8);
  EXPECT_EQ(c.cvn_bdb_read_real(1, net::Client::bdb_string), eng::Value("z"));
  // A wire string whose length runs past the end: "" and the position at the end.
  c.cvn_bdb_seek(1, 0);
  // The bytes at 0 are still 4F A0, so the length read there begins with 0x4f, which is 79 and
  // already more than the block holds.
  EXPECT_EQ(c.cvn_bdb_read_string(1), "");
  EXPECT_EQ(c.cvn_bdb_tell(1), c.cvn_bdb_size(1));
  EXPECT_THROW(c.cvn_bdb_read(1, 300), eng::FatalError);
  EXPECT_THROW(r.open(1, 0), eng::FatalError);  // already opened
  c.cvn_bdb_close(1);
  c.cvn_bdb_size(1);  // closed: reported, and the access goes on
  EXPECT_EQ(r.host.errors.back(), "Binary Data Block: Trying to access a closed block.");
  EXPECT_THROW(c.cvn_bdb_open(2, 0, nullptr), eng::FatalError);
}

// -- Hostile messages ----------------------------------------------------------------------

TEST(ServiceHostile, BadMessagesChangeNothing) {
  BlockRig r;
  auto& c = r.client;
  r.open(3, 0);
  r.data(3, {7, 7});
  r.serve();
  r.list(7, "List");
  r.serve();
  // One open has been answered so far. A bad data message that wrongly ran the open routine again
  // would raise this count.
  const auto ops_before = r.opened.size();
  // The sending is kept as a function so that each message is queued inside the loop, served alone
  // and checked before the next. A failure then names the message that caused it.
  struct Bad {
    const char* what;
    std::function<void()> send;
  };
  const std::vector<Bad> bad = {
      {"sound 3", [&] { r.raw(wire::s2c_sound, [](eng::Buffer& b) { b.write_s32(1); b.write_u8(3); }); }},
      {"block of an unknown id", [&] { r.data(99, {1, 2, 3}); }},
      {"block length past its frame",
       [&] {
         // The payload claims 100 bytes for the open block 3 but carries one. The block's size and
         // content must stay as they were, not be partly replaced.
         r.raw(wire::s2c_block_data, [](eng::Buffer& b) {
           b.write_s32(3);
           b.write_s32(100);
           b.write_u8(1);
         });
       }},
      {"lock of an unknown id", [&] { r.raw(wire::s2c_block_lock, [](eng::Buffer& b) { b.write_s32(98); b.write_u8(1); }); }},
      {"entry for an unknown list", [&] { r.entry(8, "x", 1); }},
      {"friend notice for an unknown id", [&] { r.friend_msg(wire::s2c_friend_offline, 77, "x"); }},
      {"truncated team score", [&] { r.raw(wire::s2c_team_score, [](eng::Buffer& b) { b.write_u8(1); }); }},
  };
  for (const Bad& b : bad) {
    b.send();
    r.serve();
    EXPECT_EQ(c.cvn_bdb_size(3), 3) << b.what;
    EXPECT_EQ(c.cvn_bdb_read_real(3, net::Client::bdb_u8), eng::Value(7)) << b.what;
    // The read above moves the position, so it is put back for the next round. Without this the
    // third round would start at 2, where 2 + 1 >= 3 makes the read give 0 instead of 7.
    c.cvn_bdb_seek(3, 0);
    EXPECT_EQ(c.cvn_highscore_list_count(), 1) << b.what;
    EXPECT_EQ(c.cvn_highscore_count(7), 0) << b.what;
    EXPECT_EQ(c.cvn_friend_count(), 0) << b.what;
    EXPECT_EQ(c.cvn_team_score_get(1), 0) << b.what;
    EXPECT_EQ(r.opened.size(), ops_before) << b.what;
  }
  // Bad messages are dropped one by one without costing the session: the client is still logged in
  // after the whole table.
  EXPECT_EQ(c.cvn_info_isloggedin(), 1);
}

}  // namespace
}  // namespace nettest
