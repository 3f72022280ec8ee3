// A small client for the service's tests: it speaks the protocol through the
// wire library, answers pings, keeps its caches, and records every message
// it receives as an Event, in arrival order.
//
//   Event        one received message, decoded
//   TestClient   the requests a game client makes, and what came back
//   Loopback     a relay driven in-process with a clock the test moves
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/wire/wire.h"
#include "service/relay.h"

namespace svc_test {

// prefix + n, built by appending (gcc 12 warns falsely on "literal" + string).
inline std::string numbered(const std::string& prefix, long long n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

struct SessionEntry {
  uint32_t id = 0;
  uint8_t type = 0, players = 0;
  std::string tag;
};

struct Event {
  uint8_t id = 0;
  int64_t who = 0;      // the player the message names
  uint32_t a = 0, b = 0;  // message-specific numbers (status, ids, kinds)
  std::string name;     // names, keys, texts
  eng::Value value;
  std::vector<eng::Value> values;
  wire::Pos4D pos;
  std::vector<SessionEntry> sessions;
  std::vector<uint8_t> payload;  // as it came
};

class TestClient {
 public:
  using Sink = std::function<void(std::span<const uint8_t>)>;
  explicit TestClient(Sink sink, double game_id = 0) : sink_(std::move(sink)), game_id_(game_id) {}

  // Requests (each leaves at once).
  void connect(double version = wire::package_version);
  void login(const std::string& name);
  void login_password(const std::string& name, const std::string& digest_b);
  void logout();
  void create(uint8_t type = 17);
  void join(uint32_t id);
  void own_variable(const std::string& name, const eng::Value& v);
  void global_variable(const std::string& name, const eng::Value& v);
  void position(double x, double y, unsigned dirty = wire::dirty_x | wire::dirty_y);
  void p2p(int64_t target, uint8_t id, std::vector<eng::Value> values);
  void ini_write(const std::string& key, const eng::Value& v);
  void ini_delete(const std::string& key);
  void player_ini_write(const std::string& key, const eng::Value& v);
  void player_ini_delete(const std::string& key);
  void sync_full(uint16_t wire_id, double x, double y, const std::string& var, const eng::Value& v);
  void sync_destroy(uint16_t wire_id);
  void handover(uint16_t wire_id);
  void raw(std::span<const uint8_t> bytes) { sink_(bytes); }
  void admin_kick(int64_t target, const std::string& reason);
  // Any message: the payload as `fill` writes it; `target` (when set) goes
  // first as a player index byte.
  void message(uint8_t id, const std::function<void(eng::Buffer&)>& fill = {},
               std::optional<int64_t> target = std::nullopt);
  void pong();
  bool answer_pings = true;
  void register_account(const std::string& name, const std::string& pass, const std::string& again,
                        const std::string& mail);

  // What arrived.
  void feed(std::span<const uint8_t> bytes);
  std::vector<Event>& events() { return events_; }
  std::vector<Event> take();  // the events so far, cleared
  std::vector<Event> of(uint8_t id) const;
  const Event* last(uint8_t id) const;
  bool closed = false;   // the service closed the connection
  bool fatal = false;    // an s2c_fatal arrived
  int64_t player_id = 0;
  uint32_t session = 0;  // from the last session change
  std::map<std::string, eng::Value> ini;  // the game ini copy
  std::map<std::string, eng::Value> player_ini;
  std::vector<int64_t> present;           // players announced and not gone

 private:
  void flush();
  void handle(const wire::Frame& f);

  Sink sink_;
  double game_id_;
  wire::FrameWriter w_;
  wire::EncoderCaches enc_;
  wire::DecoderCaches dec_;
  std::vector<uint8_t> in_;
  std::vector<Event> events_;
  std::map<int64_t, wire::Pos4D> positions_;
};

// The relay in-process: clients' bytes go straight in, its output is
// handed back when the test pumps. The clock is the test's.
class Loopback : public svc::Transport {
 public:
  explicit Loopback(svc::Settings s = {}, svc::Store* store = nullptr);
  ~Loopback() override;

  TestClient& client(double game_id = 0);  // opens a connection
  TestClient& connected(const std::string& name);  // connected and logged in
  void close(TestClient& c);               // the client hangs up
  void pump();                             // delivers queued output
  void advance(int64_t ms);
  svc::Relay& relay() { return *relay_; }
  std::vector<std::string> log;
  svc::Settings settings;

  void send(svc::ConnId conn, std::span<const uint8_t> bytes) override;
  void close(svc::ConnId conn) override;
  // Answers from the storage and hashing threads; pump() runs them, waiting
  // for those still on their way.
  void post(std::function<void()> f) override;
  void resume(svc::ConnId conn) override;

 private:
  void drain(svc::ConnId conn);
  bool run_posted();

  int64_t now_ = 1000;
  std::mutex posted_mu_;
  std::condition_variable posted_cv_;
  std::vector<std::function<void()>> posted_;
  std::vector<svc::ConnId> resumed_;
  std::unique_ptr<svc::Relay> relay_;
  std::vector<std::unique_ptr<TestClient>> clients_;
  std::map<svc::ConnId, std::vector<uint8_t>> out_;
  std::map<svc::ConnId, bool> closing_;
  std::map<svc::ConnId, bool> reported_;
};

}  // namespace svc_test
