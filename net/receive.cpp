// The network step: the receive loop with its message table, the sending
// phase and the deferred scripts.
//
//   XServer_step      parse, send changes, deferred scripts, smooth, flush
//   parse_received    cut the receive buffer into frames, keep the tail
//   dispatch          the message table
//   handlers          presence, variables, globals, identity, login,
//                     sessions, P2P, kick
//   sending phase     changed globals, then changed own variables
//
// A handler reads its frame through a bounded reader and changes nothing
// until the whole payload has read well, so a damaged frame costs only
// itself.
#include "net/net.h"

namespace net {

void Client::XServer_step(int room) {
  ++step_timer_;
  parse_received();
  if (loggedin_) {
    send_changed_variables();
    if (replication_) replication_->send(*this, room);
  }
  if (socket_connected_) run_deferred_scripts();
  if (replication_) replication_->smooth(*this);
  XServer_flush();
}

void Client::parse_received() {
  wire::FrameReader frames(receive_, kMaxReceivedFrame);
  wire::Frame f;
  wire::FrameStatus status;
  // A handler may start the client afresh (the replication plug-in runs the
  // game's code, which may call cvn_init): the buffer is then the new
  // state's and the frames left are gone with the old one. A kick's logout
  // flushes and may lose the connection; the frames behind it are still
  // handled, as are those that arrive before the service closes.
  const unsigned generation = state_generation_;
  while ((status = frames.next(f)) == wire::FrameStatus::frame) {
    dispatch(f);
    if (generation != state_generation_) return;
  }
  if (status == wire::FrameStatus::damaged) {
    // No frame boundary can be found after a length no writer produces;
    // and a frame above the limit is a damaged stream too, refused at its
    // prefix instead of being waited for.
    debug(std::string("Damaged frame from the server: ") + wire::error_text(frames.error()));
    receive_.clear();
    connection_lost();
    return;
  }
  size_t left = receive_.size() - frames.consumed();
  if (left > 0) debug("Bytes left: " + std::to_string(left));
  receive_.erase(receive_.begin(), receive_.begin() + static_cast<std::ptrdiff_t>(frames.consumed()));
}

namespace {

// The messages of position smoothing and instance sync.
bool is_replication_message(uint8_t id) {
  return id == wire::s2c_player_position_full || id == wire::s2c_sync_extended || id == wire::s2c_sync_destroy ||
         (id >= wire::s2c_sync_range && id <= wire::s2c_sync_full_alt) ||
         (id >= wire::s2c_instance_variable && id <= wire::s2c_instance_owner) || wire::is_position_message(id);
}

}  // namespace

void Client::dispatch(const wire::Frame& f) {
  eng::Reader r = f.reader();
  const uint8_t id = f.id;
  if (wire::is_name_cache_entry(id) || id == wire::s2c_player_cache_entry) {
    dec_.apply(f);
    return;
  }
  if (is_replication_message(id)) {
    if (replication_) replication_->receive(*this, id, r);
    return;
  }
  switch (id) {
    case wire::s2c_accepted:
      connection_accepted_ = true;
      if (host_.debug_mode()) debug("Connected!");
      return;
    case wire::s2c_login_result: return receive_login_result(r);
    case wire::s2c_player_variable: return receive_player_variable(r);
    case wire::s2c_player_presence: return receive_player_presence(r);
    case wire::s2c_global_variable: return receive_global_variable(r);
    case wire::s2c_server_error:
      if (show_errors_) {
        auto text = wire::read_wire_string(r);
        if (text) host_.error_box("SERVER ERROR: " + *text);
      }
      return;
    case wire::s2c_ignored:
    case wire::s2c_ignored_98:
    case wire::s2c_udp_info:
      return;
    case wire::s2c_ping:
    case wire::s2c_ping_high: {
      uint8_t n = r.u8();
      if (!r.ok()) return;
      socket_ping_ = 3 * n + (id == wire::s2c_ping_high ? 768 : 0);
      XServer_preparesend();
      XServer_send(wire::c2s_pong);
      return;
    }
    case wire::s2c_p2p: return receive_p2p(r);
    case wire::s2c_has_account: {
      auto name = wire::read_wire_string(r);
      int32_t answer = r.s32();
      if (name && r.ok()) login_.accounts[*name] = answer;
      return;
    }
    case wire::s2c_guest:
      login_.guest = true;
      return;
    case wire::s2c_register_result: {
      uint8_t code = r.u8();
      if (!r.ok()) return;
      login_.register_status = code;
      if (host_.debug_mode()) debug("Register status: " + std::to_string(code));
      queue_action(Action{action_register_result, 0, {}, {}});
      return;
    }
    case wire::s2c_auth_token: {
      auto token = wire::read_wire_string(r);
      if (token) queue_action(Action{action_auth_token, 0, {eng::Value(*token)}, {""}});
      return;
    }
    case wire::s2c_session_changed: {
      uint16_t sid = r.u16();
      if (!r.ok()) return;
      session_id_ = sid;
      queue_action(Action{action_session_changed, sid, {}, {}});
      return;
    }
    case wire::s2c_session_list: return receive_session_list(r);
    case wire::s2c_player_id:
    case wire::s2c_own_name:
    case wire::s2c_admin_rights:
    case wire::s2c_player_admin_rights:
    case wire::s2c_master_player:
      return receive_identity(id, r);
    case wire::s2c_fatal: {
      // A damaged one is only a damaged frame; the service closes anyway.
      auto text = wire::read_wire_string(r);
      if (text) host_.platform().fatal(*text);
      return;
    }
    case wire::s2c_kick: return receive_kick(r);
    case wire::s2c_game_ini_value:
    case wire::s2c_player_ini_value:
    case wire::s2c_game_ini_delete:
    case wire::s2c_player_ini_delete:
    case wire::s2c_limits:
      return receive_ini(id, r);
    default:
      break;
  }
  // Messages of the service's other features are skipped by their length
  // until the client offers them.
  if (!wire::message_name(wire::Direction::to_client, id).empty()) return;
  if (show_errors_) debug("Unknown mid: " + std::to_string(id) + "; Size: " + std::to_string(f.length));
}

// -- Players ---------------------------------------------------------------------

void Client::receive_player_presence(eng::Reader& r) {
  uint8_t kind = r.u8();
  auto id = dec_.players.read(r);
  if (!r.ok() || !id) return;
  const bool known = players_.count(*id) > 0;
  if (kind == 0 || kind == 2) {
    if (known) {
      if (host_.debug_mode())
        host_.error_box("The server is sending corrupt data: The player that was supposed to login, is already logged in.");
      return;
    }
    auto name = wire::read_wire_string(r);
    if (!name) return;
    Player p;
    p.id = *id;
    p.name = *name;
    p.vars = {{"name", *name}, {"x", 0.0}, {"y", 0.0}, {"speed", 0.0}, {"direction", 0.0}};
    players_.emplace(*id, std::move(p));
    player_order_.push_back(*id);
    queue_action(Action{kind == 0 ? action_player_login : action_player_enter, *id, {eng::Value(*name)}, {""}});
  } else if (kind == 1 || kind == 3) {
    if (known) {
      players_.erase(*id);
      std::erase(player_order_, *id);
    } else if (host_.debug_mode()) {
      host_.error_box("Player possibly logged out without calling cvn_logout, and is now stuck in the server.");
    }
    queue_action(Action{kind == 1 ? action_player_logout : action_player_leave, *id, {}, {}});
  }
}

void Client::receive_player_variable(eng::Reader& r) {
  auto id = dec_.players.read(r);
  if (!id) return;
  auto p = players_.find(*id);
  if (p == players_.end()) {
    if (host_.debug_mode())
      host_.error_box("Server is sending corrupt player info (variables): Player does not exist (id = " +
                      std::to_string(*id) + ")");
    return;
  }
  auto rec = wire::read_variable(r, dec_.slot(wire::Slot::own_variable));
  if (!rec || !r.ok()) return;
  if (rec->name == "image_index") p->second.image_index_marker = true;
  if (host_.debug_mode()) debug(p->second.vars["name"].str() + " -> *" + rec->name + " = " + rec->value.str());
  p->second.vars.insert_or_assign(std::move(rec->name), std::move(rec->value));
}

void Client::receive_global_variable(eng::Reader& r) {
  auto rec = wire::read_variable(r, dec_.slot(wire::Slot::global_variable));
  if (!rec || !r.ok()) return;
  if (host_.debug_mode()) debug("Global var " + rec->name + ", " + std::to_string(rec->type));
  // A received global is not ours to send back: not marked changed.
  globals_.values.insert_or_assign(std::move(rec->name), std::move(rec->value));
}

void Client::receive_identity(uint8_t id, eng::Reader& r) {
  switch (id) {
    case wire::s2c_player_id:
      if (auto v = wire::read_player_id(r)) player_id_ = *v;
      return;
    case wire::s2c_own_name:
      if (auto v = wire::read_wire_string(r)) name_ = *v;
      return;
    case wire::s2c_admin_rights: {
      uint8_t v = r.u8();
      if (r.ok()) self_admininfo_ = v;
      return;
    }
    case wire::s2c_player_admin_rights: {
      auto pid = dec_.players.read(r);
      uint8_t v = r.u8();
      if (!pid || !r.ok()) return;
      auto p = players_.find(*pid);
      if (p != players_.end()) p->second.admininfo = v;
      else if (host_.debug_mode()) host_.error_box("Server is sending corrupt admin info");
      return;
    }
    case wire::s2c_master_player:
      if (auto v = dec_.players.read(r)) master_player_ = *v;
      return;
  }
}

// -- Login, sessions, P2P, kick --------------------------------------------------------

void Client::receive_login_result(eng::Reader& r) {
  uint8_t status = r.u8();
  if (!r.ok()) return;
  if (status == 0) {
    uint8_t code = r.u8();
    if (!r.ok()) return;
    login_.error = code;
  } else if (status == 1) {
    loggedin_ = true;
    login_.error = 0;
  } else if (status == 2) {
    // The save code runs to a zero byte, or to the end of the frame.
    std::string code;
    while (!r.at_end()) {
      uint8_t c = r.u8();
      if (c == 0) break;
      code.push_back(static_cast<char>(c));
    }
    login_.save_code = code;
  }
  queue_action(Action{action_login_result, 0, {}, {}});
}

void Client::receive_session_list(eng::Reader& r) {
  uint8_t count = r.u8();
  std::vector<Session> list;
  list.reserve(count);
  for (int i = 0; i < count && r.ok(); ++i) {
    Session s;
    s.id = r.u32();
    s.type = r.u8();
    s.players = r.u8();
    auto tag = wire::read_wire_string(r);
    if (!tag) return;
    s.tag = *tag;
    list.push_back(std::move(s));
  }
  if (!r.ok()) return;  // a damaged list leaves the last good one standing
  session_list_ = std::move(list);
}

void Client::receive_p2p(eng::Reader& r) {
  auto m = wire::read_p2p(r, dec_.players);
  if (!m) return;
  if (host_.debug_mode()) {
    debug("P2p from " + std::to_string(m->peer) + ", " + std::to_string(m->values.size()) + "arguments");
    for (size_t i = 0; i < m->values.size(); ++i)
      debug("Type " + std::to_string(m->types[i]) + " => " + m->values[i].str());
  }
  Action a{action_p2p, m->peer, {}, {}};
  a.args.reserve(m->values.size() + 2);
  a.args.emplace_back(static_cast<double>(m->id));
  a.args.emplace_back(static_cast<double>(m->values.size()));
  for (auto& v : m->values) a.args.push_back(std::move(v));
  a.names.assign(a.args.size(), "");
  queue_action(std::move(a));
}

// The kick logs out at once, inside the parse; the frames behind it are
// still handled, and the sending phase of this step does not run.
void Client::receive_kick(eng::Reader& r) {
  uint8_t status = r.u8();
  auto text = wire::read_wire_string(r);
  if (!text) return;
  statuscode_ = status;
  queue_action(Action{action_kicked, 0, {eng::Value(*text)}, {""}});
  cvn_logout();
}

// -- Sending phase and deferred scripts ---------------------------------------------------

void Client::send_changed_variables() {
  struct Phase {
    VariableStore& store;
    wire::Slot slot;
    uint8_t message;
  };
  const Phase phases[] = {{globals_, wire::Slot::global_variable, wire::c2s_global_variable},
                          {own_, wire::Slot::own_variable, wire::c2s_own_variable}};
  for (const Phase& ph : phases) {
    for (const std::string& name : ph.store.changed) {
      auto v = ph.store.values.find(name);
      if (v == ph.store.values.end()) continue;
      if (ph.message == wire::c2s_own_variable && host_.debug_mode())
        debug("Sending variable " + name + " = " + v->second.str());
      auto p = ph.store.precision.find(name);
      writer_.begin();
      wire::write_variable(writer_, enc_.slot(ph.slot), name, v->second,
                           p == ph.store.precision.end() ? wire::default_precision : p->second);
      writer_.send(ph.message);
    }
    ph.store.changed.clear();
  }
}

void Client::run_deferred_scripts() {
  for (size_t n = deferred_.size(); n > 0 && !deferred_.empty(); --n) {
    int entry = deferred_.front();
    deferred_.pop_front();
    if (entry == kDeferredLogin) {
      login_.deferred_queued = false;
      XServer_login_execute(/*deferred=*/true);
    }
  }
}

}  // namespace net
