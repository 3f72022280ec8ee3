// The service's highscores: one submit answered with its list push (the
// clear and the top 100), 10,000 entries in the list, the database on
// disk. The relay is driven in-process; the time runs from the submit's
// bytes going in to the answer leaving for the socket layer, and the
// 50th and 99th percentiles are reported as counters (in microseconds).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "net/wire/wire.h"
#include "service/relay.h"
#include "service/store.h"

namespace {

// Takes the socket layer's place: send only adds up sizes, so the figures hold no network cost.
// Functions given to post are kept under the mutex and not run here.
struct Sink : svc::Transport {
  size_t bytes = 0;
  std::mutex mu;
  std::vector<std::function<void()>> posted;
  void send(svc::ConnId, std::span<const uint8_t> b) override { bytes += b.size(); }
  void close(svc::ConnId) override {}
  void post(std::function<void()> f) override {
    std::lock_guard<std::mutex> lock(mu);
    posted.push_back(std::move(f));
  }
};

// The bytes are copied out of pending() because the writer that holds them ends with this
// function.
std::vector<uint8_t> framed(const std::function<void(wire::FrameWriter&)>& build) {
  wire::FrameWriter w;
  build(w);
  auto p = w.pending();
  return {p.begin(), p.end()};
}

// The leading 1 is the number of the highscore list that the benchmark puts in its settings; the
// two must agree.
std::vector<uint8_t> submit(double score) {
  return framed([&](wire::FrameWriter& w) {
    eng::Buffer& b = w.begin();
    b.write_s32(1);
    b.write_f64(score);
    b.write_u8(0);
    w.send(wire::c2s_highscore_submit);
  });
}

void BM_HighscoreSubmitWithListPush(benchmark::State& state) {
  const auto db = std::filesystem::temp_directory_path() / ("airlock-bench-" + std::to_string(getpid()) + ".db");
  std::filesystem::remove(db);
  svc::Settings s;
  // The clock value `now` stays at 1000 for the whole run, so 30,000 submits carry one and the
  // same time. The limits are set far above that count.
  s.max_frames_per_second = 1e9;
  s.max_bytes_per_second = 1e12;
  // The list has to be in the settings before the relay is built from them.
  s.features.highscore_lists.push_back({1, "Bench", true});
  {
    // The inner block ends the relay first, then the sink and the store, so the database is closed
    // before its files are removed below.
    svc::Store store(db.string());
    Sink sink;
    svc::Relay relay(s, &store, sink, [](const std::string&) {});
    int64_t now = 1000;
    relay.opened(1, "bench", now);
    relay.received(1, framed([](wire::FrameWriter& w) {
                     wire::ConnectRequest req;
                     req.version = wire::package_version;
                     req.handshake = {0, 1, 2, 3, 4};
                     wire::send_connect_request(w, req);
                   }),
                   now);
    relay.received(1, framed([](wire::FrameWriter& w) {
                     eng::Buffer& b = w.begin();
                     b.write_u8(0);
                     wire::write_wire_string(b, "Bencher");
                     w.send(wire::c2s_login);
                   }),
                   now);
    for (int i = 0; i < 10'000; ++i) relay.received(1, submit(i), now);
    store.flush();
    std::vector<double> us;
    double score = 0;
    for (auto _ : state) {
      // The submit is built before t0 and the sample stored after t1, so the counters cover
      // received() alone, while the library's own time per iteration includes both. Scores climb
      // from 0.5 to 10,000 across the range loaded before.
      const auto bytes = submit(score += 0.5);
      const auto t0 = std::chrono::steady_clock::now();
      relay.received(1, bytes, now);
      const auto t1 = std::chrono::steady_clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    store.flush();
    std::sort(us.begin(), us.end());
    // With 20,000 sorted samples these are the entries at index 10,000 and 19,800.
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    // The sink has counted since the connection opened, so the 10,000 submits of the preload
    // belong in the divisor too.
    state.counters["answer_bytes"] = static_cast<double>(sink.bytes) / static_cast<double>(state.iterations() + 10'000);
  }
  std::filesystem::remove(db);
  std::filesystem::remove(db.string() + "-wal");
  std::filesystem::remove(db.string() + "-shm");
}
BENCHMARK(BM_HighscoreSubmitWithListPush)->Iterations(20'000)->Unit(benchmark::kMicrosecond);

}  // namespace
