// The protocol engine of the service, free of sockets: bytes from each
// connection go in, framed messages for each connection come out through a
// Transport. One Relay is driven by one thread, so every client sees the
// relayed messages in one order. Tests drive it directly and deterministically.
//
//   Transport   where output goes (the socket layer, or a test's buffers)
//   Relay       connections, the handshake, the message table and the
//               handlers of every message the service answers or relays
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/wire/wire.h"
#include "service/accounts.h"
#include "service/settings.h"
#include "service/world.h"

namespace svc {

class Store;

// What one client uploaded of its resources: kinds 0-4, indices 0-999;
// sprites (kind 4) carry their eight metrics.
struct ResourceUpload {
  uint8_t kind = 0;
  int32_t index = 0;
  std::string name;
  std::array<int32_t, 8> sprite{};
};

// The rates one connection is held to, each with its token bucket.
enum class Rate : uint8_t { frames, bytes, logins, registrations, p2p, p2p_outside, lasting_writes, moves, count };

class Transport {
 public:
  virtual ~Transport() = default;
  // Framed bytes for the connection; the transport copies them.
  virtual void send(ConnId conn, std::span<const uint8_t> bytes) = 0;
  // Close once everything given so far has been sent.
  virtual void close(ConnId conn) = 0;
  // Runs f on the relay's thread soon; safe from any thread (the storage and
  // hashing threads hand their answers back this way).
  virtual void post(std::function<void()> f) = 0;
  // The relay takes this connection's input again (it had said busy()).
  virtual void resume(ConnId) {}
};

using LogSink = std::function<void(const std::string&)>;

class Relay {
 public:
  Relay(const Settings& settings, Store* store, Transport& transport, LogSink log);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // The socket layer's events. now_ms is a monotonic clock.
  void opened(ConnId conn, const std::string& peer, int64_t now_ms);
  void received(ConnId conn, std::span<const uint8_t> bytes, int64_t now_ms);
  void closed(ConnId conn, int64_t now_ms);
  // Pings, time-outs, refusal logs and session lists; call a few times a
  // second.
  void tick(int64_t now_ms);
  // A connection is busy while complete frames of it wait (one read hands
  // over at most max_frames_per_read) or a job of it runs; its socket reads
  // nothing more until then. resume() works off the next share.
  bool busy(ConnId conn) const;
  bool waiting(ConnId conn) const;  // for a job, until Transport::resume
  void resume(ConnId conn, int64_t now_ms);

  World& world() { return world_; }
  size_t connection_count() const { return conns_.size(); }
  // Password hashes handed to the worker and not answered yet.
  size_t jobs_in_flight() const { return jobs_in_flight_; }

  // Operator calls (service/commands.cpp). A command to one player's client:
  // ids 20 (resource request), 21 (sound), 80-85 (rooms and sounds) with
  // their payload; false when the id is none of those, the payload does not
  // fit it, or the player is not logged in.
  bool operator_command(PlayerId to, uint8_t id, std::span<const uint8_t> payload);
  // The version a data update request for the key is answered with.
  void set_data_version(const std::string& key, int32_t version);
  std::vector<ResourceUpload> uploads_of(PlayerId id) const;
  // The features' state (service/features.h), opaque here.
  struct FeatureState;

 private:
  struct Conn;
  using Handler = void (Relay::*)(Conn&, uint8_t id, eng::Reader&);
  struct Route {
    Handler handler = nullptr;
    bool needs_login = false;
  };

  // Connections and the stream.
  Conn* conn(ConnId id);
  void parse(Conn& c);
  void dispatch(Conn& c, const wire::Frame& f);
  void violation(Conn& c, const std::string& why);
  void flush();
  void touch(Conn& c);
  void drop(Conn& c);
  void tick_conn(Conn& c);
  void shrink(Conn& c);

  // Limits and refusals.
  bool within(Conn& c, Rate r, double n = 1);
  void refuse(Conn& c, const char* what, const std::string& why);
  void roll_refusals(Conn& c);

  // Messages out.
  wire::FrameWriter& begin(Conn& c);
  void send(Conn& c, uint8_t id);
  void send_fatal(Conn& c, const std::string& text);
  void send_login_result(Conn& c, uint8_t status, uint8_t code);
  void send_presence(Conn& to, uint8_t kind, const Player& who);
  void send_variable(Conn& to, const Player& owner, const std::string& name, const TypedValue& v);
  void send_global(Conn& to, const std::string& name, const TypedValue& v);
  void send_position_full(Conn& to, const Player& who);
  void send_ini_value(Conn& to, const std::string& key, const TypedValue& v);
  void send_ini_delete(Conn& to, const std::string& key);
  void send_sync_range(Conn& to, const Player& p);
  void send_session_list(Conn& to, const Player& p);
  void send_session_changed(Conn& to, SessionId id);
  void send_ping(Conn& c);
  void kick(Player& target, const std::string& reason);

  // Players and sessions.
  Conn* conn_of(PlayerId id);
  Conn* conn_of(const Player& p) { return conn_of(p.id); }
  // Runs f for every member of p's session with a live connection; p itself
  // only when with_self is set. Defined in conn.h.
  template <class F>
  void each_member(const Player& p, bool with_self, F&& f);
  void introduce(Conn& to, const Player& who, uint8_t kind);
  void move(Player& p, Session& to, uint8_t kind_for_others);
  void depart(Player& p, uint8_t kind_for_others);
  void session_emptied(SessionId id);
  void logout(Conn& c, uint8_t kind_for_others);
  void lists_changed(SessionId a, SessionId b, PlayerId mover);
  void move_refused(Conn& c, const Player& p, const std::string& why);
  void push_lists();
  bool ensure_range(Player& p, const Session& to);

  // Handlers, one per message.
  void on_cache_entry(Conn& c, uint8_t id, eng::Reader& r);
  void on_login(Conn& c, uint8_t id, eng::Reader& r);
  // facts is null for a name login (no account behind it).
  void admit(Conn& c, const std::string& name, const Accounts::LoginFacts* facts);
  void password_checked(ConnId id, const std::string& name, uint8_t code, Accounts::LoginFacts facts);
  void registered(ConnId id, const std::string& name, RegisterCode code);
  void job_done(ConnId id);
  void on_logout(Conn& c, uint8_t id, eng::Reader& r);
  void on_has_account(Conn& c, uint8_t id, eng::Reader& r);
  void on_register(Conn& c, uint8_t id, eng::Reader& r);
  void on_own_variable(Conn& c, uint8_t id, eng::Reader& r);
  void on_global_variable(Conn& c, uint8_t id, eng::Reader& r);
  void on_own_position(Conn& c, uint8_t id, eng::Reader& r);
  void on_p2p(Conn& c, uint8_t id, eng::Reader& r);
  void on_game_ini_write(Conn& c, uint8_t id, eng::Reader& r);
  void on_game_ini_delete(Conn& c, uint8_t id, eng::Reader& r);
  void on_session_create(Conn& c, uint8_t id, eng::Reader& r);
  void on_session_join(Conn& c, uint8_t id, eng::Reader& r);
  void on_sync(Conn& c, uint8_t id, eng::Reader& r);
  void on_sync_destroy(Conn& c, uint8_t id, eng::Reader& r);
  void on_instance_variable(Conn& c, uint8_t id, eng::Reader& r);
  void on_instance_position(Conn& c, uint8_t id, eng::Reader& r);
  void on_instance_handover(Conn& c, uint8_t id, eng::Reader& r);
  // The leaver's instances in its session go to the member present longest.
  void hand_over_instances(const Player& leaver);
  // The ranges live instances carry, in one session or in all of them.
  std::set<int> ranges_in_use(const Session* only);
  void on_pong(Conn& c, uint8_t id, eng::Reader& r);
  void on_game_version(Conn& c, uint8_t id, eng::Reader& r);
  void on_admin(Conn& c, uint8_t id, eng::Reader& r);

  // The service features (service/features.h): their routes, handlers in
  // scores.cpp, social.cpp, commands.cpp and blocks.cpp, and the hooks the
  // relay calls at logins, moves, ticks and closes.
  static std::vector<std::pair<uint8_t, Route>> feature_routes();
  void on_highscore_submit(Conn& c, uint8_t id, eng::Reader& r);
  void on_achievement_reach(Conn& c, uint8_t id, eng::Reader& r);
  void on_statistic_set(Conn& c, uint8_t id, eng::Reader& r);
  void on_friend_request(Conn& c, uint8_t id, eng::Reader& r);
  void on_team_score(Conn& c, uint8_t id, eng::Reader& r);
  void on_chat(Conn& c, uint8_t id, eng::Reader& r);
  void on_versus_end(Conn& c, uint8_t id, eng::Reader& r);
  void on_upload(Conn& c, uint8_t id, eng::Reader& r);
  void on_data_update(Conn& c, uint8_t id, eng::Reader& r);
  void on_block(Conn& c, uint8_t id, eng::Reader& r);
  void features_login(Conn& c, Player& p, bool account);
  void features_logout(Conn& c, Player& p);
  void features_entered(Player& p, Session& s);
  void features_session_emptied(SessionId id);
  void features_tick();
  void features_closed(ConnId id);
  bool versus_running(SessionId id) const;
  void send_highscore_list(Conn& to, uint32_t list);
  void end_versus(SessionId id);
  void ban(const std::string& name, int32_t minutes);
  bool banned_now(const std::string& name);

  // The player ini (player_ini.cpp): its writes, its rules and what a login
  // gets of it.
  void on_player_ini_write(Conn& c, uint8_t id, eng::Reader& r);
  void on_player_ini_delete(Conn& c, uint8_t id, eng::Reader& r);
  bool player_ini_allowed(const Player& p, const std::string& key, const TypedValue* v, std::string& why);
  void player_ini_refused(Conn& c, const Player& p, const std::string& key, const std::string& why);
  void send_player_ini_value(Conn& to, const std::string& key, const TypedValue& v);
  void send_player_ini_delete(Conn& to, const std::string& key);
  void send_player_ini(Conn& c, Player& p, const Accounts::LoginFacts* facts);
  void send_limits(Conn& c, const Player& p);
  // The game ini's rules.
  static constexpr int invitation_id = 4;
  bool invitation_sound(const Player& p, int id, const std::vector<eng::Value>& values) const;
  void remember_invitation(const Player& from, const Player& to, const std::vector<eng::Value>& values);
  // A game session whose key "private" is 1 takes only the players invited
  // to it and its former members.
  bool private_to(const Session& s, const Player& p);
  bool session_key_allowed(const Player& p, SessionId sid, const std::string& section, const std::string& name,
                           const TypedValue* v, std::string& why);
  bool ini_write_allowed(const Player* p, const std::string& key, const TypedValue* v, std::string& why);
  void ini_refused(Conn& c, const std::string& key, const std::string& why);

  void log(const std::string& line) { if (log_) log_(line); }
  // Connection opened and closed lines: the first few of each second one
  // by one, the rest as a count at the tick.
  void log_connection(const std::string& line);
  std::string who(const Conn& c) const;

  const Settings& settings_;
  Store* store_;
  Transport& transport_;
  LogSink log_;
  World world_;
  Accounts accounts_;
  std::unordered_set<std::string> bans_;  // name keys
  std::unordered_map<ConnId, std::unique_ptr<Conn>> conns_;
  std::vector<ConnId> touched_;
  std::vector<ConnId> closing_;
  std::array<Route, 256> routes_{};
  std::unique_ptr<FeatureState> features_;
  eng::Buffer p2p_body_;  // the relayed P2P message's values, encoded once
  int64_t now_ms_ = 0;
  // Session lists: bumped by every change that a list shows; hub members
  // are owed each version, game session members only when flagged.
  uint64_t list_version_ = 0;
  uint64_t lists_pushed_ = 0;  // the version every hub member has had
  std::vector<ConnId> lists_owed_;
  size_t jobs_in_flight_ = 0;
  static constexpr size_t idle_pings_per_tick = 25;
  size_t idle_pings_this_tick_ = 0;
  // Drops that the tick logs as one line each time.
  size_t handshake_drops_ = 0, login_timeouts_ = 0;
  static constexpr size_t connection_lines_per_second = 20;
  int64_t connection_lines_since_ = 0;
  size_t connection_lines_ = 0, connection_lines_held_ = 0;
};

}  // namespace svc
