// Clients against our service for the features the game never calls, in
// one process over loopback TCP, the service stepped on the test's thread:
// highscores across a restart, friends, team scores, a versus, chat, data
// blocks, data updates, the update offer, operator commands and uploads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "service/service.h"
#include "tests/net/fakes.h"

namespace nettest {
namespace {

// Stands in for the game when operator commands arrive. Room jumps and sounds are logged in did in
// the order they happen, and the exists checks bound what may be asked for: rooms 0 to 3 and sound
// 1. Kind 2 has names for indexes 0 to 2 and an empty string from 3 on, so the upload test expects
// three names.
struct CommandedHost : FakeHost {
  std::vector<std::string> did;
  bool room_exists(int r) override { return r >= 0 && r < 4; }
  void room_goto(int r) override { did.push_back("goto " + std::to_string(r)); }
  bool sound_exists(int s) override { return s == 1; }
  void sound_play(int s, bool loop) override { did.push_back((loop ? "loop " : "play ") + std::to_string(s)); }
  std::string resource_name(int kind, int index) override {
    return kind == 2 && index < 3 ? "rm_" + std::to_string(index) : "";
  }
};

// One player: a client with its own host, sockets and toolkit. The client is declared after the
// objects it is built from, so it is destroyed before them. Callbacks capture this, so a Gamer
// must stay at one address; World keeps each behind a unique_ptr.
struct Gamer {
  Gamer(const std::string& n, uint16_t port, const std::string& pw = "") : name(n), password(pw) {
    net::Settings s;
    s.host = "127.0.0.1";
    s.ports = {port};
    client = std::make_unique<net::Client>(host, transport, toolkit, s);
    client->cvn_init(controller_kind);
    client->cvn_settings(1, 131, player_kind, other_player_kind);
    client->cvn_script_set_p2p([](int, net::PlayerId, const std::vector<eng::Value>&) {});
    client->cvn_debug_hide_errors();
  }
  // Socket events are handed to the client before its step, so what has arrived by this frame can
  // be acted on in the same frame.
  void frame() {
    sockets.poll([this](eng::SocketEvent ev) { client->cvn_network(ev); });
    client->cvn_step();
  }
  // With an empty password only the name is sent, which gives a name login instead of an account
  // login. The result arrives later, through the callback, while frames run.
  void log_in() {
    client->cvn_login_set_username(name);
    if (!password.empty()) client->cvn_login_set_password(password);
    client->cvn_login_execute([this](int code) { login_code = code; });
    logging_in = true;
  }
  // Stays false for clients that only register, so World::logged_in does not wait for them.
  bool logging_in = false;
  std::string name, password;
  CommandedHost host;
  eng::Sockets sockets;
  net::SocketTransport transport{sockets};
  ToolkitRecorder toolkit;
  std::unique_ptr<net::Client> client;
  // -100 means no answer yet; 0 is the code that logged_in accepts as success.
  int login_code = -100;
};

svc::Settings settings(const std::string& db) {
  svc::Settings s;
  s.db_path = db;
  s.accounts = true;
  // EXPECT is used because ASSERT macros need a function returning void. The tests lean on these
  // values: "low" ranks the smaller score first, the maps data stands at version 5, and type 30
  // sessions become a versus with two players.
  EXPECT_EQ(svc::load_config("highscore_list = 1, Fastest, low\n"
                             "achievement = 11, win1, Win a round\nstatistic = 21, kills, Kills\n"
                             "data_version = maps, 5\n"
                             "versus_types = 30\nversus_players = 2\nversus_seconds = 60\n",
                             s),
            std::nullopt);
  return s;
}

// The service and its clients, all stepped on one thread. The gamers are declared after the
// service, so they are destroyed first.
struct World {
  explicit World(const std::string& db) : service(settings(db), [](const std::string&) {}) { port = service.start(0); }
  // The returned reference stays valid when more gamers are added, since the vector moves only the
  // pointers.
  Gamer& add(const std::string& n, const std::string& pw = "") {
    gamers.push_back(std::make_unique<Gamer>(n, port, pw));
    return *gamers.back();
  }
  // Steps everything until done holds, or gives up after 2500 passes with a 1 ms sleep in each.
  // The service is polled on both sides of the client frames, so it can pick up in the same pass
  // what they just sent. done is called once per pass, which frames relies on.
  bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 2500; ++i) {
      service.poll();
      for (auto& g : gamers) g->frame();
      service.poll();
      if (done()) return true;
      usleep(1000);
    }
    return false;
  }
  // Counts passes through the condition: with n = 20, left reaches 0 on the 20th call. At least
  // one pass runs even for n = 0.
  void frames(int n) {
    int left = n;
    until([&] { return --left <= 0; });
  }
  // A refused login leaves a nonzero code, so it shows up here as a timeout and a false result.
  bool logged_in() {
    return until([&] {
      for (auto& g : gamers)
        if (g->logging_in && g->login_code != 0) return false;
      return true;
    });
  }
  svc::Service service;
  uint16_t port = 0;
  std::vector<std::unique_ptr<Gamer>> gamers;
};

// The process id keeps parallel test processes apart, and a leftover file is removed so that the
// test starts without old accounts or scores.
std::string temp_db() {
  auto p = std::filesystem::temp_directory_path() / ("airlock-e2e-features-" + std::to_string(getpid()) + ".db");
  std::filesystem::remove(p);
  return p.string();
}

// Registers the accounts, each from its own client.
void register_accounts(World& w, const std::vector<std::string>& names) {
  int done = 0;
  for (const auto& n : names) {
    Gamer& g = w.add("reg" + n);
    // Only code 1 counts as registered; with any other answer done stays short and the wait below
    // times out.
    g.client->cvn_register(n, "secret1", "secret1", "a@b.example", [&done](int code) { done += code == 1; });
  }
  ASSERT_TRUE(w.until([&] { return done == static_cast<int>(names.size()); }));
}

TEST(EndToEndFeatures, HighscoresAndFriendsLastAcrossARestart) {
  const std::string db = temp_db();
  {
    // The inner scope ends this service and its clients before a second World opens the same
    // database.
    World w(db);
    register_accounts(w, {"Anna", "Bobby"});
    Gamer& ann = w.add("Anna", "secret1");
    Gamer& bob = w.add("Bobby", "secret1");
    ann.log_in();
    bob.log_in();
    ASSERT_TRUE(w.logged_in());
    ASSERT_TRUE(w.until([&] { return ann.client->cvn_highscore_list_exists(1) == 1; }));
    ASSERT_EQ(ann.client->cvn_achievement_count(), 1);
    ann.client->cvn_achievement_reach("win1");
    ann.client->cvn_statistic_set("kills", 4);
    ann.client->cvn_highscore_add(1, 30);
    bob.client->cvn_highscore_add(1, 10);
    // Replaces Anna's 30, so the list ends with two entries, Bobby's 10 and Anna's 20.
    ann.client->cvn_highscore_replace(1, 20);
    double result = -1, other = -1;
    ann.client->cvn_friend_send_request("Bobby", [&](double v) { result = v; });
    // Result 2 marks a request still waiting for the other side. Bobby's request in return then
    // gives 1, and the friendship stands.
    ASSERT_TRUE(w.until([&] { return result == 2; }));
    bob.client->cvn_friend_send_request("Anna", [&](double v) { other = v; });
    ASSERT_TRUE(w.until([&] { return other == 1 && ann.client->cvn_friend_count() == 1; }));
    EXPECT_EQ(ann.client->cvn_friend_isonline(ann.client->cvn_friend_get(0)), 1);
    bob.client->cvn_logout();
    ASSERT_TRUE(w.until([&] { return ann.client->cvn_friend_isonline(ann.client->cvn_friend_get(0)) == 0; }));
  }
  World w(db);
  Gamer& cid = w.add("Cid");
  Gamer& ann = w.add("Anna", "secret1");
  cid.log_in();
  ann.log_in();
  ASSERT_TRUE(w.logged_in());
  ASSERT_TRUE(w.until([&] { return cid.client->cvn_highscore_count(1) == 2 && ann.client->cvn_friend_count() == 1; }));
  EXPECT_EQ(cid.client->cvn_highscore_name(1, 0), "Bobby");
  // Index 1 holds Anna's 20, because the lower 10 ranks first.
  EXPECT_EQ(cid.client->cvn_highscore_score(1, 1), eng::Value(20));
  EXPECT_EQ(ann.client->cvn_friend_name(ann.client->cvn_friend_get(0)), "Bobby");
  EXPECT_EQ(ann.client->cvn_highscore_self_score(1), 20);
  EXPECT_EQ(ann.client->cvn_achievement_isreached("win1"), 1);
  EXPECT_EQ(ann.client->cvn_statistic_get("kills"), 4);
  EXPECT_EQ(cid.client->cvn_achievement_isreached("win1"), 0);  // a name login has its own
  std::filesystem::remove(db);
}

TEST(EndToEndFeatures, TeamsVersusChatBlocksAndCommands) {
  World w("");
  Gamer& ann = w.add("Ann");
  Gamer& bob = w.add("Bob");
  Gamer& cid = w.add("Cid");
  for (auto& g : w.gamers) g->log_in();
  ASSERT_TRUE(w.logged_in());

  // Chat to all, then team-only.
  std::vector<std::string> heard_b, heard_c;
  bob.client->cvn_script_set_chat_receive([&](net::PlayerId, const std::string& t, double) { heard_b.push_back(t); });
  cid.client->cvn_script_set_chat_receive([&](net::PlayerId, const std::string& t, double) { heard_c.push_back(t); });
  ann.client->cvn_team_join(1);
  bob.client->cvn_team_join(1);
  cid.client->cvn_team_join(2);
  // Waits until the team joins have spread, since the team-only message below depends on them.
  ASSERT_TRUE(w.until([&] { return cid.client->cvn_team_player_count(1) == 2; }));
  ann.client->XServer_chat_send_message("hello all", 0);
  ASSERT_TRUE(w.until([&] { return heard_b.size() == 1 && heard_c.size() == 1; }));
  ann.client->XServer_chat_set_mode(true);
  ann.client->XServer_chat_send_message("team only", 0);
  ASSERT_TRUE(w.until([&] { return heard_b.size() == 2; }));
  EXPECT_EQ(heard_c.size(), 1u);
  EXPECT_EQ(bob.client->chat_lines().back().sender_name, "Ann");

  // A team score comes back to the sender too.
  ann.client->cvn_team_score_set(1, 40);
  ASSERT_TRUE(w.until([&] { return ann.client->cvn_team_score_get(1) == 40 && cid.client->cvn_team_score_get(1) == 40; }));

  // A block locked by Ann is read-only for Bob; a close sends only the
  // changed range, which reads back after reopening.
  std::vector<int> opened_a, opened_b;
  // Opens block 8 and waits for one more callback than before, so the same vector serves repeated
  // opens.
  auto reopen = [&](Gamer& g, std::vector<int>& opened, int lock) {
    const size_t n = opened.size();
    g.client->cvn_bdb_open(8, lock, [&opened](int32_t b) { opened.push_back(b); });
    return w.until([&] { return opened.size() == n + 1; });
  };
  ASSERT_TRUE(reopen(ann, opened_a, 1));
  EXPECT_EQ(ann.client->cvn_bdb_locked(8), 1);
  for (int i = 0; i < 6; ++i) ann.client->cvn_bdb_write(8, net::Client::bdb_u8, i);
  ASSERT_TRUE(reopen(bob, opened_b, 1));
  EXPECT_EQ(bob.client->cvn_bdb_locked(8), 0);
  bob.client->cvn_bdb_write(8, net::Client::bdb_u8, 77);
  bob.client->cvn_bdb_close(8);  // refused: Ann holds the lock
  // Gives the service time to handle Bob's close while Ann still holds the lock.
  w.frames(20);
  ann.client->cvn_bdb_close(8);
  ASSERT_TRUE(reopen(bob, opened_b, 1));
  EXPECT_EQ(bob.client->cvn_bdb_locked(8), 1);
  EXPECT_EQ(bob.client->cvn_bdb_read_hex(8, 6), "000102030405");
  bob.client->cvn_bdb_seek(8, 2);
  // Overwrites the third byte: 99 is hex 63, so 000102030405 becomes 000163030405.
  bob.client->cvn_bdb_write(8, net::Client::bdb_u8, 99);
  bob.client->cvn_bdb_close(8);
  // Bob and Ann use separate connections, so his close needs time to arrive before she reopens.
  w.frames(20);
  ASSERT_TRUE(reopen(ann, opened_a, 0));
  EXPECT_EQ(ann.client->cvn_bdb_read_hex(8, 6), "000163030405");

  // Data update, the update offer, operator commands and an upload.
  double data = 0;
  ann.client->cvn_script_set_data_update_result([&](double v) { data = v; });
  // Asks with version 4 while the service is configured with 5, so the result is 5.
  ann.client->cvn_optimize_request_data_update(4, 0, "maps");
  ann.client->cvn_setversion(130);
  ASSERT_TRUE(w.until([&] { return data == 5 && ann.client->cvn_update_check() == 1; }));
  const net::PlayerId ann_id = ann.client->cvn_self_playerid();
  auto& relay = w.service.relay();
  // Numbers travel as four bytes, lowest first: room 2, then sound 1 followed by a loop flag. The
  // last payload is the resource kind that CommandedHost has names for.
  const uint8_t room[] = {2, 0, 0, 0}, sound[] = {1, 0, 0, 0, 1}, rooms[] = {2};
  EXPECT_TRUE(relay.operator_command(static_cast<svc::PlayerId>(ann_id), wire::s2c_room_goto, room));
  EXPECT_TRUE(relay.operator_command(static_cast<svc::PlayerId>(ann_id), wire::s2c_sound, sound));
  EXPECT_TRUE(relay.operator_command(static_cast<svc::PlayerId>(ann_id), wire::s2c_resource_request, rooms));
  ASSERT_TRUE(w.until([&] { return relay.uploads_of(static_cast<svc::PlayerId>(ann_id)).size() == 3; }));
  EXPECT_EQ(ann.host.did, (std::vector<std::string>{"goto 2", "loop 1"}));
  EXPECT_EQ(relay.uploads_of(static_cast<svc::PlayerId>(ann_id))[2].name, "rm_2");

  // A versus: two members of a type-30 session, ended by one of them.
  std::vector<std::string> vs;
  ann.client->cvn_script_set_vs_begin([&] { vs.push_back("begin"); });
  ann.client->cvn_script_set_vs_end([&] { vs.push_back("end"); });
  ann.client->cvn_session_create(30);
  // An id of 256 or more shows that Ann is in the created session; after the versus both clients
  // are expected back below 256.
  ASSERT_TRUE(w.until([&] { return ann.client->cvn_session_current_id() >= 256; }));
  const int64_t game = ann.client->cvn_session_current_id();
  bob.client->cvn_session_join(game);
  // Bob's join brings the session to the two players set by versus_players, which makes both sides
  // ready.
  ASSERT_TRUE(w.until([&] { return ann.client->cvn_vs_ready() == 1 && bob.client->cvn_vs_ready() == 1; }));
  bob.client->cvn_vs_end();
  ASSERT_TRUE(w.until([&] {
    return vs.size() == 2 && ann.client->cvn_session_current_id() < 256 && bob.client->cvn_session_current_id() < 256;
  }));
  // Ann hears exactly one begin and one end, although it was Bob who ended the versus.
  EXPECT_EQ(vs, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(ann.client->cvn_vs_ready(), 0);
}

}  // namespace
}  // namespace nettest
