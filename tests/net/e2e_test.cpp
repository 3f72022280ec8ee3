// Three clients and our service in one process, over loopback TCP: login by
// name, the hub, a session of type 17, variables, globals and P2P.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "service/service.h"
#include "tests/net/fakes.h"

namespace nettest {
namespace {

// The real sockets, with every byte the client sent kept for the test.
class TappedTransport : public net::SocketTransport {
 public:
  using SocketTransport::SocketTransport;
  eng::Sockets::SendResult send(int socket, std::span<const uint8_t> bytes) override {
    auto r = SocketTransport::send(socket, bytes);
    if (r.status == eng::Sockets::SendResult::Status::sent)
      sent.insert(sent.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(r.taken));
    return r;
  }
  std::vector<uint8_t> sent;
};

struct Player {
  explicit Player(const std::string& name_, uint16_t port) : name(name_), client(host, transport, toolkit, settings(port)) {
    client.cvn_init(controller_kind);
    client.cvn_settings(1, 131, player_kind, other_player_kind);
    client.cvn_script_set_p2p([this](int id, net::PlayerId from, const std::vector<eng::Value>& v) {
      check_callback_context();
      std::string s = "p2p " + std::to_string(id) + " from " + std::to_string(from) + ":";
      for (const auto& x : v) s += " " + x.str();
      log.push_back(s);
    });
    client.cvn_script_set_session_change([this](int64_t) {
      check_callback_context();
      const int64_t cur = client.cvn_session_current_id();
      sessions.push_back({cur, client.cvn_session_type(cur), client.cvn_session_player_count(cur),
                          client.cvn_other_count()});
    });
    client.cvn_optimize_variables(1, 0);
    client.cvn_debug_hide_errors();
  }
  static net::Settings settings(uint16_t port) {
    net::Settings s;
    s.host = "127.0.0.1";
    s.ports = {port};
    return s;
  }
  // One frame of the game: the runtime's poller, then the controller's step.
  void frame() {
    in_network_event = true;
    sockets.poll([this](eng::SocketEvent ev) { client.cvn_network(ev); });
    in_network_event = false;
    in_step = true;
    client.cvn_step();
    in_step = false;
  }
  // Game callbacks run inside cvn_step, after the receive loop has parsed
  // everything that had arrived, never from the network event.
  void check_callback_context() {
    EXPECT_TRUE(in_step);
    EXPECT_FALSE(in_network_event);
    EXPECT_EQ(client.receive_buffer_size(), 0u);
  }
  void log_in() {
    client.cvn_login_set_username(name);
    client.cvn_login_execute([this](int code) {
      check_callback_context();
      login_code = code;
    });
  }
  int sent_count(uint8_t id) {
    int n = 0;
    for (const auto& m : reader.read(transport.sent)) n += m.id == id;
    return n;
  }

  struct SessionSeen {
    int64_t id;
    int type, players, others;
  };
  std::string name;
  FakeHost host;
  eng::Sockets sockets;
  TappedTransport transport{sockets};
  ToolkitRecorder toolkit;
  net::Client client;
  ScriptedPeer reader;  // only to cut the sent bytes into messages
  std::vector<std::string> log;
  std::vector<SessionSeen> sessions;
  int login_code = -100;
  bool in_step = false, in_network_event = false;
};

// Runs frames on every client until the condition holds (at most ~5 s).
bool run_until(const std::vector<std::unique_ptr<Player>>& players, const std::function<bool()>& done) {
  for (int i = 0; i < 2500; ++i) {
    for (auto& p : players) p->frame();
    if (done()) return true;
    usleep(2000);
  }
  return false;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    service = std::make_unique<svc::ServiceThread>(settings());
    for (const char* n : {"Ann", "Bob", "Cid"}) players.push_back(std::make_unique<Player>(n, service->port()));
  }
  virtual svc::Settings settings() { return {}; }
  bool run_until(const std::function<bool()>& done) { return nettest::run_until(players, done); }
  bool responding() {
    return run_until([&] {
      for (auto& p : players)
        if (!p->client.cvn_info_isresponding()) return false;
      return true;
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      for (auto& p : players) p->frame();
      usleep(1000);
    }
  }
  Player& ann() { return *players[0]; }
  Player& bob() { return *players[1]; }
  Player& cid() { return *players[2]; }

  std::unique_ptr<svc::ServiceThread> service;
  std::vector<std::unique_ptr<Player>> players;
};

TEST_F(EndToEnd, LoginSessionsVariablesGlobalsAndP2p) {
  ASSERT_TRUE(responding());
  for (auto& p : players) p->log_in();
  ASSERT_TRUE(run_until([&] {
    for (auto& p : players)
      if (p->login_code != 0 || p->client.cvn_other_count() != 2) return false;
    return true;
  })) << "every client logs in and sees the two others in the hub";
  for (auto& p : players) {
    EXPECT_EQ(p->client.cvn_info_isloggedin(), 1);
    EXPECT_EQ(p->client.cvn_self_name(), p->name);
    EXPECT_NE(p->client.cvn_self_playerid(), 0);
    EXPECT_EQ(p->client.cvn_other_find_by_name(p->name), -1);
    EXPECT_EQ(p->host.instances_of(other_player_kind).size(), 2u);
  }
  const net::PlayerId ann_id = ann().client.cvn_self_playerid();
  const net::PlayerId bob_id = bob().client.cvn_self_playerid();
  EXPECT_EQ(bob().client.cvn_other_find_by_name("ann"), ann_id);

  // Ann hosts a session of type 17; Bob and Cid join it.
  ann().client.cvn_session_create(net::session_game);
  ASSERT_TRUE(run_until([&] { return !ann().sessions.empty() && ann().sessions.back().type == 17; }));
  const int64_t game = ann().client.cvn_session_current_id();
  ASSERT_NE(game, 0);
  for (Player* p : {&bob(), &cid()}) {
    p->client.cvn_session_join(game);
    ASSERT_TRUE(run_until([&] { return !p->sessions.empty() && p->sessions.back().id == game; }));
  }
  ASSERT_TRUE(run_until([&] {
    for (auto& p : players)
      if (p->client.cvn_session_current_id() != game || p->client.cvn_other_count() != 2) return false;
    return true;
  }));
  // When the game heard of each change, the list held the new session and
  // the client knew exactly the other members.
  for (auto& p : players)
    for (const auto& s : p->sessions) {
      if (s.id != game) continue;
      EXPECT_EQ(s.type, 17) << p->name;
      EXPECT_EQ(s.others, s.players - 1) << p->name;
    }
  EXPECT_EQ(cid().sessions.back().players, 3);

  // Own variables reach the others; an unchanged value is not sent again.
  ann().sent_count(wire::c2s_own_variable);
  ann().client.cvn_self_set("global.colour", 13);
  ann().client.cvn_self_set("global.hat", "tophat");
  ASSERT_TRUE(run_until([&] {
    return bob().client.cvn_other_get_real(ann_id, "global.colour") == 13 &&
           cid().client.cvn_other_get_string(ann_id, "global.hat") == "tophat";
  }));
  EXPECT_EQ(ann().sent_count(wire::c2s_own_variable), 2);
  ann().client.cvn_self_set("global.colour", 13);
  frames(5);
  EXPECT_EQ(ann().sent_count(wire::c2s_own_variable), 0);
  ann().client.cvn_self_set("global.colour", 16);
  ASSERT_TRUE(run_until([&] { return cid().client.cvn_other_get_real(ann_id, "global.colour") == 16; }));
  EXPECT_EQ(ann().sent_count(wire::c2s_own_variable), 1);

  // Shared globals.
  bob().client.cvn_global_set("round", 3);
  ASSERT_TRUE(run_until([&] {
    return ann().client.cvn_global_get_real("round") == 3 && cid().client.cvn_global_get_real("round") == 3;
  }));

  // P2P to the whole session comes back to the sender too.
  for (auto& p : players) p->log.clear();
  ann().client.cvn_p2p_send(6, 0, {"Bob"});
  const std::string kill = "p2p 6 from " + std::to_string(ann_id) + ": Bob";
  ASSERT_TRUE(run_until([&] {
    for (auto& p : players)
      if (p->log.empty()) return false;
    return true;
  }));
  for (auto& p : players) EXPECT_EQ(p->log, std::vector<std::string>{kill}) << p->name;

  // P2P to one player id reaches that player only.
  for (auto& p : players) p->log.clear();
  cid().client.cvn_p2p_send(12, bob_id, {1, 30, 2});
  ASSERT_TRUE(run_until([&] { return !bob().log.empty(); }));
  frames(20);
  EXPECT_EQ(bob().log,
            std::vector<std::string>{"p2p 12 from " + std::to_string(cid().client.cvn_self_playerid()) + ": 1 30 2"});
  EXPECT_TRUE(ann().log.empty());
  EXPECT_TRUE(cid().log.empty());

  // Logging out leaves the connection up and the others see the departure.
  cid().client.cvn_logout();
  ASSERT_TRUE(run_until([&] { return ann().client.cvn_other_count() == 1 && bob().client.cvn_other_count() == 1; }));
  EXPECT_EQ(cid().client.cvn_info_isconnected(), 1);
  EXPECT_EQ(ann().host.instances_of(other_player_kind).size(), 1u);
}

// Registration while the service offers none: a refusal the game can show.
TEST_F(EndToEnd, RegistrationWhileAccountsAreOffIsRefusedInASentence) {
  ASSERT_TRUE(responding());
  int code = -100;
  ann().client.cvn_register("Annie", "secret1", "secret1", "a@b.example", [&](int c) { code = c; });
  ASSERT_TRUE(run_until([&] { return code != -100; }));
  EXPECT_EQ(ann().client.cvn_register_error_tostring(code), "Registration is not offered on this server");
}

class EndToEndAccounts : public EndToEnd {
 protected:
  svc::Settings settings() override {
    svc::Settings s;
    s.accounts = true;  // the default salts, in memory
    return s;
  }
};

// The real client's digests against the real service's check: registered
// with a password, the client logs in with it and not with another one.
TEST_F(EndToEndAccounts, TheClientRegistersAndLogsInWithItsPassword) {
  ASSERT_TRUE(responding());
  int registered = -100;
  ann().client.cvn_register("Annie", "s\xc3\xa9" "cret1", "s\xc3\xa9" "cret1", "a@b.example", [&](int c) { registered = c; });
  ASSERT_TRUE(run_until([&] { return registered != -100; }));
  EXPECT_EQ(registered, 1);

  struct Attempt {
    const char* password;
    int code;
    int logged_in;
  } attempts[] = {{"secret1", net::login_wrong_password, 0}, {"s\xc3\xa9" "cret1", 0, 1}};
  for (const Attempt& a : attempts) {
    int code = -100;
    ann().client.cvn_login_set_username("Annie");
    ann().client.cvn_login_set_password(a.password);
    ann().client.cvn_login_execute([&](int c) { code = c; });
    ASSERT_TRUE(run_until([&] { return code != -100; })) << a.password;
    EXPECT_EQ(code, a.code) << a.password;
    EXPECT_EQ(ann().client.cvn_info_isloggedin(), a.logged_in) << a.password;
  }
  EXPECT_EQ(ann().client.cvn_self_name(), "Annie");
}

}  // namespace
}  // namespace nettest
