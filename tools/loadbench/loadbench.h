// The load bench's parts: measuring clients on worker threads, the service
// as a child process, and the attacks of the abuse mode.
//
//   Window     the measured span; sends and deliveries inside it are counted
//   Stats      one worker's figures of the current window
//   Client     one game-like connection: login, create or join, send, measure
//   Worker     one thread with its own io_context and the sessions it drives
//   Child      the service process: start, CPU seconds, RSS
//   run_abuse  the abuse mode (abuse.cpp)
#pragma once

#include <asio.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/wire/wire.h"

namespace lb {

using Clock = std::chrono::steady_clock;
int64_t now_us();

constexpr int session_size = 12;
constexpr int positions_per_second = 60;
constexpr int p2p_every = positions_per_second / 2;  // ticks between P2P sends
constexpr int p2p_time = 12;  // the vote clock's message in a meeting
constexpr int ring = 4096;
// Clients are spread over slots of the 1/60 s frame, as real clients are not
// in step with each other.
constexpr int slot_count = 8;

// Everything sent inside [start, end) is expected to arrive; deliveries are
// counted by their send time, so what is still in flight when the window
// closes is not taken for lost once the grace time has passed.
struct Window {
  std::atomic<int64_t> start{0}, end{0};
  bool holds(int64_t t) const { return t >= start.load() && t < end.load(); }
};

struct Stats {
  std::vector<int32_t> latency_us;
  uint64_t deliveries = 0;
  uint64_t expected = 0;
  void clear() { *this = Stats{}; }
};

struct Client {
  asio::ip::tcp::socket sock;
  wire::FrameWriter w;
  wire::EncoderCaches enc;
  wire::DecoderCaches dec;
  std::array<uint8_t, 16384> buf{};
  std::vector<uint8_t> in, waiting, inflight;
  bool writing = false, ready = false, lost = false;
  int64_t player_id = 0;
  uint32_t session = 0;
  uint32_t seq = 0;
  int tick_offset = 0;
  std::array<int64_t, ring> sent_at{};  // by position sequence
  // Shared with the worker: only touched on its thread, with its mutex held.
  std::map<int64_t, Client*>* by_id = nullptr;
  Stats* stats = nullptr;
  std::mutex* mu = nullptr;
  const Window* window = nullptr;
  int64_t epoch_us = 0;  // P2P values carry the send time from here
  // A meeting: no positions, the vote clock to each other member every frame.
  bool meeting = false;
  std::vector<int64_t> mates;  // the other members' player ids, found once
  explicit Client(asio::io_context& io) : sock(io) {}

  void flush();
  void read();
  void handle(const wire::Frame& f);
  void record(int64_t sent);
  void tick(int n);
  void meeting_tick();
};

struct Worker {
  asio::io_context io;
  asio::steady_timer timer{io};
  std::vector<std::unique_ptr<Client>> clients;
  std::map<int64_t, Client*> by_id;
  Stats stats;
  std::mutex mu;  // guards stats between this thread and the main thread
  std::thread thread;
  std::atomic<bool> stop{false};
  const Window* window = nullptr;
  int ticks = 0;
  int64_t next_tick_us = 0;
  int64_t epoch_us = 0;

  void schedule();
  void start();
  void halt();
  size_t lost_connections() const;
};

// Opens and logs in sessions of 12 clients; the first creates the session,
// the others join. False when a step of the set-up does not finish in time.
bool add_session(Worker& wk, uint16_t port, int index);

// What one measured window gave, over a set of workers.
struct Figures {
  double p50_ms = 0, p99_ms = 0, rate = 0, cpu_percent = 0;
  uint64_t deliveries = 0, expected = 0, lost = 0;
  size_t lost_connections = 0;
};
Figures measure(std::vector<std::unique_ptr<Worker>>& workers, Window& window, pid_t service, int seconds);

struct Child {
  pid_t pid = -1;
  uint16_t port = 0;
};
Child start_service(const std::string& path, const std::vector<std::string>& args);
void stop_service(Child& c);
double cpu_seconds(pid_t pid);
double rss_mb(pid_t pid);

struct AbuseOptions {
  std::string service;
  std::vector<std::string> service_args;
  int sessions = 8;
  int seconds = 4;
  int threads = 4;
  int hub_members = 200;
  int idle_connections = 10'000;
  std::string only;  // one attack (churn, p2p0, p2p-1, ini, register, idle); all when empty
};
int run_abuse(const AbuseOptions& o);

}  // namespace lb
