// The relay on real sockets: standalone Asio, one io_context, one thread.
//
//   Link        one TCP connection: reads into the relay, a capped queue out
//   Impl        descriptor limit, acceptor with the connection caps, links,
//               the tick timer, the output budget, the Transport for the relay
//   Service     start, poll, run, stop
//   ServiceThread
#include "service/service.h"

#include <asio.hpp>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "engine/base/platform.h"
#include "service/store.h"

namespace svc {

namespace {

void log_to_stderr(const eng::WallTime& t, const std::string& line) {
  std::fprintf(stderr, "%04d-%02d-%02d %02d:%02d:%02d corvane-service: %s\n", t.year, t.month, t.day, t.hour,
               t.minute, t.second, line.c_str());
}

constexpr auto tick_interval = std::chrono::milliseconds(100);
constexpr size_t read_chunk = 16 * 1024;
constexpr size_t first_read = 128;
// Descriptors kept for the listener, the database, its journal and logs.
constexpr size_t reserved_descriptors = 64;

// Raises the soft descriptor limit to the hard one; returns the soft limit.
size_t raise_descriptor_limit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 1024;
  if (rl.rlim_cur < rl.rlim_max) {
    rlimit want = rl;
    want.rlim_cur = rl.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &want) == 0) rl = want;
  }
  return rl.rlim_cur == RLIM_INFINITY ? size_t{1} << 20 : static_cast<size_t>(rl.rlim_cur);
}

}  // namespace

struct Service::Impl : Transport {
  // A link holds small buffers until its traffic needs larger ones.
  struct Link {
    ConnId id = 0;
    asio::ip::tcp::socket socket;
    std::string address;
    std::vector<uint8_t> in;        // the read in flight
    std::vector<uint8_t> waiting;   // queued behind the write in flight
    std::vector<uint8_t> inflight;  // being written
    size_t queued = 0;              // waiting + inflight, as counted in the budget
    bool writing = false;
    bool reading = false;
    bool close_after_write = false;
    bool gone = false;
    explicit Link(asio::ip::tcp::socket s) : socket(std::move(s)) {}
  };

  Settings settings;
  LogSink log;
  eng::Platform platform{eng::Platform::Mode::real};
  Store store;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  asio::steady_timer timer{io};
  asio::steady_timer accept_retry{io};
  std::unique_ptr<asio::signal_set> signals;
  std::map<ConnId, std::shared_ptr<Link>> links;
  std::unordered_map<std::string, size_t> per_address;
  ConnId next_id = 1;
  size_t max_connections = 0;
  // Links with output waiting for the next write round. The round runs after
  // the handlers already queued, so what one burst of reads makes for one
  // client leaves in one write.
  std::vector<std::shared_ptr<Link>> dirty;
  bool round_posted = false;
  size_t total_queued = 0;
  // Refusals at accept and budget drops, logged as counts.
  size_t refused_at_cap = 0, refused_per_address = 0, budget_drops = 0, budget_bytes = 0;
  int64_t last_report_ms = 0;
  size_t closed_since_trim = 0;
  int64_t last_trim_ms = 0;
  Relay relay;

  Impl(Settings s, LogSink l)
      : settings(std::move(s)),
        log(l ? std::move(l) : LogSink([this](const std::string& line) { log_to_stderr(platform.wall_clock(), line); })),
        store(settings.db_path, Store::Options{2000, settings.store_retry_ms}),
        relay(settings, &store, *this, log) {
    size_t limit = raise_descriptor_limit();
    max_connections = settings.max_connections
                          ? settings.max_connections
                          : std::max<size_t>(16, limit > reserved_descriptors ? limit - reserved_descriptors : 16);
  }

  int64_t now() const { return platform.now_ms(); }

  void listen(uint16_t port) {
    asio::ip::tcp::endpoint ep(asio::ip::make_address(settings.host), port);
    acceptor.open(ep.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen(asio::socket_base::max_listen_connections);
    accept();
    schedule_tick();
  }

  void accept() {
    acceptor.async_accept([this](std::error_code ec, asio::ip::tcp::socket s) {
      if (ec) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        // Out of descriptors and the like: wait a little instead of spinning.
        log("accept failed: " + ec.message());
        accept_retry.expires_after(std::chrono::milliseconds(100));
        accept_retry.async_wait([this](std::error_code e) {
          if (!e) accept();
        });
        return;
      }
      admit(std::move(s));
      accept();
    });
  }

  // Over a cap the connection is closed at once, before the relay hears of it.
  void admit(asio::ip::tcp::socket s) {
    std::error_code ignored;
    auto ep = s.remote_endpoint(ignored);
    std::string address = ep.address().to_string();
    size_t& from_here = per_address[address];
    if (links.size() >= max_connections || from_here >= settings.max_connections_per_address) {
      ++(links.size() >= max_connections ? refused_at_cap : refused_per_address);
      if (from_here == 0) per_address.erase(address);
      s.close(ignored);
      return;
    }
    ++from_here;
    s.set_option(asio::ip::tcp::no_delay(true), ignored);
    auto link = std::make_shared<Link>(std::move(s));
    link->id = next_id++;
    link->address = address;
    links[link->id] = link;
    relay.opened(link->id, address + ":" + std::to_string(ep.port()), now());
    read(link);
  }

  void schedule_tick() {
    timer.expires_after(tick_interval);
    timer.async_wait([this](std::error_code ec) {
      if (ec) return;
      relay.tick(now());
      report();
      give_back_memory();
      schedule_tick();
    });
  }

  // Once a second at most, whatever the rate of refusals.
  void report() {
    if (now() - last_report_ms < 1000) return;
    last_report_ms = now();
    if (refused_at_cap)
      log("refused " + std::to_string(refused_at_cap) + " connections: at the cap of " +
          std::to_string(max_connections));
    if (refused_per_address)
      log("refused " + std::to_string(refused_per_address) + " connections: over " +
          std::to_string(settings.max_connections_per_address) + " from one address");
    if (budget_drops)
      log("output budget reached: dropped " + std::to_string(budget_drops) +
          " connections with the largest queues (" + std::to_string(budget_bytes >> 10) + " KiB)");
    refused_at_cap = refused_per_address = budget_drops = budget_bytes = 0;
  }

  // Freed connections leave free memory inside the heap; hand it back to the
  // system now and then, so RSS follows the connections down.
  void give_back_memory() {
    if (closed_since_trim < 64 || now() - last_trim_ms < 1000) return;
    malloc_trim(0);
    closed_since_trim = 0;
    last_trim_ms = now();
  }

  // Reads into the link's own buffer, which starts small and grows only
  // while reads fill it: an idle connection holds 128 bytes.
  void read(const std::shared_ptr<Link>& link) {
    if (link->reading || link->gone || link->close_after_write) return;
    link->reading = true;
    if (link->in.empty()) link->in.resize(first_read);
    link->socket.async_read_some(asio::buffer(link->in), [this, link](std::error_code ec, size_t n) {
      link->reading = false;
      if (link->gone) return;
      if (ec) return finish(link);
      relay.received(link->id, std::span<const uint8_t>(link->in.data(), n), now());
      if (n == link->in.size() && n < read_chunk) link->in.resize(std::min(read_chunk, n * 4));
      go_on(link);
    });
  }

  // A busy connection's next share of frames runs after the handlers
  // already queued; only then is more read from it.
  // One waiting for a job is taken up again by resume().
  void go_on(const std::shared_ptr<Link>& link) {
    if (link->gone || link->close_after_write || relay.waiting(link->id)) return;
    if (!relay.busy(link->id)) return read(link);
    asio::post(io, [this, link] {
      if (link->gone) return;
      relay.resume(link->id, now());
      go_on(link);
    });
  }

  void write(const std::shared_ptr<Link>& link) {
    if (link->writing || link->gone) return;
    if (link->waiting.empty()) {
      if (link->close_after_write) finish(link);
      return;
    }
    link->inflight.swap(link->waiting);
    link->waiting.clear();
    link->writing = true;
    asio::async_write(link->socket, asio::buffer(link->inflight), [this, link](std::error_code ec, size_t) {
      link->writing = false;
      if (link->gone) return;
      forget(*link, link->inflight.size());
      // A burst's large buffer goes back; a small one is kept for the next write.
      if (link->inflight.capacity() > read_chunk) std::vector<uint8_t>().swap(link->inflight);
      else link->inflight.clear();
      if (ec) return finish(link);
      write(link);
    });
  }

  void forget(Link& link, size_t n) {
    n = std::min(n, link.queued);
    link.queued -= n;
    total_queued -= n;
  }

  // Closes the socket once and tells the relay (later, never from inside a
  // relay call, so the relay is not re-entered).
  void finish(const std::shared_ptr<Link>& link) {
    if (link->gone) return;
    link->gone = true;
    forget(*link, link->queued);
    std::vector<uint8_t>().swap(link->waiting);
    std::error_code ignored;
    link->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    link->socket.close(ignored);
    asio::post(io, [this, link] {
      links.erase(link->id);
      auto it = per_address.find(link->address);
      if (it != per_address.end() && --it->second == 0) per_address.erase(it);
      ++closed_since_trim;
      relay.closed(link->id, now());
    });
  }

  // The budget over all connections: the largest queues go first, until
  // what is left fits again.
  void over_budget() {
    std::vector<std::shared_ptr<Link>> by_size;
    for (auto& [id, l] : links)
      if (!l->gone && l->queued) by_size.push_back(l);
    std::sort(by_size.begin(), by_size.end(), [](auto& a, auto& b) { return a->queued > b->queued; });
    for (auto& l : by_size) {
      if (total_queued <= settings.max_total_output) break;
      ++budget_drops;
      budget_bytes += l->queued;
      finish(l);
    }
  }

  // Transport.
  void send(ConnId id, std::span<const uint8_t> bytes) override {
    auto it = links.find(id);
    if (it == links.end() || it->second->gone) return;
    auto link = it->second;
    if (link->queued + bytes.size() > settings.max_queued_output) {
      log("dropping connection " + std::to_string(id) + ": it does not read its output");
      finish(link);
      return;
    }
    link->waiting.insert(link->waiting.end(), bytes.begin(), bytes.end());
    link->queued += bytes.size();
    total_queued += bytes.size();
    if (total_queued > settings.max_total_output) {
      over_budget();
      if (link->gone) return;
    }
    want_write(link);
  }

  void want_write(const std::shared_ptr<Link>& link) {
    dirty.push_back(link);
    if (!round_posted) {
      round_posted = true;
      asio::post(io, [this] { write_round(); });
    }
  }

  void write_round() {
    round_posted = false;
    auto links_now = std::move(dirty);
    dirty.clear();
    for (auto& link : links_now) write(link);
  }

  void close(ConnId id) override {
    auto it = links.find(id);
    if (it == links.end()) return;
    it->second->close_after_write = true;
    want_write(it->second);
  }

  void post(std::function<void()> f) override { asio::post(io, std::move(f)); }

  void resume(ConnId id) override {
    auto it = links.find(id);
    if (it == links.end()) return;
    asio::post(io, [this, link = it->second] { go_on(link); });
  }
};

Service::Service(Settings settings, LogSink log) : impl_(std::make_unique<Impl>(std::move(settings), std::move(log))) {}

Service::~Service() = default;

uint16_t Service::start() { return start(static_cast<uint16_t>(impl_->settings.port)); }

uint16_t Service::start(uint16_t port) {
  try {
    impl_->listen(port);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot listen on " + impl_->settings.host + ":" + std::to_string(port) + ": " + e.what());
  }
  uint16_t bound = this->port();
  impl_->log("listening on " + impl_->settings.host + ":" + std::to_string(bound));
  return bound;
}

uint16_t Service::port() const {
  std::error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

size_t Service::poll() {
  if (impl_->io.stopped()) impl_->io.restart();
  return impl_->io.poll();
}

void Service::run_for(std::chrono::milliseconds d) {
  if (impl_->io.stopped()) impl_->io.restart();
  impl_->io.run_for(d);
}

void Service::run() {
  if (impl_->io.stopped()) impl_->io.restart();
  impl_->io.run();
}

void Service::stop() {
  asio::post(impl_->io, [this] {
    std::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->timer.cancel();
    impl_->accept_retry.cancel();
    if (impl_->signals) impl_->signals->cancel(ignored);
    for (auto& [id, link] : impl_->links) {
      link->gone = true;
      link->socket.close(ignored);
    }
    impl_->log("stopped");
    impl_->io.stop();
  });
}

void Service::stop_on_signals() {
  impl_->signals = std::make_unique<asio::signal_set>(impl_->io, SIGINT, SIGTERM);
  impl_->signals->async_wait([this](std::error_code ec, int sig) {
    if (ec) return;
    impl_->log(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
    stop();
  });
}

Relay& Service::relay() { return impl_->relay; }

ServiceThread::ServiceThread(Settings settings, uint16_t port, LogSink log)
    : service_(std::make_unique<Service>(std::move(settings), std::move(log))) {
  port_ = service_->start(port);
  thread_ = std::thread([this] { service_->run(); });
}

ServiceThread::~ServiceThread() {
  service_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace svc
