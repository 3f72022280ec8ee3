// Headless runtimes through the real service, in one process and in lock
// step: each frame every runtime steps (its test clock moves 1/60 s) and the
// service then runs until idle, so each frame's messages arrive by the next.
// Remote players follow their scripted walks; bodies and knives replicate;
// a leaver's instances change hands; the player ini returns only to
// accounts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>

#include "net/runtime_host.h"
#include "tests/net/fakes.h"
#include "tests/net/runtime_client.h"
#include "service/service.h"

namespace {

using nettest::other_player_kind, nettest::player_kind;
constexpr int body_kind = 10, knife_kind = 11;

struct Game {
  Game(const std::string& name_, uint16_t port) : name(name_) {
    nettest::hang_runtime_client(rt, toolkit, port);
    // Synced objects read their variables in user event 12.
    auto read_sync = [this](eng::Runtime&, eng::Instance& i) {
      ++user_events;
      created_by_sync.push_back(client().cvn_instance_created_by_sync());
      i.set_var("colour_seen", client().cvn_instance_sync_variable("colour"));
    };
    rt.define_kind(body_kind, "DeadPlayer").on_user(12, read_sync);
    rt.define_kind(knife_kind, "Knifethrow").on_user(12, read_sync);
    me = &rt.create(player_kind, 40, 50);
  }
  net::Client& client() { return rt.get<net::RuntimeNetwork>().client; }
  void log_in() {
    client().cvn_login_set_username(name);
    client().cvn_login_execute([this](int code) { login_code = code; });
  }
  eng::Instance* other(net::PlayerId id) {
    for (eng::Instance* i : rt.instances(other_player_kind))
      if (i->var("player_id").num() == static_cast<double>(id)) return i;
    return nullptr;
  }

  std::string name;
  nettest::ToolkitRecorder toolkit;  // outlives the runtime's client
  eng::Runtime rt;
  eng::Instance* me = nullptr;
  int login_code = -100;
  int user_events = 0;
  std::vector<int> created_by_sync;
};

class Replicated : public ::testing::Test {
 protected:
  void SetUp() override { port = service.start(0); }
  Game& add(const std::string& name) {
    games.push_back(std::make_unique<Game>(name, port));
    return *games.back();
  }
  // One frame everywhere, then the service until it is idle.
  void frame() {
    for (auto& g : games) eng::step_together({&g->rt}, 1);
    for (int idle = 0; idle < 3;) {
      if (service.poll() == 0) {
        ++idle;
        usleep(200);
      } else {
        idle = 0;
      }
    }
  }
  bool frames_until(const std::function<bool()>& done, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      frame();
      if (done()) return true;
    }
    return false;
  }
  // Everyone logs in and joins the first one's game session.
  void into_one_session() {
    for (auto& g : games) g->log_in();
    ASSERT_TRUE(frames_until([&] {
      for (auto& g : games)
        if (g->login_code != 0) return false;
      return true;
    }));
    games[0]->client().cvn_session_create(net::session_game);
    ASSERT_TRUE(frames_until([&] { return games[0]->client().cvn_session_current_id() >= 256; }));
    const int64_t game = games[0]->client().cvn_session_current_id();
    for (size_t i = 1; i < games.size(); ++i) {
      games[i]->client().cvn_session_join(game);
      ASSERT_TRUE(frames_until([&] { return games[i]->client().cvn_session_current_id() == game; }));
    }
    const size_t others = games.size() - 1;
    ASSERT_TRUE(frames_until([&] {
      for (auto& g : games)
        if (static_cast<size_t>(g->rt.count(other_player_kind)) != others) return false;
      return true;
    }));
  }
  net::PlayerId id_of(Game& g) { return g.client().cvn_self_playerid(); }

  svc::Service service{svc::Settings{}, [](const std::string&) {}};
  uint16_t port = 0;
  std::vector<std::unique_ptr<Game>> games;
};

TEST_F(Replicated, TwelvePlayersFollowEachOther) {
  for (int i = 0; i < 12; ++i) add("P" + std::to_string(i));
  into_one_session();
  for (size_t i = 0; i < games.size(); ++i) {
    games[i]->me->x = 40 + 10.0 * static_cast<double>(i);
    games[i]->me->y = 60;
  }
  for (int i = 0; i < 40; ++i) frame();
  // A steady walk of 2 px a frame: each copy stays within 1.5 steps + 1 px
  // of what its owner last published (one frame behind).
  double worst = 0;
  for (int f = 0; f < 60; ++f) {
    std::vector<double> published;
    for (auto& g : games) published.push_back(g->me->x);
    for (auto& g : games) g->me->x += 2;
    frame();
    if (f < 10) continue;  // the walk starts
    for (auto& g : games)
      for (size_t j = 0; j < games.size(); ++j) {
        if (games[j].get() == g.get()) continue;
        eng::Instance* o = g->other(id_of(*games[j]));
        ASSERT_NE(o, nullptr);
        worst = std::max(worst, std::abs(o->x - published[j]));
      }
  }
  EXPECT_LE(worst, 1.5 * 2 + 1);
  // 30 frames after the stop every copy stands within 0.5 px.
  for (int i = 0; i < 30; ++i) frame();
  for (auto& g : games)
    for (auto& h : games) {
      if (g.get() == h.get()) continue;
      eng::Instance* o = g->other(id_of(*h));
      EXPECT_NEAR(o->x, h->me->x, 0.5);
      EXPECT_NEAR(o->y, h->me->y, 0.5);
    }
  // A 150 px jump shows at once; a 100 px one is smoothed.
  Game& a = *games[0];
  Game& b = *games[1];
  const double start = a.me->x;
  a.me->x = start + 150;
  frame();
  frame();
  EXPECT_EQ(b.other(id_of(a))->x, start + 150);
  a.me->x = start + 50;
  frame();
  frame();
  EXPECT_LT(b.other(id_of(a))->x, start + 149);
  EXPECT_GT(b.other(id_of(a))->x, start + 50);
  // A joiner sees a standing player where it stands within 30 frames.
  Game& late = add("Late");
  late.log_in();
  ASSERT_TRUE(frames_until([&] { return late.login_code == 0; }));
  late.client().cvn_session_join(a.client().cvn_session_current_id());
  for (int i = 0; i < 30; ++i) frame();
  for (size_t j = 0; j + 1 < games.size(); ++j) {
    eng::Instance* o = late.other(id_of(*games[j]));
    ASSERT_NE(o, nullptr) << j;
    EXPECT_NEAR(o->x, games[j]->me->x, 0.5) << j;
  }
}

TEST_F(Replicated, BodiesAndKnivesReplicateAndChangeHands) {
  Game& a = add("Ann");
  Game& b = add("Bob");
  Game& c = add("Cid");
  into_one_session();
  a.me->x = 300;
  a.me->y = 200;
  eng::Instance& body = a.rt.create(body_kind, 300, 200);
  a.client().cvn_instance_sync_var_add("colour", 4);
  const int64_t body_id = a.client().cvn_instance_sync(static_cast<double>(body.id), 7);
  eng::Instance& knife = a.rt.create(knife_kind, 310, 200);
  a.client().cvn_instance_sync_var_add("player_x", 300);
  a.client().cvn_instance_sync_var_add("player_y", 200);
  a.client().cvn_instance_sync_var_add("angle", 45);
  a.client().cvn_instance_sync(static_cast<double>(knife.id), 3);
  ASSERT_TRUE(frames_until([&] { return b.rt.count(knife_kind) == 1 && c.rt.count(knife_kind) == 1; }));
  for (Game* g : {&b, &c}) {
    ASSERT_EQ(g->rt.count(body_kind), 1u);
    eng::Instance* copy = g->rt.first(body_kind);
    EXPECT_EQ(copy->x, 300);
    EXPECT_EQ(copy->y, 200);
    EXPECT_EQ(copy->var("colour_seen"), eng::Value(4));
    EXPECT_EQ(g->user_events, 2);
    EXPECT_EQ(g->created_by_sync, (std::vector<int>{1, 1}));
  }
  EXPECT_EQ(a.user_events, 2);
  EXPECT_EQ(a.created_by_sync, (std::vector<int>{0, 0}));
  // The body's copies follow A's moves.
  body.x = 360;
  ASSERT_TRUE(frames_until([&] { return std::abs(c.rt.first(body_kind)->x - 360) < 0.5; }, 60));
  // B destroys its knife copy and it goes everywhere.
  b.rt.destroy(*b.rt.first(knife_kind));
  ASSERT_TRUE(frames_until([&] { return a.rt.count(knife_kind) == 0 && c.rt.count(knife_kind) == 0; }, 60));
  // A leaves: B, present longest, owns the body and moves it; C follows.
  const int64_t a_first_wire_id = body_id - 1000000;
  a.client().cvn_logout();
  ASSERT_TRUE(frames_until([&] { return b.client().cvn_instance_is_owner(static_cast<double>(body_id)) == 1; }, 60));
  EXPECT_EQ(c.client().cvn_instance_get_owner(static_cast<double>(body_id)), id_of(b));
  b.rt.first(body_kind)->x = 400;
  ASSERT_TRUE(frames_until([&] { return std::abs(c.rt.first(body_kind)->x - 400) < 0.5; }, 60));
  // A newcomer's range is not A's, whose wire ids the body still carries.
  Game& d = add("Dan");
  d.log_in();
  ASSERT_TRUE(frames_until([&] { return d.login_code == 0; }));
  frame();
  EXPECT_NE(d.client().XServer_gainSyncID(), a_first_wire_id);
  EXPECT_EQ(a.client().XServer_instanceN(), 0);
}

TEST_F(Replicated, FiveAnnouncementsEachReachAThirdAsTenIds) {
  Game& a = add("Ann");
  Game& b = add("Bob");
  Game& c = add("Cid");
  into_one_session();
  for (Game* g : {&a, &b})
    for (int i = 0; i < 5; ++i) {
      eng::Instance& k = g->rt.create(knife_kind, 10, 10);
      g->client().cvn_instance_sync(static_cast<double>(k.id), 3);
    }
  ASSERT_TRUE(frames_until([&] { return c.rt.count(knife_kind) == 10; }, 60));
  std::set<double> ids;
  for (eng::Instance* k : c.rt.instances(knife_kind)) ids.insert(k->var("syncID").num());
  EXPECT_EQ(ids.size(), 10u);
}

TEST_F(Replicated, ANameLoginsPlayerIniLastsForThatLoginOnly) {
  Game& a = add("Ann");
  a.log_in();
  ASSERT_TRUE(frames_until([&] { return a.login_code == 0; }));
  a.client().cvn_ini_player_write("save", "level", 3);
  frame();
  frame();
  a.client().cvn_logout();
  frame();
  a.log_in();
  a.login_code = -100;
  ASSERT_TRUE(frames_until([&] { return a.login_code == 0; }));
  EXPECT_EQ(a.client().cvn_ini_player_exists("save", "level"), 0);
  EXPECT_EQ(a.client().cvn_info_login_count(), 1u);
  EXPECT_GT(a.client().cvn_ini_player_size_limit(), 0);
}

TEST_F(Replicated, SessionKeysAnswerInALaterLoginsFinishCallback) {
  Game& host = add("Ann");
  Game& other = add("Bob");
  for (Game* g : {&host, &other}) g->log_in();
  ASSERT_TRUE(frames_until([&] { return host.login_code == 0 && other.login_code == 0; }));
  host.client().cvn_session_create(net::session_game);
  ASSERT_TRUE(frames_until([&] { return host.client().cvn_session_current_id() >= 256; }));
  const std::string section = std::to_string(host.client().cvn_session_current_id());
  for (int i = 0; i < 16; ++i) host.client().cvn_ini_game_write(section, "k" + std::to_string(i), i + 0.25);
  host.client().cvn_ini_game_write("global", "ratio", 3.14159265);
  // Bob is no member: his write to the section is refused and put back.
  other.client().cvn_ini_game_write(section, "k0", 99);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(other.client().cvn_ini_game_read(section, "k0"), eng::Value(0.25));
  // Other copies get the writer's value within 0.01; the writer keeps its own.
  const double seen = other.client().cvn_ini_game_read("global", "ratio")->num();
  EXPECT_NEAR(seen, 3.14159265, 0.01);
  EXPECT_EQ(host.client().cvn_ini_game_read("global", "ratio"), eng::Value(3.14159265));
  Game& late = add("Cid");
  int answered = 0;
  late.client().cvn_login_set_username("Cid");
  late.client().cvn_login_execute([&](int code) {
    late.login_code = code;
    for (int i = 0; i < 16; ++i)
      answered += late.client().cvn_ini_game_read(section, "k" + std::to_string(i)) == eng::Value(i + 0.25);
  });
  ASSERT_TRUE(frames_until([&] { return late.login_code == 0; }));
  EXPECT_EQ(answered, 16);
}

}  // namespace
