// The abuse mode: a fixed set of bystander sessions runs as in the ladder
// while one attacker at a time does one kind of harm; for each, the
// bystanders' latency and losses and the service's RSS are reported.
//
//   Attacker   one connection writing batches as fast as the service takes
//              them and reading (and dropping) whatever comes back
//   batches    login/logout churn, P2P floods, lasting game-ini writes,
//              registrations
//   idle       many connections that send the connection request and wait
//   run_abuse  the service with a database file and accounts on, the hub
//              of sinks, the bystanders, each attack in turn
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "tools/loadbench/loadbench.h"

namespace lb {

namespace {

// Attacker --------------------------------------------------------------------

using Batch = std::function<void(wire::FrameWriter&, wire::EncoderCaches&, uint64_t n)>;

// One connection with a thread of its own. After the constructor, the socket, writer and caches
// are used only on that thread; other threads may read the atomic batch count.
class Attacker {
 public:
  Attacker(uint16_t port, Batch batch) : batch_(std::move(batch)) {
    sock_.connect({asio::ip::make_address("127.0.0.1"), port});
    sock_.set_option(asio::ip::tcp::no_delay(true));
    // Only queued here. The first batch is appended to the same writer, so the request leaves at
    // the head of the first write, before any login.
    wire::send_connect_request(w_, wire::ConnectRequest{});
    // Started last, when the members that the thread uses are ready. Reading and writing go on
    // side by side on the one io_context.
    thread_ = std::thread([this] {
      read();
      write();
      io_.run();
    });
  }
  ~Attacker() {
    // stop() may be called from another thread and makes run() return without waiting for open
    // operations. The join must come before the members are destroyed, since the handlers use
    // them.
    io_.stop();
    thread_.join();
  }
  uint64_t batches() const { return sent_; }

 private:
  // Received bytes are overwritten by the next read. Reading has to go on, or the service's
  // answers would fill the socket buffers and the attack would measure a stalled connection
  // instead.
  void read() {
    sock_.async_read_some(asio::buffer(in_), [this](std::error_code ec, size_t) {
      if (!ec) read();
    });
  }
  void write() {
    // The batch gets the count before the increment, so its first call sees n = 0; the batches
    // below use that to log in once.
    batch_(w_, enc_, sent_++);
    auto p = w_.pending();
    // The bytes must stay in place until the write completes, so they move to out_ and the writer
    // is free again. The next batch is built only in the completion handler, which means one write
    // at a time and a pace set by the service.
    out_.assign(p.begin(), p.end());
    w_.clear_pending();
    asio::async_write(sock_, asio::buffer(out_), [this](std::error_code ec, size_t) {
      if (!ec) write();
    });
  }

  asio::io_context io_;
  asio::ip::tcp::socket sock_{io_};
  wire::FrameWriter w_;
  // Kept for the life of the connection, because names and players once announced are referred to
  // by later batches.
  wire::EncoderCaches enc_;
  std::array<uint8_t, 65536> in_{};
  std::vector<uint8_t> out_;
  Batch batch_;
  std::atomic<uint64_t> sent_{0};
  std::thread thread_;
};

// Batches ---------------------------------------------------------------------

void login(wire::FrameWriter& w, const std::string& name) {
  eng::Buffer& b = w.begin();
  b.write_u8(0);
  wire::write_wire_string(b, name);
  w.send(wire::c2s_login);
}

// Fifty pairs, so 100 frames in a batch. Each login is undone by the logout behind it, so unlike
// the other batches this one logs in every time.
Batch churn(const std::string& name) {
  return [name](wire::FrameWriter& w, wire::EncoderCaches&, uint64_t) {
    for (int i = 0; i < 50; ++i) {
      login(w, name);
      w.begin();
      w.send(wire::c2s_logout);
    }
  };
}

Batch p2p_flood(const std::string& name, int64_t target) {
  return [name, target](wire::FrameWriter& w, wire::EncoderCaches& enc, uint64_t n) {
    if (n == 0) login(w, name);
    eng::Value v(1.0);
    // Client::handle takes a one-value message for a measurement only under id 42, so id 7 adds
    // nothing to the bystanders' deliveries.
    for (int i = 0; i < 200; ++i) wire::send_p2p(w, enc.players, target, 7, std::span<const eng::Value>(&v, 1));
  };
}

Batch ini_writes(const std::string& name) {
  return [name](wire::FrameWriter& w, wire::EncoderCaches& enc, uint64_t n) {
    if (n == 0) login(w, name);
    for (int i = 0; i < 100; ++i) {
      // A running number over all batches. Batch 12, write 5 gives k = 1205: key "abuse>k205",
      // value 1205. The keys repeat after ten batches, so the stored set stays at 1000, but the
      // value differs each time and no write repeats the one before.
      uint64_t k = n * 100 + static_cast<uint64_t>(i);
      w.begin();
      wire::write_variable(w, enc.slot(wire::Slot::game_ini), "abuse>k" + std::to_string(k % 1000),
                           eng::Value(static_cast<double>(k)), 0.01);
      w.send(wire::c2s_game_ini_write);
    }
  };
}

Batch registrations(const std::string& prefix) {
  return [prefix](wire::FrameWriter& w, wire::EncoderCaches&, uint64_t n) {
    for (int i = 0; i < 5; ++i) {
      eng::Buffer& b = w.begin();
      // The names number on across batches, so none is used twice by one attacker: batch 3
      // registers prefix15 to prefix19.
      for (const std::string& s : {prefix + std::to_string(n * 5 + static_cast<uint64_t>(i)), std::string("password1"),
                                   std::string("password1"), std::string("a@b.cd")})
        wire::write_wire_string(b, s);
      w.send(wire::c2s_register);
    }
  };
}

// Idle connections ------------------------------------------------------------

// Opens n connections that send the connection request and then nothing.
std::vector<std::unique_ptr<asio::ip::tcp::socket>> open_idle(asio::io_context& io, uint16_t port, int n) {
  std::vector<std::unique_ptr<asio::ip::tcp::socket>> socks;
  wire::FrameWriter w;
  wire::send_connect_request(w, wire::ConnectRequest{});
  std::vector<uint8_t> req(w.pending().begin(), w.pending().end());
  for (int i = 0; i < n; ++i) {
    auto s = std::make_unique<asio::ip::tcp::socket>(io);
    std::error_code ec;
    s->connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    if (ec) {
      std::fprintf(stderr, "idle connection %d: %s\n", i, ec.message().c_str());
      break;
    }
    asio::write(*s, asio::buffer(req), ec);
    socks.push_back(std::move(s));
  }
  return socks;
}

void report(const char* what, const Figures& f, double rss) {
  // The widths match the header line printed in run_abuse; change both together.
  std::printf("%-22s %7.2f %7.2f %6llu %10zu %8.1f %10.1f\n", what, f.p50_ms, f.p99_ms,
              static_cast<unsigned long long>(f.lost), f.lost_connections, f.cpu_percent, rss);
  // Flushed row by row, so progress shows during a long run even when the output goes to a pipe or
  // file.
  std::fflush(stdout);
}

}  // namespace

// run_abuse -------------------------------------------------------------------

int run_abuse(const AbuseOptions& o) {
  std::string db = "/tmp/loadbench-abuse-" + std::to_string(getpid()) + ".db";
  // Port 0 lets the system choose a free one; start_service reads the chosen port from the
  // service's first output line.
  std::vector<std::string> args{"--port", "0", "--db", db, "--max-players", "100000", "--accounts"};
  args.insert(args.end(), o.service_args.begin(), o.service_args.end());
  Child child = start_service(o.service, args);
  if (child.pid <= 0 || child.port == 0) {
    std::fprintf(stderr, "could not start %s\n", o.service.c_str());
    return 1;
  }
  // Declared before the workers and sinks, whose clients hold pointers to it, so it is destroyed
  // after them.
  Window window;
  int64_t epoch = now_us();
  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < o.threads; ++i) {
    workers.push_back(std::make_unique<Worker>());
    workers.back()->epoch_us = epoch;
    workers.back()->window = &window;
  }
  // Sessions are dealt out in turn: with 4 threads, session 5 goes to worker 1. This must happen
  // before start(), as add_session runs the worker's io on the calling thread.
  for (int s = 0; s < o.sessions; ++s)
    if (!add_session(*workers[static_cast<size_t>(s % o.threads)], child.port, s)) {
      std::fprintf(stderr, "could not set up session %d\n", s);
      stop_service(child);
      return 1;
    }
  // The hub's other members: logged in, reading, answering pings, in hub 1.
  Worker sinks;
  sinks.window = &window;
  // One sink fewer than hub_members, which leaves a place for the attacker: a hub of 20 has 19
  // sinks. Being in hub 1, they never become ready, so their ticks return at once and they only
  // read and answer.
  for (int i = 0; i + 1 < o.hub_members; ++i) {
    auto c = std::make_unique<Client>(sinks.io);
    c->sock.connect({asio::ip::make_address("127.0.0.1"), child.port});
    c->by_id = &sinks.by_id;
    c->stats = &sinks.stats;
    c->mu = &sinks.mu;
    c->window = &window;
    wire::send_connect_request(c->w, wire::ConnectRequest{});
    login(c->w, "sink" + std::to_string(i));
    c->flush();
    c->read();
    sinks.clients.push_back(std::move(c));
  }
  sinks.start();
  for (auto& wk : workers) wk->start();
  std::this_thread::sleep_for(std::chrono::seconds(1));

  std::printf("%d bystander sessions (%d clients), a hub of %d, %d s per attack\n", o.sessions,
              o.sessions * session_size, o.hub_members, o.seconds);
  std::printf("%-22s %7s %7s %6s %10s %8s %10s\n", "attack", "p50_ms", "p99_ms", "lost", "lost_conns", "cpu%",
              "rss_mb");
  // The baseline to compare the attacks with. It is measured even when `only` picks a single
  // attack.
  report("none", measure(workers, window, child.pid, o.seconds), rss_mb(child.pid));

  struct Attack {
    const char* key;
    const char* what;
    Batch batch;
  };
  std::vector<Attack> attacks{
      {"churn", "login/logout churn", churn("atk1")},
      {"p2p0", "p2p flood to 0 in hub", p2p_flood("atk2", 0)},
      {"p2p-1", "p2p flood to -1", p2p_flood("atk3", -1)},
      {"ini", "lasting ini writes", ini_writes("atk4")},
      {"register", "registrations", registrations("reg")},
  };
  auto chosen = [&](const std::string& key) { return o.only.empty() || o.only == key; };
  for (auto& a : attacks) {
    if (!chosen(a.key)) continue;
    Figures f;
    double rss = 0;
    {
      Attacker atk(child.port, a.batch);
      // Lets the attack get under way before the window opens.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      f = measure(workers, window, child.pid, o.seconds);
      rss = rss_mb(child.pid);
    }
    report(a.what, f, rss);
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }

  if (chosen("idle")) {
    // Declared before the sockets, which need it until they are closed. It is never run, since the
    // connections only have to stay open.
    asio::io_context io;
    double before = rss_mb(child.pid);
    auto t0 = Clock::now();
    auto socks = open_idle(io, child.port, o.idle_connections);
    double open_s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Figures f = measure(workers, window, child.pid, o.seconds);
    double during = rss_mb(child.pid);
    char what[64];
    std::snprintf(what, sizeof what, "%zu idle conns", socks.size());
    report(what, f, during);
    // Clearing the list closes the connections; the pause gives the service time to notice before
    // its RSS is read for the last time.
    socks.clear();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("idle connections: RSS %.1f MB before, %.1f MB with them (opened in %.1f s), %.1f MB after they closed\n",
                before, during, open_s, rss_mb(child.pid));
  }

  // The threads are joined before the clients they use go away. The service is then waited for, so
  // its database is no longer in use when the files are removed.
  for (auto& wk : workers) wk->halt();
  sinks.halt();
  stop_service(child);
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix, ec);
  return 0;
}

}  // namespace lb
