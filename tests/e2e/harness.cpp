// The lock-step harness.
//
//   clock     the test clock
//   Service   listener, links, reading to the byte counts, writing and
//             waiting until the writes have arrived, faults
//   Client    the program's set-up, the script, one frame
//   Game      the frame: clients, service, delivery, digests
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "app/client.h"
#include "net/runtime_host.h"
#include "service/store.h"
#include "tests/e2e/digest.h"

namespace e2e {

namespace fs = std::filesystem;

// The clock -----------------------------------------------------------------------

// The runtimes advance 1/60 s a frame in whole microseconds; the service's
// clock is theirs.
int64_t frame_ms(uint64_t frame) { return static_cast<int64_t>(frame) * (1000000 / game::room_speed) / 1000; }

namespace {

constexpr int wait_limit_ms = 10000;  // a frame's traffic that never comes is a failure, not a hang
// A link gets at most this much a frame, so that it always fits the
// client's receive buffer and is acknowledged before the client runs.
constexpr size_t frame_write_limit = 64 * 1024;
constexpr int64_t tick_ms = 100;

using Clock = std::chrono::steady_clock;

// Throws rather than using a test assertion, which would merely return from the helper it stands
// in; the exception leaves the whole chain of calls.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("lock-step: " + what); }

}  // namespace

// Service ---------------------------------------------------------------------------

struct Service::Link {
  // owner is the client's index in Game's list and indexes the byte counts. in holds bytes read
  // but not yet given to the relay, out holds bytes from the relay not yet written to the socket.
  svc::ConnId id = 0;
  int fd = -1;
  int owner = -1;
  std::vector<uint8_t> in, out;
  // Set when the link should end after its output; from then on send() takes nothing more for it.
  bool close_after_write = false;
  bool eof = false;       // the client closed its end
  bool gone = false;      // closed here; the relay is told once
};

namespace {
std::mutex posted_mutex;  // the store's thread posts its log lines
}

Service::Service(svc::Settings settings, std::string db, uint16_t port)
    : settings_(std::move(settings)), db_(std::move(db)), port_(port) {
  listen();
  start_relay();
}

Service::~Service() {
  stop();
}

void Service::listen() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  // Lets restart() bind the same port again while connections of the stopped service still linger
  // in the kernel.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port_);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 64) != 0)
    fail(std::string("cannot listen: ") + std::strerror(errno));
  // With port 0 the system picks a free one. Reading it back tells the clients where to connect
  // and makes a later restart() listen on the same port.
  socklen_t len = sizeof a;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

void Service::start_relay() {
  // The store comes first because the relay is given a plain pointer to it; stop() takes them down
  // in the opposite order.
  store_ = std::make_unique<svc::Store>(db_);
  relay_ = std::make_unique<svc::Relay>(settings_, store_.get(), *this, [this](const std::string& line) {
    log_.push_back(line);
  });
  last_tick_ms_ = now_ms_;
}

bool Service::logged(std::string_view text) const {
  for (const std::string& line : log_)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// A finished link stays in links_ until deliver() erases it, so lookups treat a gone one as
// absent.
Service::Link* Service::link(svc::ConnId id) {
  auto it = links_.find(id);
  return it == links_.end() || it->second->gone ? nullptr : it->second.get();
}

// Takes in exactly count connections for one owner. The caller does this right after that client
// has run and before the next one runs, which is how a connection is matched to its client.
void Service::accept(int owner, const std::string& owner_name, uint64_t count) {
  if (!relay_) return;  // stopped: the connects are refused
  for (uint64_t i = 0; i < count; ++i) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, wait_limit_ms) <= 0) fail(owner_name + "'s connection never reached the listener");
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) fail(std::string("accept: ") + std::strerror(errno));
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto l = std::make_unique<Link>();
    l->id = next_id_++;
    l->fd = fd;
    l->owner = owner;
    svc::ConnId id = l->id;
    // Entered in links_ before the relay hears of it, so that a send() or close() from within
    // opened() finds the link.
    links_[id] = std::move(l);
    // The peer is named by its client, not its port, so the log repeats.
    relay_->opened(id, "127.0.0.1 (" + owner_name + ")", now_ms_);
  }
}

// sent and closed are each client's running totals, not this frame's share. The bytes are first
// read until the totals are met, and the relay sees them only after that, so its work does not
// depend on how the kernel split or timed them.
void Service::serve(const std::vector<uint64_t>& sent, const std::vector<uint64_t>& closed, int64_t now_ms) {
  now_ms_ = now_ms;
  if (!relay_) return;
  auto short_of = [&]() {
    for (size_t k = 0; k < sent.size(); ++k)
      if (in_[static_cast<int>(k)] < sent[k] || closed_in_[static_cast<int>(k)] < closed[k]) return true;
    return false;
  };
  // An owner with no link open here sent its last bytes into a connection
  // that is gone; nothing of them can come.
  for (size_t k = 0; k < sent.size(); ++k) {
    const int owner = static_cast<int>(k);
    bool open = false;
    for (auto& [id, l] : links_) open = open || (l->owner == owner && !l->gone && !l->eof);
    if (open) continue;
    // Raised to the client's total so that later frames count from there. If 480 of 500 bytes were
    // read before the link went, the count becomes 500, and 20 bytes on a new link are then
    // awaited as 520.
    in_[owner] = std::max(in_[owner], sent[k]);
    closed_in_[owner] = std::max(closed_in_[owner], closed[k]);
  }
  // One deadline for the whole wait, so a slow trickle of bytes cannot extend it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(wait_limit_ms);
  while (short_of()) {
    std::vector<pollfd> fds;
    std::vector<Link*> of;
    for (auto& [id, l] : links_) {
      // A link at its end would stay readable and make poll() return at once, over and over.
      if (l->gone || l->eof) continue;
      fds.push_back({l->fd, POLLIN, 0});
      of.push_back(l.get());
    }
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (fds.empty() || left <= 0 || ::poll(fds.data(), fds.size(), std::max(left, 0)) <= 0)
    {
      std::string why = "the clients' bytes of a frame never reached the service:";
      for (size_t k = 0; k < sent.size(); ++k)
        why += " [" + std::to_string(k) + ": " + std::to_string(in_[static_cast<int>(k)]) + "/" +
               std::to_string(sent[k]) + " bytes, " + std::to_string(closed_in_[static_cast<int>(k)]) + "/" +
               std::to_string(closed[k]) + " closed]";
      fail(why);
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      Link& l = *of[i];
      uint8_t chunk[16384];
      // Reads until the socket is empty. An end of stream or a real error both count as the
      // client's close, which short_of() waits for as well.
      for (;;) {
        ssize_t n = ::recv(l.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
          l.in.insert(l.in.end(), chunk, chunk + n);
          in_[l.owner] += static_cast<uint64_t>(n);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
          l.eof = true;
          ++closed_in_[l.owner];
        }
        break;
      }
    }
  }
  // In connection order, whatever order the bytes came in.
  std::vector<svc::ConnId> ids;
  for (auto& [id, l] : links_) ids.push_back(id);
  // Goes by id and looks the link up again after the relay and the posted work have run, since
  // those may have changed its state.
  for (svc::ConnId id : ids) {
    Link* l = link(id);
    if (!l) continue;
    if (!l->in.empty()) {
      std::vector<uint8_t> bytes;
      // Takes the bytes out of the link before the relay runs, so they cannot be handed over
      // twice.
      bytes.swap(l->in);
      relay_->received(id, bytes, now_ms_);
      while (relay_ && relay_->busy(id) && !relay_->waiting(id)) relay_->resume(id, now_ms_);
      run_posted();
    }
    // The close is passed on after the bytes that came before it, so the relay still handles a
    // client's last messages.
    if ((l = link(id)) && l->eof) {
      finish(*l);
    }
  }
  run_posted();
  // Ticks follow the test clock. Counted from 0, frame 6 is at 99 ms and too early; frame 7, at
  // 116 ms, brings the first tick.
  if (now_ms_ - last_tick_ms_ >= tick_ms) {
    last_tick_ms_ = now_ms_;
    relay_->tick(now_ms_);
    run_posted();
  }
}

// Repeats until the queue is empty, because a posted function may post another. The functions run
// outside the lock: post() takes the same mutex and would block forever if they ran under it.
void Service::run_posted() {
  for (;;) {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard<std::mutex> lock(posted_mutex);
      now.swap(posted_);
    }
    if (now.empty()) return;
    for (auto& f : now) f();
  }
}

void Service::write(Link& l) {
  size_t budget = frame_write_limit;
  size_t done = 0;
  while (done < l.out.size() && budget > 0) {
    size_t n = std::min(budget, l.out.size() - done);
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise the signal
    // would end the test program.
    ssize_t w = ::send(l.fd, l.out.data() + done, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;  // full or gone: the rest waits (a gone client shows as its EOF)
    done += static_cast<size_t>(w);
    budget -= static_cast<size_t>(w);
  }
  l.out.erase(l.out.begin(), l.out.begin() + static_cast<std::ptrdiff_t>(done));
  // Counts what the socket accepted, not what was queued. wait_arrived() compares this total with
  // what the client has.
  out_[l.owner] += done;
}

void Service::deliver() {
  for (auto& [id, l] : links_) {
    if (l->gone) continue;
    write(*l);
    // A link marked for closing may need several frames to drain: with 150 KiB queued and a socket
    // that takes it all, it gets 64, 64 and 22 KiB and is closed in the third.
    if (l->close_after_write && l->out.empty()) finish(*l);
  }
  run_posted();
  // Links closed here are forgotten once the relay has heard of it.
  for (auto it = links_.begin(); it != links_.end();) it = it->second->gone ? links_.erase(it) : std::next(it);
}

// bytes is a running total, while ends covers the closes since the last call and is reset by
// reading it.
Service::Sent Service::sent_to(int owner) {
  Sent s{out_[owner], ends_[owner]};
  ends_[owner] = 0;
  return s;
}

// The end of a link: a FIN after everything written (the client sees it in
// its next frame), then the relay is told.
void Service::finish(Link& l) {
  // Marked gone before the relay is told, so a call back into send() or close() for this id finds
  // no link, and a second finish() does nothing.
  if (l.gone) return;
  l.gone = true;
  // A client that closed first is not waiting for our end, so that case is not counted.
  if (!l.eof) ++ends_[l.owner];
  ::shutdown(l.fd, SHUT_WR);
  ::close(l.fd);
  l.fd = -1;
  if (relay_) relay_->closed(l.id, now_ms_);
}

// Just queues; the bytes go to the socket in deliver(), after the relay has handled the frame.
void Service::send(svc::ConnId id, std::span<const uint8_t> bytes) {
  Link* l = link(id);
  if (!l || l->close_after_write) return;
  if (l->out.size() + bytes.size() > settings_.max_queued_output) {
    log_.push_back("dropping connection " + std::to_string(id) + ": it does not read its output");
    // Output over the limit costs the whole queue, not just the new bytes. With nothing left to
    // write, the next deliver() closes the link.
    l->out.clear();
    l->close_after_write = true;
    return;
  }
  l->out.insert(l->out.end(), bytes.begin(), bytes.end());
}

void Service::close(svc::ConnId id) {
  if (Link* l = link(id)) l->close_after_write = true;
}

// May be called from another thread; the function itself runs on the thread that calls
// run_posted().
void Service::post(std::function<void()> f) {
  std::lock_guard<std::mutex> lock(posted_mutex);
  posted_.push_back(std::move(f));
}

// Ends the owner's links at once: output still queued for them is not written.
void Service::cut(int owner) {
  for (auto& [id, l] : links_)
    if (l->owner == owner && !l->gone) finish(*l);
  run_posted();
}

void Service::stop() {
  if (!relay_) return;
  // The links are finished while the relay still exists, so it hears of each close.
  for (auto& [id, l] : links_)
    if (!l->gone) finish(*l);
  run_posted();
  links_.clear();
  relay_.reset();
  store_.reset();  // writes what was queued
  {
    std::lock_guard<std::mutex> lock(posted_mutex);
    // Cleared after relay and store are gone, so nothing posted during their shutdown is left to
    // run against the next relay.
    posted_.clear();
  }
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
  log_.push_back("stopped");
}

void Service::restart() {
  if (relay_) return;
  listen();
  start_relay();
}

// Client ------------------------------------------------------------------------------

Client::Client(const ClientOptions& o, const fs::path& dir_, uint16_t port, const Client* art_from)
    : name(o.name), dir(dir_) {
  fs::create_directories(dir);
  rt.platform().fixed_seed = o.seed;
  app::ClientSetup setup;
  setup.data_dir = dir;
  setup.network.host = "127.0.0.1";
  setup.network.ports = {port};
  // Hands over the first client's GameClient as the source of the art.
  if (art_from) setup.art_from = art_from->rt.find<app::GameClient>();
  app::GameClient& c = app::hang_game_client(rt, setup);
  if (!c.start_error.empty()) fail("cannot start " + name + ": " + c.start_error);
  if (!o.draws) {
    // Nobody reads this client's pixels: its draw events run, nothing is
    // rasterised.
    rt.set_draw_backend(nullptr);
    state().drawing.renderer = nullptr;
  }
  // After the set-up, which provides the state this writes to. The same name labels the client's
  // connections in the service log.
  game::save_setting(state(), "username", name);
  // As the headless program: time by frames, the measured rate 60.
  rt.add_poller([this] { rt.platform().measured_fps = game::room_speed; });
}

Client::~Client() {
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

const eng::Sockets::Traffic& Client::traffic() { return rt.get<net::RuntimeNetwork>().sockets.traffic(); }

// Frames in the script count from now: an event for frame 5, given when the client is at frame
// 100, runs at 105. A script that does not parse throws and adds no events.
void Client::script(std::string_view lines) {
  app::Script s = app::parse_script(lines, name + "'s script");
  if (!s.error.empty()) throw std::invalid_argument(s.error);
  const uint64_t next = rt.running() ? rt.frame_count() : 0;
  for (app::ScriptEvent& e : s.events) {
    e.frame += next;
    events_.emplace(e.frame, e);
  }
}

eng::Instance* Client::player() { return rt.first(game::kinds::Player); }

// True while there is still way to go, false on arrival or without a player. That is what step()
// expects of a steering function: it is dropped once it returns false.
bool walk_towards(Client& c, double x, double y, double near) {
  eng::Instance* p = c.player();
  const double dx = x - (p ? p->x : 0), dy = y - (p ? p->y : 0), d = std::hypot(dx, dy);
  const eng::View& v = c.rt.view(0);
  auto at = [&](const char* event) {
    // The pointer goes 60 units from the player towards the goal, in view coordinates. With the
    // player at (100, 100), the goal at (400, 100) and the view at (0, 0), that is (160, 100).
    const double sx = p->x + 60 * dx / d - v.x, sy = p->y + 60 * dy / d - v.y;
    c.script("0 " + std::string(event) + " " + std::to_string(sx) + " " + std::to_string(sy) + "\n");
  };
  if (!p || d <= near) {
    // Lets go of the pointer on arrival, or the player would keep walking.
    if (p && c.rt.input().pointer(0).held) c.script("0 pointer_up 0 0\n");
    return false;
  }
  at(c.rt.input().pointer(0).held ? "pointer_move" : "pointer_down");
  return true;
}

// Steering runs before the frame's events are collected, so a script line for frame 0 written by a
// steering function takes effect in this same frame. A stalled client skips everything, its clock
// included.
void Client::step() {
  if (stalled || !rt.running()) return;
  for (size_t i = 0; i < steering_.size();) {
    if (steering_[i](*this)) ++i;
    else steering_.erase(steering_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  auto [from, to] = events_.equal_range(rt.frame_count());
  std::vector<app::ScriptEvent> now;
  for (auto it = from; it != to; ++it) now.push_back(it->second);
  events_.erase(from, to);
  eng::InputScript input = app::to_input_script(now);
  for (auto& [frame, apply] : input.steps) apply(rt.input());
  rt.step_frame();
  rt.platform().advance_us(1000000 / rt.frame_rate());
}

// Game ----------------------------------------------------------------------------------

Game::Game(GameOptions o) : o_(std::move(o)) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "game";
  // A slash in the name would otherwise split the folder into nested ones.
  std::replace(test.begin(), test.end(), '/', '.');  // a parameterised test's name
  // Games of one test may run side by side: each has its own folders.
  static std::atomic<int> games{0};
  dir_ = fs::temp_directory_path() / "airlock_e2e" /
         (test + "." + std::to_string(::getpid()) + "." + std::to_string(games++));
  fs::create_directories(dir_);
  if (o_.db_in_folder) o_.db = (dir_ / "service.db").string();
  service_ = std::make_unique<Service>(o_.service, o_.db);
}

Game::~Game() {
  // Clients go before the service, and the service before the folder is removed, since its
  // database may lie in there.
  clients_.clear();
  service_.reset();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

Client& Game::add(const std::string& name, bool draws) {
  ClientOptions co;
  co.name = name;
  // Gives each client of a game its own seed, the same in every run: with game seed 1 the first
  // client gets 1000003 and the second 1000004.
  co.seed = o_.seed * 1000003u + clients_.size();
  co.draws = draws;
  const Client* first = clients_.empty() ? nullptr : clients_.front().get();
  clients_.push_back(std::make_unique<Client>(co, dir_ / name, service_->port(), first));
  Client& c = *clients_.back();
  c.rt.start(0);  // the start-up connects already
  service_->accept(static_cast<int>(clients_.size() - 1), c.name, c.traffic().connects);
  // The start-up connections are already accepted; frame() takes in just those beyond this count.
  // Both lists are indexed like clients_.
  connects_seen_.push_back(c.traffic().connects);
  sent_before_.push_back(0);
  return c;
}

Client& Game::by_name(const std::string& name) {
  for (auto& c : clients_)
    if (c->name == name) return *c;
  throw std::invalid_argument("no client named " + name);
}

// The clients run one after another, then the service handles what they sent, then its answers are
// waited for. An answer is therefore there when the client's next frame begins, however busy the
// machine is.
void Game::frame(int n) {
  for (int f = 0; f < n; ++f) {
    const size_t count = clients_.size();
    std::vector<uint64_t> sent(count), closed(count);
    for (size_t k = 0; k < count; ++k) {
      Client& c = *clients_[k];
      c.step();
      const eng::Sockets::Traffic& t = c.traffic();
      // wait_arrived() saw these bytes reach the client's side after the last frame, so a client
      // that has still not read them after its step is counted as late.
      if (!c.stalled && t.received < sent_before_[k]) ++late_frames_;
      service_->accept(static_cast<int>(k), c.name, t.connects - connects_seen_[k]);
      connects_seen_[k] = t.connects;
      sent[k] = t.sent;
      closed[k] = t.closed;
    }
    ++frame_;
    service_->serve(sent, closed, frame_ms(frame_));
    service_->deliver();
    for (size_t k = 0; k < count; ++k) wait_arrived(k);
    if (!o_.keep_digests) continue;
    FrameDigest d;
    for (auto& c : clients_) {
      std::string text;
      d.clients.push_back(client_digest(c->rt, o_.dump_digests ? &text : nullptr));
      if (o_.dump_digests) dumps_.push_back(c->name + " " + text);
    }
    // Adds the lines written since the last frame to the digest of the ones before.
    log_hash_ = log_digest(service_->log(), log_seen_, log_hash_);
    log_seen_ = service_->log().size();
    d.service_log = log_hash_;
    digests_.push_back(std::move(d));
  }
}

void Game::wait_arrived(size_t k) {
  Client& c = *clients_[k];
  // Asked for even when the client is stalled, so that the byte total stays up to date; the wait
  // itself is skipped, as a stalled client reads nothing.
  const Service::Sent s = service_->sent_to(static_cast<int>(k));
  sent_before_[k] = s.bytes;
  if (c.stalled || !c.rt.running()) return;
  eng::Sockets& sockets = c.rt.get<net::RuntimeNetwork>().sockets;
  const auto deadline = Clock::now() + std::chrono::milliseconds(wait_limit_ms);
  for (;;) {
    const eng::Sockets::Unread u = sockets.unread();
    // Bytes count as arrived once read by the client or waiting in its socket: 900 received and
    // 100 unread satisfy a total of 1000.
    if (sockets.traffic().received + u.bytes >= s.bytes && u.closed >= static_cast<size_t>(s.ends)) return;
    if (Clock::now() > deadline) fail("what the service wrote never reached " + c.name);
    sched_yield();
  }
}

void Game::cut(Client& c) {
  for (size_t k = 0; k < clients_.size(); ++k)
    if (clients_[k].get() == &c) {
      service_->cut(static_cast<int>(k));
      // Waits for the close to arrive, so the client notices the cut in its next frame and not at
      // some later one.
      wait_arrived(k);
    }
}

void Game::stop_service() {
  service_->stop();
  for (size_t k = 0; k < clients_.size(); ++k) wait_arrived(k);
}

void Game::restart_service() { service_->restart(); }

// Checks before each frame and once after the last: a condition already met costs no frame, and
// with most at 3 there are up to four checks and three frames.
bool Game::until(const std::function<bool()>& done, int most) {
  for (int i = 0; i < most; ++i) {
    if (done()) return true;
    frame();
  }
  return done();
}

}  // namespace e2e
