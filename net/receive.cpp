// The network step: the receive loop with its message table, then the
// sending phase and the deferred scripts.
//
//   XServer_step      parse, send changes, deferred scripts, smooth, flush
//   parse_received    cut the receive buffer into frames, keep the tail
//   message table     id -> handler and the condition it is taken under;
//                     each handler lives in the file of its concern
//   dispatch          one frame through the table
//   connection-level  accepted, ping, server error, fatal, cache entries
//
// A handler reads its frame through a bounded reader and changes nothing
// until the whole payload has read well, so a damaged frame costs only
// itself.
#include <array>

#include "net/client_parts.h"

namespace net {

namespace {

void dispatch(Parts& p, const wire::Frame& f);

void parse_received(Parts& p) {
  Connection& c = p.connection;
  wire::FrameReader frames(c.receive, Client::max_received_frame);
  wire::Frame f;
  wire::FrameStatus status;
  // A handler may start the client afresh (the replication plug-in runs the
  // game's code, which may call cvn_init): the buffer is then the new
  // state's and the frames left are gone with the old one. A kick's logout
  // flushes and may lose the connection; the frames behind it are still
  // handled, as are those that arrive before the service closes.
  const unsigned generation = p.generation;
  while ((status = frames.next(f)) == wire::FrameStatus::frame) {
    dispatch(p, f);
    if (generation != p.generation) return;
  }
  if (status == wire::FrameStatus::damaged) {
    // No frame boundary can be found after a length no writer produces;
    // and a frame above the limit is a damaged stream too, refused at its
    // prefix instead of being waited for.
    p.debug(std::string("Damaged frame from the server: ") + wire::error_text(frames.error()));
    c.receive.clear();
    connection_lost(p);
    return;
  }
  size_t left = c.receive.size() - frames.consumed();
  if (left > 0) p.debug("Bytes left: " + std::to_string(left));
  c.receive.erase(c.receive.begin(), c.receive.begin() + static_cast<std::ptrdiff_t>(frames.consumed()));
}

// -- Connection-level handlers -------------------------------------------------

void receive_cache_entry(Parts& p, const wire::Frame& f, eng::Reader&) { p.connection.dec.apply(f); }

void receive_replication(Parts& p, const wire::Frame& f, eng::Reader& r) {
  p.replication->receive(p.client, f.id, r);
}

void receive_accepted(Parts& p, const wire::Frame&, eng::Reader&) {
  p.connection.accepted = true;
  if (p.host.debug_mode()) p.debug("Connected!");
}

void receive_server_error(Parts& p, const wire::Frame&, eng::Reader& r) {
  if (auto text = wire::read_wire_string(r)) p.host.error_box("SERVER ERROR: " + *text);
}

void receive_nothing(Parts&, const wire::Frame&, eng::Reader&) {}

void receive_ping(Parts& p, const wire::Frame& f, eng::Reader& r) {
  uint8_t n = r.u8();
  if (!r.ok()) return;
  p.connection.ping = 3 * n + (f.id == wire::s2c_ping_high ? 768 : 0);
  p.connection.writer.begin();
  p.connection.writer.send(wire::c2s_pong);
}

void receive_fatal(Parts& p, const wire::Frame&, eng::Reader& r) {
  // A damaged one is only a damaged frame; the service closes anyway.
  if (auto text = wire::read_wire_string(r)) p.host.platform().fatal(*text);
}

// -- The message table ------------------------------------------------------------

using Handler = void (*)(Parts&, const wire::Frame&, eng::Reader&);
using Condition = bool (*)(const Parts&);

struct Route {
  Handler handle = nullptr;
  Condition when = nullptr;  // taken always when null
};

bool errors_show(const Parts& p) { return p.options.show_errors; }
// Until position smoothing and instance sync are plugged in, their
// messages are skipped by their length.
bool replication_plugged(const Parts& p) { return p.replication != nullptr; }

// The messages with handlers of their own: id, handler, and the condition
// under which the message is taken (none: always).
struct Entry {
  uint8_t id;
  Handler handle;
  Condition when = nullptr;
};

constexpr Entry message_handlers[] = {
    {wire::s2c_accepted, receive_accepted},
    {wire::s2c_login_result, receive_login_result},
    {wire::s2c_player_variable, receive_player_variable},
    {wire::s2c_player_presence, receive_player_presence},
    {wire::s2c_global_variable, receive_global_variable},
    {wire::s2c_server_error, receive_server_error, errors_show},
    {wire::s2c_ignored, receive_nothing},
    {wire::s2c_ignored_98, receive_nothing},
    {wire::s2c_udp_info, receive_nothing},
    {wire::s2c_ping, receive_ping},
    {wire::s2c_ping_high, receive_ping},
    {wire::s2c_p2p, receive_p2p},
    {wire::s2c_has_account, receive_has_account},
    {wire::s2c_guest, receive_guest},
    {wire::s2c_register_result, receive_register_result},
    {wire::s2c_auth_token, receive_auth_token},
    {wire::s2c_session_changed, receive_session_changed},
    {wire::s2c_session_list, receive_session_list},
    {wire::s2c_player_id, receive_identity},
    {wire::s2c_own_name, receive_identity},
    {wire::s2c_admin_rights, receive_identity},
    {wire::s2c_player_admin_rights, receive_identity},
    {wire::s2c_master_player, receive_identity},
    {wire::s2c_fatal, receive_fatal},
    {wire::s2c_kick, receive_kick},
    {wire::s2c_game_ini_value, receive_ini},
    {wire::s2c_player_ini_value, receive_ini},
    {wire::s2c_game_ini_delete, receive_ini},
    {wire::s2c_player_ini_delete, receive_ini},
    {wire::s2c_limits, receive_ini},
};

bool is_replication_message(uint8_t m) {
  return m == wire::s2c_player_position_full || m == wire::s2c_sync_extended || m == wire::s2c_sync_destroy ||
         (m >= wire::s2c_sync_range && m <= wire::s2c_sync_full_alt) ||
         (m >= wire::s2c_instance_variable && m <= wire::s2c_instance_owner) || wire::is_position_message(m);
}

// The table by id. The cache entries and the replication messages come
// last, so they win over anything above: the caches and the plug-in must
// see every message of theirs.
std::array<Route, 256> make_routes() {
  std::array<Route, 256> t{};
  for (const Entry& e : message_handlers) t[e.id] = Route{e.handle, e.when};
  for (const FeatureRoute& e : feature_routes()) t[e.id] = Route{e.handle, nullptr};
  for (int id = 0; id < 256; ++id) {
    const auto m = static_cast<uint8_t>(id);
    if (is_replication_message(m)) t[m] = Route{receive_replication, replication_plugged};
    if (wire::is_name_cache_entry(m) || m == wire::s2c_player_cache_entry) t[m] = Route{receive_cache_entry};
  }
  return t;
}

const std::array<Route, 256> routes = make_routes();

void dispatch(Parts& p, const wire::Frame& f) {
  const Route& route = routes[f.id];
  if (route.handle) {
    if (route.when && !route.when(p)) return;
    eng::Reader r = f.reader();
    route.handle(p, f, r);
    return;
  }
  // Messages of the service's other features are skipped by their length
  // until the client offers them.
  if (!wire::message_name(wire::Direction::to_client, f.id).empty()) return;
  if (p.options.show_errors)
    p.debug("Unknown mid: " + std::to_string(f.id) + "; Size: " + std::to_string(f.length));
}

}  // namespace

// -- The step ------------------------------------------------------------------------

void XServer_step(Parts& p, int room) {
  ++p.connection.step_timer;
  parse_received(p);
  if (p.login.loggedin) {
    send_changed_variables(p);
    if (p.replication) p.replication->send(p.client, room);
  }
  if (p.connection.connected) run_deferred_scripts(p);
  if (p.replication) p.replication->smooth(p.client);
  p.client.XServer_flush();
}

}  // namespace net
