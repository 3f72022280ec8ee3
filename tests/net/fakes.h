// Test doubles for the network client: an engine with a handful of object
// kinds, a transport that records what the client sends, and a scripted
// service that speaks bytes built with the wire library.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/net.h"
#include "net/wire/wire.h"

namespace nettest {

// The window toolkit's entry points as the client calls them, recorded.
struct ToolkitRecorder : net::Toolkit {
  int inits = 0, steps = 0;
  double region[4] = {0, 0, -1, -1};
  std::vector<std::string> shown;  // every notice, in the order it came
  std::vector<int> login_results, register_results;

  void wle_init() override { ++inits; }
  void cvn_show_set_position(double x1, double y1, double x2, double y2) override {
    region[0] = x1, region[1] = y1, region[2] = x2, region[3] = y2;
  }
  void XWindow_totalstep() override { ++steps; }
  void cvn_show_message(const std::string& text) override { shown.push_back(text); }
  void XHandler_login_callback(int code) override { login_results.push_back(code); }
  void XHandler_register_callback(int code) override { register_results.push_back(code); }
};

constexpr int controller_kind = 1, player_kind = 2, other_player_kind = 3;

class FakeHost : public net::Host {
 public:
  eng::Platform plat{eng::Platform::Mode::test};
  int room = 7;
  double speed = 60;
  bool debug = false;
  std::set<int> kinds{controller_kind, player_kind, other_player_kind};
  std::set<int> persistent{controller_kind};
  struct Inst {
    int kind;
    std::map<std::string, eng::Value> fields;
  };
  std::map<int, Inst> instances;
  int next_instance = 100001;
  std::vector<std::string> errors;  // the non-fatal error dialogs

  eng::Platform& platform() override { return plat; }
  bool debug_mode() override { return debug; }
  double room_speed() override { return speed; }
  int current_room() override { return room; }
  bool object_exists(int kind) override { return kinds.count(kind) > 0; }
  bool object_persistent(int kind) override { return persistent.count(kind) > 0; }
  void make_persistent(int kind) override { persistent.insert(kind); }
  std::vector<int> instances_of(int kind) override {
    std::vector<int> out;
    for (auto& [id, i] : instances)
      if (i.kind == kind) out.push_back(id);
    return out;
  }
  int create_instance(int kind, double x, double y) override {
    int id = next_instance++;
    instances[id] = Inst{kind, {{"x", x}, {"y", y}}};
    return id;
  }
  void destroy_instance(int id) override { instances.erase(id); }
  bool instance_exists(int id) override { return instances.count(id) > 0; }
  eng::Value get(int id, const std::string& f) override {
    auto i = instances.find(id);
    if (i == instances.end()) return 0;
    auto v = i->second.fields.find(f);
    return v == i->second.fields.end() ? eng::Value(0) : v->second;
  }
  void set(int id, const std::string& f, const eng::Value& v) override {
    auto i = instances.find(id);
    if (i != instances.end()) i->second.fields[f] = v;
  }
  void error_box(const std::string& text) override { errors.push_back(text); }
  // User events run, as (instance, event); the hook runs inside each.
  std::vector<std::pair<int, int>> user_events;
  std::function<void(int instance)> on_user_event;
  void run_user_event(int instance, int n) override {
    user_events.emplace_back(instance, n);
    if (on_user_event) on_user_event(instance);
  }
};

class FakeTransport : public net::Transport {
 public:
  enum class Mode { take, partial, block, fail };
  std::map<std::string, std::string> names{{"service.test", "10.0.0.9"}};
  std::set<int> open_ports{25500};
  std::vector<std::string> asked;  // names resolved, in order
  std::vector<int> ports_tried;
  std::vector<uint8_t> sent;
  std::vector<int> closed;
  Mode mode = Mode::take;
  size_t partial = 3;  // bytes taken per send in Partial mode
  int sends = 0;
  int next_socket = 1;

  std::string resolve(const std::string& host) override {
    asked.push_back(host);
    auto it = names.find(host);
    return it == names.end() ? "" : it->second;
  }
  int create() override { return next_socket++; }
  // Ports whose connect waits for a Connect event the test delivers.
  std::set<int> waiting_ports;
  ConnectStart connect(int, const std::string&, int port, int) override {
    ports_tried.push_back(port);
    if (waiting_ports.count(port)) return ConnectStart::waiting;
    return open_ports.count(port) > 0 ? ConnectStart::done : ConnectStart::failed;
  }
  eng::Sockets::SendResult send(int, std::span<const uint8_t> b) override {
    ++sends;
    using S = eng::Sockets::SendResult::Status;
    switch (mode) {
      case Mode::fail: return {S::failed, 0};
      case Mode::block: return {S::would_block, 0};
      case Mode::partial: {
        size_t n = std::min(partial, b.size());
        sent.insert(sent.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
        mode = Mode::block;  // the next send of this flush would block
        return {S::sent, n};
      }
      case Mode::take: break;
    }
    sent.insert(sent.end(), b.begin(), b.end());
    return {S::sent, b.size()};
  }
  void close(int s) override { closed.push_back(s); }
};

// A message the client sent, with its payload.
struct Sent {
  uint8_t id;
  std::vector<uint8_t> payload;
};

// The service's side of one connection, scripted by a test.
class ScriptedPeer {
 public:
  wire::FrameWriter w;
  wire::EncoderCaches enc;  // what the peer announced to the client
  wire::DecoderCaches dec;  // what the client announced to the peer
  bool got_request = false;

  std::vector<uint8_t> take() {
    auto p = w.pending();
    std::vector<uint8_t> out(p.begin(), p.end());
    w.clear_pending();
    return out;
  }
  eng::Buffer& begin() { return w.begin(); }
  void send(uint8_t id) { w.send(id); }
  void player_index(int64_t id) { enc.players.write(w, id); }

  void accepted() { begin(); send(wire::s2c_accepted); }
  void player_id(int64_t id) { wire::write_player_id(begin(), id); send(wire::s2c_player_id); }
  void login_result(uint8_t status, uint8_t code = 0) {
    auto& b = begin();
    b.write_u8(status);
    if (status == 0) b.write_u8(code);
    send(wire::s2c_login_result);
  }
  void presence(uint8_t kind, int64_t id, const std::string& name = "") {
    begin().write_u8(kind);
    player_index(id);
    if (kind == 0 || kind == 2) wire::write_wire_string(w.build(), name);
    send(wire::s2c_player_presence);
  }
  void variable(int64_t id, const std::string& name, const eng::Value& v) {
    begin();
    player_index(id);
    wire::write_variable(w, enc.slot(wire::Slot::own_variable), name, v, wire::default_precision);
    send(wire::s2c_player_variable);
  }
  void global(const std::string& name, const eng::Value& v) {
    begin();
    wire::write_variable(w, enc.slot(wire::Slot::global_variable), name, v, wire::default_precision);
    send(wire::s2c_global_variable);
  }
  void ini_value(bool game, const std::string& key, const eng::Value& v) {
    begin();
    wire::write_variable(w, enc.slot(game ? wire::Slot::game_ini : wire::Slot::player_ini), key, v,
                         wire::default_precision);
    send(game ? wire::s2c_game_ini_value : wire::s2c_player_ini_value);
  }
  void p2p(int64_t sender, int id, const std::vector<eng::Value>& values) {
    wire::send_p2p(w, enc.players, sender, id, values, wire::s2c_p2p);
  }
  struct Listed {
    uint32_t id;
    uint8_t type, players;
    std::string tag;
  };
  void session_list(const std::vector<Listed>& list) {
    auto& b = begin();
    b.write_u8(static_cast<uint8_t>(list.size()));
    for (const auto& s : list) {
      b.write_u32(s.id);
      b.write_u8(s.type);
      b.write_u8(s.players);
      wire::write_wire_string(b, s.tag);
    }
    send(wire::s2c_session_list);
  }
  void session_changed(uint16_t id) { begin().write_u16(id); send(wire::s2c_session_changed); }
  void ping(bool high, uint8_t n) { begin().write_u8(n); send(high ? wire::s2c_ping_high : wire::s2c_ping); }
  void kick(uint8_t status, const std::string& text) {
    begin().write_u8(status);
    wire::write_wire_string(w.build(), text);
    send(wire::s2c_kick);
  }
  void fatal(const std::string& text) { wire::write_wire_string(begin(), text); send(wire::s2c_fatal); }
  void own_name(const std::string& n) { wire::write_wire_string(begin(), n); send(wire::s2c_own_name); }

  // Cuts what the client sent into messages, reading the connection request
  // first and taking the client's cache announcements into `dec`.
  std::vector<Sent> read(std::vector<uint8_t>& bytes, bool keep_announcements = false) {
    std::vector<Sent> out;
    wire::FrameReader fr(bytes);
    wire::Frame f;
    if (!got_request && fr.next_special(f) == wire::FrameStatus::frame) {
      got_request = true;
      out.push_back({f.id, {f.payload.begin(), f.payload.end()}});
    }
    while (fr.next(f) == wire::FrameStatus::frame) {
      bool announcement = wire::is_name_cache_entry(f.id) || f.id == wire::c2s_player_cache_entry;
      if (announcement) dec.apply(f);
      if (!announcement || keep_announcements) out.push_back({f.id, {f.payload.begin(), f.payload.end()}});
    }
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(fr.consumed()));
    return out;
  }
};

// Hands bytes to the client as the socket layer would, in chunks of `chunk`
// bytes (0: all at once), running a step after each chunk when asked.
inline void deliver(net::Client& c, const std::vector<uint8_t>& bytes, size_t chunk = 0, bool step_each = false) {
  if (chunk == 0) chunk = bytes.size();
  for (size_t i = 0; i < bytes.size(); i += chunk) {
    size_t n = std::min(chunk, bytes.size() - i);
    eng::SocketEvent ev{c.socket_id(), eng::SocketEvent::Kind::data,
                        std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(i + n))};
    c.cvn_network(ev);
    if (step_each) c.cvn_step();
  }
}

// One client bound to fakes and to the toolkit the test gives, set up as
// the game does it.
struct ClientRig {
  explicit ClientRig(net::Toolkit& kit) : client{host, transport, kit, settings} {}
  FakeHost host;
  FakeTransport transport;
  net::Settings settings = [] {
    net::Settings s;
    s.host = "service.test";
    return s;
  }();
  net::Client client;
  ScriptedPeer peer;
  std::vector<std::string> log;  // what reached the game, in order

  void set_up(bool hide_errors = true) {
    client.cvn_init(controller_kind);
    client.cvn_settings(1, 131, player_kind, other_player_kind);
    client.cvn_script_set_p2p([this](int id, net::PlayerId from, const std::vector<eng::Value>& v) {
      std::string s = "p2p " + std::to_string(id) + " from " + std::to_string(from) + ":";
      for (const auto& x : v) {
        // Texts quoted, so 1 and "1" stay apart in the log.
        s += ' ';
        if (x.is_text()) s.append(1, '\'').append(x.text()).append(1, '\'');
        else s += x.str();
      }
      log.push_back(s);
    });
    client.cvn_script_set_session_change([this](int64_t id) {
      log.push_back("session " + std::to_string(id) + " type " + std::to_string(client.cvn_session_type(id)) +
                    " players " + std::to_string(client.cvn_session_player_count(id)));
    });
    client.cvn_script_set_login([this](const eng::Value& inst) {
      log.push_back("login " + host.get(static_cast<int>(inst.num()), "name").str());
    });
    client.cvn_script_set_logout([this](int inst) { log.push_back("logout " + host.get(inst, "name").str()); });
    client.cvn_script_set_kick([this](const std::string& t) { log.push_back("kick " + t); });
    client.cvn_script_set_connection_lost([this](const std::string& t) { log.push_back("lost " + t); });
    client.cvn_optimize_variables(1, 0);
    if (hide_errors) client.cvn_debug_hide_errors();
  }
  // Sends the peer's scripted bytes and runs one step.
  void serve(size_t chunk = 0, bool step_each = false) {
    deliver(client, peer.take(), chunk, step_each);
    if (!step_each) client.cvn_step();
  }
  std::vector<Sent> sent(bool keep_announcements = false) { return peer.read(transport.sent, keep_announcements); }
  // The connection request leaves and the service accepts it; what the
  // client sent so far is read.
  void connect() {
    client.cvn_step();
    sent();
    peer.accepted();
    serve();
    sent();
  }
  // The service closes the connection; a fresh one (a service that knows
  // nothing of the old) is connected and logged in by name.
  void log_in_again(const std::string& name, int64_t id) {
    client.cvn_network(eng::SocketEvent{client.socket_id(), eng::SocketEvent::Kind::disconnect, {}});
    client.cvn_step();
    sent();
    transport.sent.clear();
    peer = ScriptedPeer{};
    log_in(name, id);
  }
  // Connects, accepts and logs in by name.
  void log_in(const std::string& name, int64_t id) {
    connect();
    client.cvn_login_set_username(name);
    client.cvn_login_execute([this](int code) { log.push_back("login result " + std::to_string(code)); });
    client.cvn_step();
    sent();
    peer.player_id(id);
    peer.login_result(1);
    serve();
  }
};

// The client's own tests: its toolkit records the calls.
struct RecordingToolkit {
  ToolkitRecorder toolkit;
};
struct Rig : RecordingToolkit, ClientRig {
  Rig() : ClientRig(toolkit) {}
};

}  // namespace nettest
