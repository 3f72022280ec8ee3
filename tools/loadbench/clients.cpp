// The measuring clients, their workers, one measured window, and the
// service as a child process.
//
//   Client    flush, read, decode, record, the per-frame sends
//   Worker    the tick timer, start and halt
//   sessions  add_session
//   measure   one window over every worker
//   Child     start, stop, CPU seconds and RSS from /proc
#include "tools/loadbench/loadbench.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace lb {

int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Client ----------------------------------------------------------------------

void Client::flush() {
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
    if (ec) {
      lost = true;
      return;
    }
    flush();
  });
}

void Client::read() {
  sock.async_read_some(asio::buffer(buf), [this](std::error_code ec, size_t n) {
    if (ec) {
      lost = true;
      return;
    }
    // A read may end in the middle of a frame, so bytes are gathered in `in`. If 10 have come and
    // the complete frames take 7, the last 3 stay at the front for the next read.
    in.insert(in.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
    {
      // The main thread reads the stats between windows.
      std::lock_guard<std::mutex> lock(*mu);
      wire::FrameReader fr(in);
      wire::Frame f;
      while (fr.next(f) == wire::FrameStatus::frame) handle(f);
      // Erased only after the loop, because the reader and the frames it cuts work on the bytes of
      // `in`.
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(fr.consumed()));
    }
    // Sends the pongs that handle() has queued.
    flush();
    read();
  });
}

// A delivery counts by its send time, not its arrival, the same test by which tick() counts what
// it expects. So a message sent in the window and arriving after its end still counts. Zero marks
// a ring entry that was never filled.
void Client::record(int64_t sent) {
  if (sent == 0 || !window->holds(sent)) return;
  stats->latency_us.push_back(static_cast<int32_t>(std::min<int64_t>(now_us() - sent, INT32_MAX)));
  ++stats->deliveries;
}

void Client::handle(const wire::Frame& f) {
  eng::Reader r = f.reader();
  if (wire::is_name_cache_entry(f.id) || f.id == wire::s2c_player_cache_entry) {
    dec.apply(f);
  } else if (wire::is_position_message(f.id)) {
    auto from = dec.players.read(r);
    wire::Pos4D p;
    // The form is not in the payload; it is the distance of the message id from
    // s2c_player_position, the reverse of the sum made in tick().
    if (!from || !wire::read_position_form(r, static_cast<uint8_t>(f.id - wire::s2c_player_position), p)) return;
    auto it = by_id->find(*from);
    // x is the sender's sequence number modulo the ring size, so it leads to the slot where the
    // sender noted the time. by_id holds this worker's clients only, so the lookup stays within
    // one thread; positions from other senders are passed over.
    if (it != by_id->end()) record(it->second->sent_at[static_cast<size_t>(p.x) % ring]);
  } else if (f.id == wire::s2c_p2p) {
    auto m = wire::read_p2p(r, dec.players);
    // The first value is the send time in microseconds since the epoch shared by the workers;
    // adding epoch_us gives back the clock's own value for record().
    if (m && m->values.size() == 1 && m->id == 42) record(static_cast<int64_t>(m->values[0].num()) + epoch_us);
    if (m && m->values.size() == 3 && m->id == p2p_time) record(static_cast<int64_t>(m->values[0].num()) + epoch_us);
  } else if (f.id == wire::s2c_player_id) {
    player_id = wire::read_player_id(r).value_or(0);
  } else if (f.id == wire::s2c_session_changed) {
    session = r.u16();
    // Session ids from 256 up count as a game session: in hub 1 the client stays unready, with id
    // 300 it begins to send.
    ready = session >= 256;
  } else if (f.id == wire::s2c_ping || f.id == wire::s2c_ping_high) {
    w.begin();
    w.send(wire::c2s_pong);
  }
}

// One frame of a game client: a position, and every 30 frames a P2P to the
// whole session (the sender hears its own echo).
void Client::tick(int n) {
  if (!ready) return;
  if (meeting) return meeting_tick();
  ++seq;
  int64_t t = now_us();
  // Noted before the frame is written, so the time is in place when a receiver looks it up. The
  // slot is used again after `ring` positions, so no position may be under way for longer than
  // that.
  sent_at[seq % ring] = t;
  bool counted = window->holds(t);
  eng::Buffer& b = w.begin();
  // x carries the sequence number, so a receiver finds the send time.
  uint8_t form = wire::write_position_form(b, wire::dirty_x | wire::dirty_y,
                                           wire::Pos4D{static_cast<double>(seq % ring), 100, 0, 0});
  w.send(wire::c2s_own_position + form);
  // The position goes to the others in the session, not back to the sender. The P2P below does
  // return, so it counts the whole session_size.
  if (counted) stats->expected += session_size - 1;
  // tick_offset spreads the P2P messages of the clients over different frames, so they do not all
  // fall on the same one.
  if ((n + tick_offset) % p2p_every == 0) {
    eng::Value v(static_cast<double>(t - epoch_us));
    wire::send_p2p(w, enc.players, 0, 42, std::span<const eng::Value>(&v, 1));
    if (counted) stats->expected += session_size;
  }
  flush();
}

// One frame of a meeting: the vote clock by id to each other member, whose
// first value carries the send time.
void Client::meeting_tick() {
  // Filled on the first tick that finds other members and kept from then on, so later joins or
  // leaves are not seen. With no other member it stays empty and nothing is sent or expected.
  if (mates.empty())
    for (const auto& [id, c] : *by_id)
      if (c != this && c->session == session && id != 0) mates.push_back(id);
  const int64_t t = now_us();
  const eng::Value values[3] = {eng::Value(static_cast<double>(t - epoch_us)), eng::Value(10), eng::Value(2)};
  for (int64_t id : mates) wire::send_p2p(w, enc.players, id, p2p_time, std::span<const eng::Value>(values, 3));
  if (window->holds(t)) stats->expected += mates.size();
  flush();
}

// Worker ----------------------------------------------------------------------

void Worker::schedule() {
  // Counted on from the last deadline and not from now, so a late tick does not shift those after
  // it; after a delay the ticks follow at once until they have caught up. At 30 positions a second
  // and 10 slots the step would be 3333 microseconds.
  next_tick_us += 1'000'000 / (positions_per_second * slot_count);
  timer.expires_at(Clock::time_point(std::chrono::microseconds(next_tick_us)));
  timer.async_wait([this](std::error_code ec) {
    if (ec || stop) return;
    {
      std::lock_guard<std::mutex> lock(mu);
      ++ticks;
      int slot = ticks % slot_count, frame = ticks / slot_count;
      // Each tick serves one slot of the clients, to spread the load. With 4 slots, tick 6 is slot
      // 2 of frame 1 and serves clients 2, 6, 10 and so on; a client gets one tick per frame.
      for (size_t i = static_cast<size_t>(slot); i < clients.size(); i += slot_count) clients[i]->tick(frame);
    }
    schedule();
  });
}

void Worker::start() {
  next_tick_us = now_us();
  schedule();
  thread = std::thread([this] { io.run(); });
}

// The flag keeps a tick handler from scheduling again, and the join waits for the thread. A
// stopped io_context would refuse to run, so it is restarted to let the worker be used again.
// Without a running thread the join is skipped.
void Worker::halt() {
  stop = true;
  io.stop();
  if (thread.joinable()) thread.join();
  io.restart();
  stop = false;
}

size_t Worker::lost_connections() const {
  return static_cast<size_t>(std::count_if(clients.begin(), clients.end(), [](auto& c) { return c->lost; }));
}

// Sessions --------------------------------------------------------------------

namespace {

Client& add_client(Worker& wk, uint16_t port, const std::string& name) {
  auto c = std::make_unique<Client>(wk.io);
  c->sock.connect({asio::ip::make_address("127.0.0.1"), port});
  c->sock.set_option(asio::ip::tcp::no_delay(true));
  c->by_id = &wk.by_id;
  c->stats = &wk.stats;
  c->mu = &wk.mu;
  c->window = wk.window;
  // The client's place in the worker, taken before it is added, decides in which frame its P2P
  // falls.
  c->tick_offset = static_cast<int>(wk.clients.size() % p2p_every);
  c->epoch_us = wk.epoch_us;
  wire::ConnectRequest req;
  wire::send_connect_request(c->w, req);
  eng::Buffer& b = c->w.begin();
  b.write_u8(0);
  wire::write_wire_string(b, name);
  c->w.send(wire::c2s_login);
  // The client lives on the heap, so this reference stays valid when the vector takes over the
  // pointer and later grows.
  Client& ref = *c;
  wk.clients.push_back(std::move(c));
  return ref;
}

// Runs the io of a worker (not started) until pred holds.
template <class Pred>
bool run_until(Worker& wk, Pred pred, int seconds) {
  auto end = Clock::now() + std::chrono::seconds(seconds);
  while (!pred()) {
    if (Clock::now() > end) return false;
    wk.io.run_for(std::chrono::milliseconds(5));
    // run_for leaves the io_context stopped when it runs out of work, and the next call would
    // return at once without the restart.
    if (wk.io.stopped()) wk.io.restart();
  }
  return true;
}

}  // namespace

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
  // A session id other than 0 shows that the login has been answered; only then is the session
  // created. Each wait has ten seconds of its own.
  if (!run_until(wk, [&] { return host->session != 0; }, 10)) return false;
  host->w.begin().write_u8(17);
  wire::write_wire_string(host->w.build(), "");
  host->w.send(wire::c2s_session_create);
  host->flush();
  if (!run_until(wk, [&] { return host->ready; }, 10)) return false;
  for (size_t i = 1; i < group.size(); ++i) {
    if (!run_until(wk, [&] { return group[i]->session != 0; }, 10)) return false;
    // The id comes from the host, so the others can join only after the host has become ready in
    // its new session.
    group[i]->w.begin().write_u16(static_cast<uint16_t>(host->session));
    group[i]->w.send(wire::c2s_session_join);
    group[i]->flush();
  }
  if (!run_until(wk, [&] { return std::all_of(group.begin(), group.end(), [](Client* c) { return c->ready; }); }, 10))
    return false;
  // Entered at the end, when the player ids are known. Positions received before this find no
  // sender and are not recorded.
  for (Client* c : group) wk.by_id[c->player_id] = c;
  return true;
}

// Measure ---------------------------------------------------------------------

Figures measure(std::vector<std::unique_ptr<Worker>>& workers, Window& window, pid_t service, int seconds) {
  // Figures left from the last window are dropped under each worker's lock, as its thread may be
  // recording.
  for (auto& wk : workers) {
    std::lock_guard<std::mutex> lock(wk->mu);
    wk->stats.clear();
  }
  double cpu0 = cpu_seconds(service);
  auto t0 = Clock::now();
  // The real end is not known yet, so it lies in the far future until the sleep is over.
  window.end = INT64_MAX;
  window.start = now_us();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  window.end = now_us();
  double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  // Share of one core: 2 CPU seconds in 1 second of time give 200. Taken before the wait below, so
  // that the idle second does not thin it out.
  double cpu = (cpu_seconds(service) - cpu0) / elapsed * 100;
  // What was sent just before the end is given time to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  Figures fig;
  std::vector<int32_t> all;
  for (auto& wk : workers) {
    std::lock_guard<std::mutex> lock(wk->mu);
    all.insert(all.end(), wk->stats.latency_us.begin(), wk->stats.latency_us.end());
    fig.deliveries += wk->stats.deliveries;
    fig.expected += wk->stats.expected;
    fig.lost_connections += wk->lost_connections();
  }
  window.start = 0;
  window.end = 0;
  std::sort(all.begin(), all.end());
  // Takes the sorted entry at q times (size - 1), rounded down: of 201 samples, 0.99 gives index
  // 198. Dividing by 1000 turns microseconds into milliseconds, and no samples give 0.
  auto pct = [&](double q) { return all.empty() ? 0.0 : all[static_cast<size_t>(q * (all.size() - 1))] / 1000.0; };
  fig.p50_ms = pct(0.5);
  fig.p99_ms = pct(0.99);
  fig.rate = static_cast<double>(fig.deliveries) / elapsed;
  fig.cpu_percent = cpu;
  // The counts are compared first, because an unsigned difference would wrap if more arrived than
  // was expected.
  fig.lost = fig.expected > fig.deliveries ? fig.expected - fig.deliveries : 0;
  return fig;
}

// Child -----------------------------------------------------------------------

Child start_service(const std::string& path, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `all`, so that vector must not change any more. execv needs
  // the null pointer as the end mark.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);  // the service's log would drown the table
    close(fds[0]);
    execv(path.c_str(), argv.data());
    // Reached only if execv fails. _exit leaves out the exit handlers and output buffers copied
    // from the parent, which would otherwise run or print twice.
    _exit(127);
  }
  // The parent has to give up its write end, or the read loop would never see the end of the pipe
  // if the child dies without printing a line.
  close(fds[1]);
  std::string line;
  char ch;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') line += ch;
  close(fds[0]);
  Child c;
  c.pid = pid;
  // "port 4711" gives 4711. With another line or none, the port keeps its default, which callers
  // check together with the pid.
  if (line.rfind("port ", 0) == 0) c.port = static_cast<uint16_t>(std::stoi(line.substr(5)));
  return c;
}

void stop_service(Child& c) {
  if (c.pid <= 0) return;
  kill(c.pid, SIGTERM);
  int status = 0;
  // Waits until the service has ended and collects it. Setting the pid to -1 makes a second call
  // do nothing, so a number the system has since given to another process is not signalled.
  waitpid(c.pid, &status, 0);
  c.pid = -1;
}

// The service's user + system CPU seconds from /proc.
double cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The program name stands in parentheses and may itself contain spaces or parentheses, so fields
  // are counted from the last one. Two characters on, the text starts at field 3.
  size_t close = s.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(s.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    // Fields 14 and 15 are user and system time in clock ticks: 250 and 50 at 100 ticks a second
    // make 3 seconds.
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double rss_mb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

}  // namespace lb
