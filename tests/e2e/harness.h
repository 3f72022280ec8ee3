// Whole online games in one test process: N game clients, each the
// program's own set-up on its own runtime (the real network client and
// toolkit over loopback sockets), and the real service's relay, all on one
// test clock and stepped in lock-step.
//
//   Service   the service's relay behind a loopback listener, driven on the
//             test clock; its log lines kept without wall times
//   Client    one game client: runtime, data folder, its --script events
//             (read by the program's parser, added while the test runs)
//   Game      the clients and the service, frame by frame, with a digest
//             per client and one of the service's log per frame
//
// One frame: every client steps (its script's events of the frame first),
// the service takes everything that was written in that frame, then what
// it wrote is waited for at the clients, which receive it in their next
// frame. Byte counts at both ends decide that a frame's traffic has
// arrived, never a sleep, so a seed fixes a run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/script.h"
#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "service/service.h"

namespace e2e {

// The relay on the test clock, behind a listener on 127.0.0.1. Connections
// belong to the client that opened them; the harness tells which.
class Service : public svc::Transport {
 public:
  // db "" keeps the data in memory; port 0 picks a free one.
  explicit Service(svc::Settings settings = {}, std::string db = "", uint16_t port = 0);
  ~Service() override;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  uint16_t port() const { return port_; }
  svc::Relay& relay() { return *relay_; }
  // The log, line by line, as the service writes it (no wall times).
  const std::vector<std::string>& log() const { return log_; }
  bool logged(std::string_view text) const;

  // The lock-step's three steps (Game calls them).
  // Takes the `count` connections `owner` has started; waits for each.
  void accept(int owner, const std::string& owner_name, uint64_t count);
  // Reads until every owner's connections brought `sent[owner]` bytes in
  // all and `closed[owner]` of them closed, hands them to the relay in
  // connection order at `now_ms`, runs the tick when due, and writes.
  void serve(const std::vector<uint64_t>& sent, const std::vector<uint64_t>& closed, int64_t now_ms);
  // Writes what the relay has for each connection (a share of it per
  // frame) and ends the connections it closed.
  void deliver();
  // What each owner has been sent so far: bytes, and connections ended
  // here since the last call (their ends are still to be seen).
  struct Sent {
    uint64_t bytes = 0;
    int ends = 0;
  };
  Sent sent_to(int owner);

  // Faults: the owner's connections closed at once (a cut cable); the
  // service stopped (connections and listener closed, the relay gone) and
  // started again on the same port and database.
  void cut(int owner);
  void stop();
  void restart();
  bool running() const { return relay_ != nullptr; }

  // svc::Transport.
  void send(svc::ConnId id, std::span<const uint8_t> bytes) override;
  void close(svc::ConnId id) override;
  void post(std::function<void()> f) override;

 private:
  struct Link;
  void listen();
  void start_relay();
  void finish(Link& l);
  void write(Link& l);
  void run_posted();
  Link* link(svc::ConnId id);

  svc::Settings settings_;
  std::string db_;
  uint16_t port_ = 0;
  int listener_ = -1;
  std::unique_ptr<svc::Store> store_;
  std::unique_ptr<svc::Relay> relay_;
  std::map<svc::ConnId, std::unique_ptr<Link>> links_;
  svc::ConnId next_id_ = 1;
  std::vector<std::function<void()>> posted_;
  std::vector<std::string> log_;
  std::map<int, uint64_t> in_, closed_in_, out_;  // by owner, over all its links
  std::map<int, int> ends_;                       // by owner, since sent_to
  int64_t now_ms_ = 0, last_tick_ms_ = 0;
};

struct ClientOptions {
  std::string name;        // the saved "username"
  uint64_t seed = 1;       // the runtime's random seed
  bool draws = false;      // pixels drawn (some check reads them)
};

// One game client as the program sets it up, on the test clock.
class Client {
 public:
  // `art_from`: a client whose decoded pictures this one copies.
  Client(const ClientOptions& o, const std::filesystem::path& dir, uint16_t port, const Client* art_from = nullptr);
  ~Client();

  eng::Runtime rt;
  const std::string name;
  const std::filesystem::path dir;

  game::State& state() { return game::state(rt); }
  game::ClientRoutines& client() { return game::client_routines(rt); }
  std::string room() { return rt.room_name(); }
  const eng::Sockets::Traffic& traffic();

  // Script lines as --script takes them, their frames counted from the
  // next frame this client runs; a bad line throws with the parser's text.
  void script(std::string_view lines);
  // Runs before each of this client's frames, until it returns false: a
  // test steering by what it reads (it may add script lines).
  void steer(std::function<bool(Client&)> f) { steering_.push_back(std::move(f)); }
  // The own player, when there is one.
  eng::Instance* player();
  // This frame's steering and events into the input, then the frame.
  void step();
  // While set the client does not run: it neither reads nor writes.
  bool stalled = false;

 private:
  std::multimap<uint64_t, app::ScriptEvent> events_;
  std::vector<std::function<bool(Client&)>> steering_;
};

// Steering: the mouse held 60 px from the own player towards (x, y) in the
// room, let go within `near` px of it; false once there (or no player).
bool walk_towards(Client& c, double x, double y, double near = 3);

struct GameOptions {
  uint64_t seed = 1;
  svc::Settings service;
  std::string db;          // the service's database ("" in memory)
  bool db_in_folder = false;  // the database a file in the game's folder (db ignored)
  bool keep_digests = true;
  bool dump_digests = false;  // also keep what each digest was made of
};

class Game {
 public:
  explicit Game(GameOptions o = {});
  ~Game();

  // A client, set up and started in the next frame.
  Client& add(const std::string& name, bool draws = false);
  Client& operator[](size_t i) { return *clients_[i]; }
  Client& by_name(const std::string& name);
  size_t size() const { return clients_.size(); }
  Service& service() { return *service_; }
  uint64_t frames() const { return frame_; }
  // The game's folder: each client's data folder, and the service's
  // database with db_in_folder.
  const std::filesystem::path& dir() const { return dir_; }

  void frame(int n = 1);
  // Faults between frames: a client's connection cut at the service, the
  // service stopped and started again (on the same port and database).
  void cut(Client& c);
  void stop_service();
  void restart_service();
  // Frames until `done` holds; false after `most` frames.
  bool until(const std::function<bool()>& done, int most = 3000);

  // One digest per client per frame, and one of the service's log lines.
  struct FrameDigest {
    std::vector<uint64_t> clients;
    uint64_t service_log = 0;
    bool operator==(const FrameDigest&) const = default;
  };
  const std::vector<FrameDigest>& digests() const { return digests_; }
  // With dump_digests: per frame, per client, the digested values as text.
  const std::vector<std::string>& dumps() const { return dumps_; }
  // Frames in which a client received less than the service had sent it
  // by the frame before (the lock-step failed); 0 in a sound run.
  uint64_t late_frames() const { return late_frames_; }

 private:
  GameOptions o_;
  std::filesystem::path dir_;
  std::unique_ptr<Service> service_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<uint64_t> connects_seen_;
  // Waits until what the service sent `k` has arrived there.
  void wait_arrived(size_t k);
  std::vector<uint64_t> sent_before_;  // what the service had sent each client
  std::vector<FrameDigest> digests_;
  std::vector<std::string> dumps_;
  uint64_t frame_ = 0;
  uint64_t late_frames_ = 0;
  size_t log_seen_ = 0;
  uint64_t log_hash_ = 14695981039346656037ull;
};

// The test clock: frames at 60 a second.
int64_t frame_ms(uint64_t frame);

}  // namespace e2e
