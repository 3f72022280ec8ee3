// Load bench for corvane-service. Starts the service as a child process on a
// free loopback port, then adds sessions of 12 clients step by step. Every
// client sends 60 positions and 2 P2P messages (to its whole session) a
// second. Each step runs for a fixed time and measures the relay latency of
// every delivery (send to receipt, positions and P2P alike), the deliveries
// per second and the service's CPU use. It stops at the first step whose 99th
// percentile reaches the limit, or at the step or time bounds, and reports
// the largest number of sessions held under the limit.
//
//   options   --start, --step, --sessions-max (sessions), --seconds per step,
//             --threads (client threads), --limit-ms, --service (the program),
//             --max-seconds (the whole run; no new step starts after it)
//   Client    one connection: login, create or join, send, decode, measure
//   Worker    one thread with its own io_context and the sessions it drives
//   main      the ladder of steps and the report
#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <signal.h>
#include <sys/wait.h>
#include <vector>

#include "net/wire/wire.h"

namespace {

using Clock = std::chrono::steady_clock;
int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

constexpr int session_size = 12;
constexpr int positions_per_second = 60;
constexpr int p2p_every = positions_per_second / 2;  // ticks between P2P sends
constexpr int ring = 4096;
// Clients are spread over slots of the 1/60 s frame, as real clients are not
// in step with each other.
constexpr int slot_count = 8;

struct Stats {
  std::vector<int32_t> latency_us;  // of this step
  uint64_t deliveries = 0;
  void clear() { latency_us.clear(); deliveries = 0; }
};

struct Client {
  asio::ip::tcp::socket sock;
  wire::FrameWriter w;
  wire::EncoderCaches enc;
  wire::DecoderCaches dec;
  std::array<uint8_t, 16384> buf{};
  std::vector<uint8_t> in, waiting, inflight;
  bool writing = false, ready = false;
  int64_t player_id = 0;
  uint32_t session = 0;
  uint32_t seq = 0;
  int tick_offset = 0;
  std::array<int64_t, ring> sent_at{};  // by position sequence
  std::map<int64_t, Client*>* by_id = nullptr;
  Stats* stats = nullptr;
  bool measuring = false;
  explicit Client(asio::io_context& io) : sock(io) {}

  void flush() {
    auto p = w.pending();
    waiting.insert(waiting.end(), p.begin(), p.end());
    w.clear_pending();
    if (writing || waiting.empty()) return;
    inflight.swap(waiting);
    waiting.clear();
    writing = true;
    asio::async_write(sock, asio::buffer(inflight), [this](std::error_code ec, size_t) {
      writing = false;
      inflight.clear();
      if (!ec) flush();
    });
  }

  void read() {
    sock.async_read_some(asio::buffer(buf), [this](std::error_code ec, size_t n) {
      if (ec) return;
      in.insert(in.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
      wire::FrameReader fr(in);
      wire::Frame f;
      while (fr.next(f) == wire::FrameStatus::frame) handle(f);
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(fr.consumed()));
      flush();
      read();
    });
  }

  void record(int64_t sent) {
    if (!measuring || sent == 0) return;
    stats->latency_us.push_back(static_cast<int32_t>(std::min<int64_t>(now_us() - sent, INT32_MAX)));
    ++stats->deliveries;
  }

  void handle(const wire::Frame& f) {
    eng::Reader r = f.reader();
    if (wire::is_name_cache_entry(f.id) || f.id == wire::s2c_player_cache_entry) {
      dec.apply(f);
    } else if (wire::is_position_message(f.id)) {
      auto from = dec.players.read(r);
      wire::Pos4D p;
      if (!from || !wire::read_position_form(r, static_cast<uint8_t>(f.id - wire::s2c_player_position), p)) return;
      auto it = by_id->find(*from);
      if (it != by_id->end()) record(it->second->sent_at[static_cast<size_t>(p.x) % ring]);
    } else if (f.id == wire::s2c_p2p) {
      auto m = wire::read_p2p(r, dec.players);
      if (m && m->values.size() == 1) record(static_cast<int64_t>(m->values[0].num()) + epoch_us);
    } else if (f.id == wire::s2c_player_id) {
      player_id = wire::read_player_id(r).value_or(0);
    } else if (f.id == wire::s2c_session_changed) {
      session = r.u16();
      ready = session >= 256;
    } else if (f.id == wire::s2c_ping || f.id == wire::s2c_ping_high) {
      w.begin();
      w.send(wire::c2s_pong);
    }
  }

  void tick(int n) {
    if (!ready) return;
    ++seq;
    int64_t t = now_us();
    sent_at[seq % ring] = t;
    eng::Buffer& b = w.begin();
    // x carries the sequence number, so a receiver finds the send time.
    uint8_t form = wire::write_position_form(b, wire::dirty_x | wire::dirty_y,
                                             wire::Pos4D{static_cast<double>(seq % ring), 100, 0, 0});
    w.send(wire::c2s_own_position + form);
    if ((n + tick_offset) % p2p_every == 0) {
      eng::Value v(static_cast<double>(t - epoch_us));
      wire::send_p2p(w, enc.players, 0, 42, std::span<const eng::Value>(&v, 1));
    }
    flush();
  }

  int64_t epoch_us = 0;  // P2P values carry the send time from here
};

struct Worker {
  asio::io_context io;
  asio::steady_timer timer{io};
  std::vector<std::unique_ptr<Client>> clients;
  std::map<int64_t, Client*> by_id;
  Stats stats;
  std::mutex mu;  // guards stats and measuring between the threads
  std::thread thread;
  std::atomic<bool> stop{false};
  int ticks = 0;
  int64_t next_tick_us = 0;
  int64_t epoch_us = 0;

  void schedule() {
    next_tick_us += 1'000'000 / (positions_per_second * slot_count);
    timer.expires_at(Clock::time_point(std::chrono::microseconds(next_tick_us)));
    timer.async_wait([this](std::error_code ec) {
      if (ec || stop) return;
      std::lock_guard<std::mutex> lock(mu);
      ++ticks;
      int slot = ticks % slot_count, frame = ticks / slot_count;
      for (size_t i = static_cast<size_t>(slot); i < clients.size(); i += slot_count) clients[i]->tick(frame);
      schedule();
    });
  }
};

// Connects, hands over the request and the login; the first client of each
// group of 12 creates the session, the others join it once it exists.
Client& add_client(Worker& wk, uint16_t port, const std::string& name) {
  auto c = std::make_unique<Client>(wk.io);
  c->sock.connect({asio::ip::make_address("127.0.0.1"), port});
  c->sock.set_option(asio::ip::tcp::no_delay(true));
  c->by_id = &wk.by_id;
  c->stats = &wk.stats;
  c->tick_offset = static_cast<int>(wk.clients.size() % p2p_every);
  c->epoch_us = wk.epoch_us;
  wire::ConnectRequest req;
  wire::send_connect_request(c->w, req);
  eng::Buffer& b = c->w.begin();
  b.write_u8(0);
  wire::write_wire_string(b, name);
  c->w.send(wire::c2s_login);
  Client& ref = *c;
  wk.clients.push_back(std::move(c));
  return ref;
}

// Runs the io of a worker until pred holds (used while setting up).
template <class Pred>
bool run_until(Worker& wk, Pred pred, int seconds) {
  auto end = Clock::now() + std::chrono::seconds(seconds);
  while (!pred()) {
    if (Clock::now() > end) return false;
    wk.io.run_for(std::chrono::milliseconds(5));
    if (wk.io.stopped()) wk.io.restart();
  }
  return true;
}

bool add_session(Worker& wk, uint16_t port, int index) {
  std::vector<Client*> group;
  for (int i = 0; i < session_size; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "b%d_%d", index, i);
    Client& c = add_client(wk, port, name);
    group.push_back(&c);
    c.flush();
    c.read();
  }
  Client* host = group[0];
  if (!run_until(wk, [&] { return host->session != 0; }, 10)) return false;
  host->w.begin().write_u8(17);
  wire::write_wire_string(host->w.build(), "");
  host->w.send(wire::c2s_session_create);
  host->flush();
  if (!run_until(wk, [&] { return host->ready; }, 10)) return false;
  for (size_t i = 1; i < group.size(); ++i) {
    if (!run_until(wk, [&] { return group[i]->session != 0; }, 10)) return false;
    group[i]->w.begin().write_u16(static_cast<uint16_t>(host->session));
    group[i]->w.send(wire::c2s_session_join);
    group[i]->flush();
  }
  if (!run_until(wk, [&] { return std::all_of(group.begin(), group.end(), [](Client* c) { return c->ready; }); }, 10))
    return false;
  for (Client* c : group) wk.by_id[c->player_id] = c;
  return true;
}

struct Child {
  pid_t pid = -1;
  uint16_t port = 0;
};

Child start_service(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);  // the service's log would drown the table
    close(fds[0]);
    execl(path.c_str(), path.c_str(), "--port", "0", "--db", "", "--max-players", "100000", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string line;
  char ch;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') line += ch;
  close(fds[0]);
  Child c;
  c.pid = pid;
  if (line.rfind("port ", 0) == 0) c.port = static_cast<uint16_t>(std::stoi(line.substr(5)));
  return c;
}

// The service's user + system CPU seconds from /proc.
double cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t close = s.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(s.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string self_dir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
  int max_sessions = 64, step = 4, seconds = 4, threads = 4, first = 1, total_seconds = 240;
  double limit_ms = 5;
  std::string service = self_dir() + "/corvane-service";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--sessions-max") max_sessions = std::stoi(v);
    else if (a == "--start") first = std::stoi(v);
    else if (a == "--max-seconds") total_seconds = std::stoi(v);
    else if (a == "--step") step = std::stoi(v);
    else if (a == "--seconds") seconds = std::stoi(v);
    else if (a == "--threads") threads = std::stoi(v);
    else if (a == "--limit-ms") limit_ms = std::stod(v);
    else if (a == "--service") service = v;
    else { std::fprintf(stderr, "unknown option %s\n", a.c_str()); return 2; }
  }
  std::signal(SIGPIPE, SIG_IGN);
  Child child = start_service(service);
  if (child.pid <= 0 || child.port == 0) {
    std::fprintf(stderr, "could not start %s\n", service.c_str());
    return 1;
  }
  int64_t epoch = now_us();
  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < threads; ++i) {
    workers.push_back(std::make_unique<Worker>());
    workers.back()->epoch_us = epoch;
  }

  int sessions = 0, best = 0;
  double best_rate = 0, best_cpu = 0, best_p99 = 0;
  std::printf("sessions clients  p50_ms  p99_ms  deliveries/s  service_cpu%%\n");
  bool ok = true;
  auto deadline = Clock::now() + std::chrono::seconds(total_seconds);
  while (ok && sessions < max_sessions && Clock::now() < deadline) {
    // Stop the running workers, add sessions, start them again.
    for (auto& wk : workers) {
      wk->stop = true;
      wk->io.stop();
      if (wk->thread.joinable()) wk->thread.join();
      wk->io.restart();
      wk->stop = false;
    }
    int target = std::min(max_sessions, sessions == 0 ? first : sessions + step);
    for (; sessions < target && ok; ++sessions) ok = add_session(*workers[static_cast<size_t>(sessions % threads)], child.port, sessions);
    if (!ok) {
      std::fprintf(stderr, "could not set up session %d\n", sessions);
      break;
    }
    for (auto& wk : workers) {
      wk->next_tick_us = now_us();
      wk->schedule();
      wk->thread = std::thread([w = wk.get()] { w->io.run(); });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));  // warm-up
    for (auto& wk : workers) {
      std::lock_guard<std::mutex> lock(wk->mu);
      wk->stats.clear();
      for (auto& c : wk->clients) c->measuring = true;
    }
    double cpu0 = cpu_seconds(child.pid);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::vector<int32_t> all;
    uint64_t deliveries = 0;
    for (auto& wk : workers) {
      std::lock_guard<std::mutex> lock(wk->mu);
      all.insert(all.end(), wk->stats.latency_us.begin(), wk->stats.latency_us.end());
      deliveries += wk->stats.deliveries;
      for (auto& c : wk->clients) c->measuring = false;
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    double cpu = (cpu_seconds(child.pid) - cpu0) / elapsed * 100;
    std::sort(all.begin(), all.end());
    auto pct = [&](double q) { return all.empty() ? 0.0 : all[static_cast<size_t>(q * (all.size() - 1))] / 1000.0; };
    double p99 = pct(0.99), rate = deliveries / elapsed;
    std::printf("%8d %7d %7.2f %7.2f %13.0f %13.1f\n", sessions, sessions * session_size, pct(0.5), p99, rate, cpu);
    std::fflush(stdout);
    if (p99 >= limit_ms || all.empty()) break;
    best = sessions;
    best_rate = rate;
    best_cpu = cpu;
    best_p99 = p99;
  }
  for (auto& wk : workers) {
    wk->stop = true;
    wk->io.stop();
    if (wk->thread.joinable()) wk->thread.join();
  }
  kill(child.pid, SIGTERM);
  int status = 0;
  waitpid(child.pid, &status, 0);
  std::printf("held %d sessions (%d clients) with p99 %.2f ms < %.1f ms: %.0f deliveries/s, service CPU %.1f%%\n",
              best, best * session_size, best_p99, limit_ms, best_rate, best_cpu);
  return 0;
}
