// The round's per-frame costs. The dispatcher: one received P2P message
// through p2p_send_msg (copy, schema, sender rule, handler call) with the
// real client's seam over a session of 12 players, for the kinds of message
// a round carries most.
#include <benchmark/benchmark.h>

#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "tests/net/fakes.h"

namespace {

using namespace nettest;

constexpr int64_t kOwn = 5000, kFirstOther = 1001;
constexpr int kOthers = 11;

// A logged-in client in session 256 with 11 others, the last of them host.
struct Session {
  eng::Runtime rt;
  Rig r;
  int64_t handled = 0;

  Session() {
    r.set_up();
    r.log_in("Me", kOwn);
    r.peer.session_changed(256);
    for (int i = 0; i < kOthers; ++i) r.peer.presence(0, kFirstOther + i, "Player" + std::to_string(i));
    r.peer.ini_value(true, "256>hostname", "Player" + std::to_string(kOthers - 1));
    r.serve();
    game::set_client_routines(rt, game::make_client_routines(r.client));
    game::P2pHandlers& h = game::p2p_handlers(rt);
    h.use_door = [this](eng::Runtime&, int64_t, int64_t) { ++handled; };
    h.sync_time = [this](eng::Runtime&, int64_t, double, double, int) { ++handled; };
    h.get_setting = [this](eng::Runtime&, int64_t, const std::string&, int) { ++handled; };
    h.get_chat = [this](eng::Runtime&, int64_t, const std::string&, const std::string&, int64_t) { ++handled; };
    h.get_vote = [this](eng::Runtime&, int64_t, const std::string&, const eng::Value&) { ++handled; };
  }
};

void run(benchmark::State& state, int id, int64_t sender, const std::vector<eng::Value>& values) {
  Session s;
  for (auto _ : state) game::p2p_send_msg(s.rt, id, sender, values);
  if (s.handled != static_cast<int64_t>(state.iterations())) state.SkipWithError("a message was dropped");
  state.SetItemsProcessed(state.iterations());
}

// A member's map-object message, from the last player to arrive.
void BM_DispatchDoor(benchmark::State& state) { run(state, game::p2p_door, kFirstOther + kOthers - 1, {100020}); }
// The round clock, every second from every client.
void BM_DispatchTime(benchmark::State& state) { run(state, game::p2p_time, kFirstOther + 5, {1, 30, 1}); }
// A host's message: the host test reads "hostname" and finds its bearer.
void BM_DispatchHostSetting(benchmark::State& state) {
  run(state, game::p2p_setting, kFirstOther + kOthers - 1, {"Move speed", 1});
}
// Chat: a 100-character line, the carried name checked against the sender.
void BM_DispatchChat(benchmark::State& state) {
  run(state, game::p2p_chat, kFirstOther + 3, {std::string(100, 'x'), "player3", 45});
}
// The own vote's echo.
void BM_DispatchOwnVote(benchmark::State& state) { run(state, game::p2p_vote, kOwn, {"Me", "Player2"}); }

BENCHMARK(BM_DispatchDoor);
BENCHMARK(BM_DispatchTime);
BENCHMARK(BM_DispatchHostSetting);
BENCHMARK(BM_DispatchChat);
BENCHMARK(BM_DispatchOwnVote);

}  // namespace
