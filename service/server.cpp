// The relay on real sockets: standalone Asio, one io_context, one thread.
//
//   Link        one TCP connection: reads into the relay, a capped queue out
//   Impl        acceptor, links, the tick timer, the Transport for the relay
//   Service     start, poll, run, stop
//   ServiceThread
#include "service/service.h"

#include <asio.hpp>

#include <cstdio>
#include <deque>
#include <map>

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

}  // namespace

struct Service::Impl : Transport {
  struct Link {
    ConnId id = 0;
    asio::ip::tcp::socket socket;
    std::array<uint8_t, read_chunk> in{};
    std::vector<uint8_t> waiting;   // queued behind the write in flight
    std::vector<uint8_t> inflight;  // being written
    bool writing = false;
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
  ConnId next_id = 1;
  // Links with output waiting for the next write round. The round runs after
  // the handlers already queued, so what one burst of reads makes for one
  // client leaves in one write.
  std::vector<std::shared_ptr<Link>> dirty;
  bool round_posted = false;
  Relay relay;

  Impl(Settings s, LogSink l)
      : settings(std::move(s)),
        log(l ? std::move(l) : LogSink([this](const std::string& line) { log_to_stderr(platform.wall_clock(), line); })),
        store(settings.db_path),
        relay(settings, &store, *this, log) {}

  int64_t now() const { return platform.now_ms(); }

  void listen(uint16_t port) {
    asio::ip::tcp::endpoint ep(asio::ip::make_address(settings.host), port);
    acceptor.open(ep.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen();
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
      std::error_code ignored;
      s.set_option(asio::ip::tcp::no_delay(true), ignored);
      auto link = std::make_shared<Link>(std::move(s));
      link->id = next_id++;
      links[link->id] = link;
      auto ep = link->socket.remote_endpoint(ignored);
      relay.opened(link->id, ep.address().to_string() + ":" + std::to_string(ep.port()), now());
      read(link);
      accept();
    });
  }

  void schedule_tick() {
    timer.expires_after(tick_interval);
    timer.async_wait([this](std::error_code ec) {
      if (ec) return;
      relay.tick(now());
      schedule_tick();
    });
  }

  void read(const std::shared_ptr<Link>& link) {
    link->socket.async_read_some(asio::buffer(link->in), [this, link](std::error_code ec, size_t n) {
      if (link->gone) return;
      if (ec) return finish(link);
      relay.received(link->id, std::span<const uint8_t>(link->in.data(), n), now());
      if (!link->gone && !link->close_after_write) read(link);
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
      link->inflight.clear();
      if (link->gone) return;
      if (ec) return finish(link);
      write(link);
    });
  }

  // Closes the socket once and tells the relay (later, never from inside a
  // relay call, so the relay is not re-entered).
  void finish(const std::shared_ptr<Link>& link) {
    if (link->gone) return;
    link->gone = true;
    std::error_code ignored;
    link->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    link->socket.close(ignored);
    asio::post(io, [this, id = link->id] {
      links.erase(id);
      relay.closed(id, now());
    });
  }

  // Transport.
  void send(ConnId id, std::span<const uint8_t> bytes) override {
    auto it = links.find(id);
    if (it == links.end() || it->second->gone) return;
    auto& link = it->second;
    if (link->waiting.size() + link->inflight.size() + bytes.size() > settings.max_queued_output) {
      log("dropping connection " + std::to_string(id) + ": it does not read its output");
      finish(link);
      return;
    }
    link->waiting.insert(link->waiting.end(), bytes.begin(), bytes.end());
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
