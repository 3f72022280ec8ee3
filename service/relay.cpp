// The protocol engine: the message table, the stream and the writers.
//
//   routes     the message table: which handler, whether login is needed
//   stream     opened / received / closed / tick, parsing and flushing
//   writers    every message the service sends
//   handlers   caches, login and logout, accounts, pings, admin commands
//
// The other handlers live with what they handle: sessions.cpp (moves and
// presence), relays.cpp (variables, positions, P2P, instances), game_ini.cpp.
#include "service/relay.h"

#include <algorithm>
#include <set>

#include "engine/base/text.h"
#include "net/wire/wire.h"
#include "service/conn.h"
#include "service/features.h"
#include "service/store.h"

namespace svc {

// Routes ---------------------------------------------------------------------

Relay::Relay(const Settings& settings, Store* store, Transport& transport, LogSink log)
    : settings_(settings), store_(store), transport_(transport), log_(std::move(log)),
      world_(settings, store),
      accounts_(settings, store, [this](std::function<void()> f) { transport_.post(std::move(f)); }) {
  if (store_) {
    // The writer thread's lines join the log on the loop's thread.
    store_->set_log([this](const std::string& line) { transport_.post([this, line] { this->log(line); }); });
    for (auto& b : store_->bans()) bans_.insert(std::move(b));
  }
  auto route = [&](uint8_t id, Handler h, bool login) { routes_[id] = Route{h, login}; };
  route(wire::c2s_login, &Relay::on_login, false);
  route(wire::c2s_own_variable, &Relay::on_own_variable, true);
  route(wire::c2s_global_variable, &Relay::on_global_variable, true);
  route(wire::c2s_sync_extended, &Relay::on_sync, true);
  route(wire::c2s_sync_destroy, &Relay::on_sync_destroy, true);
  route(wire::c2s_game_ini_write, &Relay::on_game_ini_write, false);
  route(wire::c2s_game_ini_delete, &Relay::on_game_ini_delete, false);
  route(wire::c2s_player_ini_write, &Relay::on_player_ini_write, true);
  route(wire::c2s_player_ini_delete, &Relay::on_player_ini_delete, true);
  route(wire::c2s_p2p, &Relay::on_p2p, true);
  route(wire::c2s_has_account, &Relay::on_has_account, false);
  route(wire::c2s_sync_once, &Relay::on_sync, true);
  route(wire::c2s_sync_once_alt, &Relay::on_sync, true);
  route(wire::c2s_sync_extended_alt, &Relay::on_sync, true);
  route(wire::c2s_sync_full, &Relay::on_sync, true);
  route(wire::c2s_sync_full_alt, &Relay::on_sync, true);
  route(wire::c2s_admin_kick, &Relay::on_admin, true);
  route(wire::c2s_admin_ban, &Relay::on_admin, true);
  route(wire::c2s_admin_unban, &Relay::on_admin, true);
  route(wire::c2s_register, &Relay::on_register, false);
  route(wire::c2s_instance_variable, &Relay::on_instance_variable, true);
  route(wire::c2s_instance_position, &Relay::on_instance_position, true);
  route(wire::c2s_instance_handover, &Relay::on_instance_handover, true);
  route(wire::c2s_game_version, &Relay::on_game_version, false);
  route(wire::c2s_session_create, &Relay::on_session_create, true);
  route(wire::c2s_session_join, &Relay::on_session_join, true);
  route(wire::c2s_pong, &Relay::on_pong, false);
  for (int s = 0; s < wire::record_slot_count; ++s)
    route(static_cast<uint8_t>(wire::c2s_name_cache_entry + s), &Relay::on_cache_entry, false);
  route(wire::c2s_player_cache_entry, &Relay::on_cache_entry, false);
  for (int f = 0; f < wire::position_form_count; ++f)
    route(static_cast<uint8_t>(wire::c2s_own_position + f), &Relay::on_own_position, true);
  route(wire::c2s_logout, &Relay::on_logout, false);
  for (const auto& [id, r] : feature_routes()) routes_[id] = r;
  features_ = std::make_unique<FeatureState>(settings_, store_);

  // The newest version is the configuration's alone: whatever is stored
  // (a value raised by a client of an older service, say) gives way to it,
  // or every client below the stored value would be turned away for good.
  const auto* v = world_.ini().find(version_key());
  if (!v || !v->value.value.is_number() || v->value.value.num() != settings_.newest_version)
    world_.ini().put(version_key(), TypedValue{settings_.newest_version, -1});
}

Relay::~Relay() {
  if (store_) store_->set_log({});
}

// Stream ---------------------------------------------------------------------

Relay::Conn* Relay::conn(ConnId id) {
  auto it = conns_.find(id);
  return it == conns_.end() ? nullptr : it->second.get();
}

Relay::Conn* Relay::conn_of(PlayerId id) {
  Player* p = world_.player(id);
  return p ? conn(p->conn) : nullptr;
}

std::string Relay::who(const Conn& c) const {
  std::string s = "conn " + std::to_string(c.id);
  if (c.player) {
    auto it = world_.players().find(c.player);
    if (it != world_.players().end()) s += " (" + it->second.name + ")";
  }
  return s;
}

void Relay::opened(ConnId id, const std::string& peer, int64_t now_ms) {
  now_ms_ = now_ms;
  auto c = std::make_unique<Conn>();
  c->id = id;
  c->peer = peer;
  c->opened_ms = now_ms;
  c->heard_ms = now_ms;
  c->logged_out_ms = now_ms;
  conns_[id] = std::move(c);
  log_connection("connection " + std::to_string(id) + " from " + peer);
}

void Relay::received(ConnId id, std::span<const uint8_t> bytes, int64_t now_ms) {
  now_ms_ = now_ms;
  Conn* c = conn(id);
  if (!c || c->closing) return;
  c->heard_ms = now_ms;
  c->in.insert(c->in.end(), bytes.begin(), bytes.end());
  if (!c->waiting) parse(*c);
  flush();
}

void Relay::log_connection(const std::string& line) {
  if (connection_lines_++ < connection_lines_per_second) log(line);
  else ++connection_lines_held_;
}

bool Relay::busy(ConnId id) const {
  auto it = conns_.find(id);
  return it != conns_.end() && !it->second->closing && (it->second->backlog || it->second->waiting);
}

bool Relay::waiting(ConnId id) const {
  auto it = conns_.find(id);
  return it != conns_.end() && it->second->waiting;
}

void Relay::resume(ConnId id, int64_t now_ms) {
  now_ms_ = now_ms;
  Conn* c = conn(id);
  if (!c || c->closing || c->waiting) return;
  parse(*c);
  flush();
}

void Relay::closed(ConnId id, int64_t now_ms) {
  now_ms_ = now_ms;
  Conn* c = conn(id);
  if (!c) return;
  if (c->player) logout(*c, presence_logout);
  features_closed(id);
  log_connection("connection " + std::to_string(id) + " closed");
  conns_.erase(id);
  flush();
}

void Relay::tick(int64_t now_ms) {
  now_ms_ = now_ms;
  idle_pings_this_tick_ = 0;
  for (auto& [id, c] : conns_)
    if (!c->closing) tick_conn(*c);
  // Thousands of connections can go at once; one line a second says so.
  auto report = [&](size_t& n, const char* what) {
    if (n) log("dropped " + std::to_string(n) + (n == 1 ? " connection: " : " connections: ") + what);
    n = 0;
  };
  if (now_ms_ - connection_lines_since_ >= 1000) {
    report(handshake_drops_, "no connection request in time");
    report(login_timeouts_, "not logged in in time");
    if (connection_lines_held_)
      log(std::to_string(connection_lines_held_) + " more connections opened or closed in the last second");
    connection_lines_since_ = now_ms_;
    connection_lines_ = connection_lines_held_ = 0;
  }
  features_tick();
  push_lists();
  flush();
}

void Relay::tick_conn(Conn& c) {
  if (c.refusals.window_ms >= 0 && now_ms_ - c.refusals.window_ms >= 1000) roll_refusals(c);
  if (c.closing) return;
  if (!c.accepted) {
    if (now_ms_ - c.opened_ms > settings_.handshake_timeout_ms) {
      ++handshake_drops_;
      drop(c);
    }
    return;
  }
  // Pings keep a silent connection alive, but not one that never logs in.
  if (!c.player && !c.waiting && now_ms_ - c.logged_out_ms > settings_.login_timeout_ms) {
    ++login_timeouts_;
    drop(c);
    return;
  }
  // The silence time-out is for players, whose leaving the others must see;
  // the login time-out bounds the rest.
  if (c.player && now_ms_ - c.heard_ms > settings_.silence_timeout_ms) {
    log("dropped " + who(c) + ": nothing heard for " + std::to_string((now_ms_ - c.heard_ms) / 1000) + " s");
    drop(c);
    return;
  }
  if (now_ms_ < c.next_ping_ms) return;
  // A crowd of connections that are not logged in would be pinged in
  // bursts, tick after tick: each tick pings a few of them, the rest wait
  // their turn. A player's ping is nothing next to its own traffic.
  if (!c.player) {
    if (idle_pings_this_tick_ >= idle_pings_per_tick) return;
    ++idle_pings_this_tick_;
  }
  send_ping(c);
}

// Cuts frames from the input, at most max_frames_per_read of them; the
// rest waits for resume() so that one sender cannot hold the loop.
void Relay::parse(Conn& c) {
  size_t used = 0;
  c.backlog = false;
  if (!c.accepted) {
    // The first frame is the connection request, in its special frame.
    wire::FrameReader fr(c.in, static_cast<uint32_t>(settings_.max_frame + 1));
    wire::Frame f;
    auto st = fr.next_special(f);
    if (st == wire::FrameStatus::incomplete) {
      if (c.in.size() > 2 + settings_.max_frame) violation(c, "connection request too large");
      return;
    }
    if (st == wire::FrameStatus::damaged || f.id != wire::c2s_connect) {
      violation(c, "expected the connection request");
      return;
    }
    eng::Reader r = f.reader();
    auto req = wire::read_connect_request(r);
    if (!req || req->version != wire::package_version || req->handshake[0] != settings_.game_id) {
      violation(c, req ? "wrong package version or game" : "damaged connection request");
      return;
    }
    c.accepted = true;
    c.next_ping_ms = now_ms_ + settings_.ping_interval_ms;
    begin(c);
    send(c, wire::s2c_accepted);
    used = fr.consumed();
  }
  wire::FrameReader fr(std::span<const uint8_t>(c.in).subspan(used), static_cast<uint32_t>(settings_.max_frame + 1));
  wire::Frame f;
  bool incomplete = false;
  for (size_t n = 0; !c.closing && !c.waiting; ++n) {
    if (n == settings_.max_frames_per_read) {
      c.backlog = true;
      break;
    }
    auto st = fr.next(f);
    if (st == wire::FrameStatus::incomplete) {
      incomplete = true;
      break;
    }
    if (st == wire::FrameStatus::damaged) {
      violation(c, std::string("damaged frame: ") + wire::error_text(fr.error()));
      return;
    }
    dispatch(c, f);
  }
  if (c.closing) return;
  used += fr.consumed();
  c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(used));
  if (c.waiting && !c.in.empty()) c.backlog = true;
  if (incomplete && c.in.size() > settings_.max_frame + 8) violation(c, "frame too large");
  shrink(c);
}

// A burst (a login's game ini, a long read) leaves large buffers behind;
// an idle connection gives them back. One that is not logged in sends and
// gets little, so it keeps none at all between messages.
void Relay::shrink(Conn& c) {
  const size_t keep = c.player ? 64 * 1024 : 0;
  if (c.in.empty() && c.in.capacity() > keep) std::vector<uint8_t>().swap(c.in);
  if (c.w.pending_size() == 0 && (c.w.out().vec().capacity() > keep || c.w.build().vec().capacity() > keep))
    c.w = wire::FrameWriter();
}

void Relay::dispatch(Conn& c, const wire::Frame& f) {
  const Route& route = routes_[f.id];
  // Cache entries always count and never drop: a lost one would garble
  // the messages after it.
  bool cache = route.handler == &Relay::on_cache_entry;
  bool frames_ok = within(c, Rate::frames);
  bool bytes_ok = within(c, Rate::bytes, static_cast<double>(f.payload.size() + 2));
  if (!cache && (!frames_ok || !bytes_ok)) {
    refuse(c, frames_ok ? "frames over the byte rate" : "frames over the frame rate", "over its rate");
    return;
  }
  if (!route.handler) return;  // messages for services this game does not use
  if (route.needs_login && !c.player) return;  // a late message after a logout
  eng::Reader r = f.reader();
  (this->*route.handler)(c, f.id, r);
  if (!c.closing && r.failed()) violation(c, "damaged message " + std::to_string(f.id));
}

void Relay::violation(Conn& c, const std::string& why) {
  if (c.closing) return;
  log("refused " + who(c) + ": protocol violation: " + why);
  send_fatal(c, "Protocol error: " + why);
  drop(c);
}

// Takes the player out (the others are told at once) and closes after the
// output queued so far.
void Relay::drop(Conn& c) {
  if (c.closing) return;
  if (c.player) logout(c, presence_logout);
  c.closing = true;
  touch(c);
  closing_.push_back(c.id);
}

// Limits ---------------------------------------------------------------------

namespace {

struct RateRule {
  const char* what;  // in the refusal lines
  double per_second;
  double capacity;
};

RateRule rule_of(const Settings& s, Rate r) {
  switch (r) {
    case Rate::frames: return {"frames", s.max_frames_per_second, s.max_frames_per_second};
    case Rate::bytes: return {"bytes", s.max_bytes_per_second, s.max_bytes_per_second};
    case Rate::logins: return {"logins", s.max_logins_per_minute / 60, s.max_logins_per_minute};
    case Rate::registrations:
      return {"registrations", s.max_registrations_per_minute / 60, s.max_registrations_per_minute};
    case Rate::p2p: return {"p2p", s.max_p2p_per_second, s.max_p2p_per_second};
    case Rate::p2p_outside: return {"p2p to -1", s.max_p2p_outside_per_second, s.max_p2p_outside_per_second};
    case Rate::lasting_writes:
      return {"lasting ini writes", s.max_lasting_ini_writes_per_second, s.max_lasting_ini_writes_per_second};
    case Rate::moves: return {"session moves", s.max_session_moves_per_minute / 60, s.max_session_moves_per_minute};
    case Rate::count: break;
  }
  return {"", 1, 1};
}

}  // namespace

bool Relay::within(Conn& c, Rate r, double n) {
  RateRule rule = rule_of(settings_, r);
  return c.bucket(r).take(rule.per_second / 1000, rule.capacity, now_ms_, n);
}

// The first refusal of a second is logged with its reason; the others are
// counted and logged together when the second is over (roll_refusals).
void Relay::refuse(Conn& c, const char* what, const std::string& why) {
  Refusals& rf = c.refusals;
  if (rf.window_ms < 0) {
    if (rf.last_window_end_ms < 0 || now_ms_ - rf.last_window_end_ms > 1500) rf.far_over_seconds = 0;
    rf.window_ms = now_ms_;
    log("refused " + std::string(what) + " from " + who(c) + ": " + why);
  }
  for (auto& [w, n] : rf.counts)
    if (w == what) return void(++n);
  rf.counts.emplace_back(what, 1);
}

// Ends a refusal window: one line per kind refused more than once, and a
// connection whose bucket overflowed by more than its whole capacity in
// each of over_limit_seconds windows in a row is closed.
void Relay::roll_refusals(Conn& c) {
  Refusals& rf = c.refusals;
  for (const auto& [what, n] : rf.counts)
    if (n > 1) log("refused " + std::to_string(n) + " " + what + " from " + who(c) + " in the last second");
  rf.counts.clear();
  rf.counts.shrink_to_fit();
  bool far_over = false;
  for (size_t i = 0; i < c.buckets.size(); ++i) {
    if (c.buckets[i].dropped > rule_of(settings_, static_cast<Rate>(i)).capacity) far_over = true;
    c.buckets[i].dropped = 0;
  }
  rf.far_over_seconds = far_over ? rf.far_over_seconds + 1 : 0;
  rf.window_ms = -1;
  rf.last_window_end_ms = now_ms_;
  if (rf.far_over_seconds >= settings_.over_limit_seconds && !c.closing) {
    log("dropped " + who(c) + ": far over its rate limits for " + std::to_string(rf.far_over_seconds) + " s");
    send_fatal(c, "Too many messages: the connection was closed");
    drop(c);
  }
}

void Relay::touch(Conn& c) {
  if (touched_.empty() || touched_.back() != c.id) touched_.push_back(c.id);
}

void Relay::flush() {
  std::sort(touched_.begin(), touched_.end());
  touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
  for (ConnId id : touched_) {
    Conn* c = conn(id);
    if (!c || c->w.pending_size() == 0) continue;
    if (c->w.pending_size() > settings_.max_queued_output && !c->closing) {
      log("refused " + who(*c) + ": output queue over its limit");
      c->w.clear_pending();
      drop(*c);
      continue;
    }
    transport_.send(id, c->w.pending());
    c->w.clear_pending();
    shrink(*c);
  }
  touched_.clear();
  std::vector<ConnId> closing;
  closing.swap(closing_);
  for (ConnId id : closing) {
    Conn* c = conn(id);
    if (!c) continue;
    if (c->w.pending_size()) transport_.send(id, c->w.pending());
    c->w.clear_pending();
    transport_.close(id);
  }
}

// Writers --------------------------------------------------------------------

namespace {

// A value that arrived goes on in the class its sender chose, so every
// recipient reads it as the sender meant; one the service made itself
// (type -1) goes in the shortest form.
void write_typed(wire::FrameWriter& w, wire::NameCacheEncoder& cache, const std::string& name, const TypedValue& v) {
  if (v.type >= 0)
    wire::write_variable_as(w, cache, name, v.value, static_cast<uint8_t>(v.type));
  else
    wire::write_variable(w, cache, name, v.value, wire::default_precision);
}

}  // namespace

wire::FrameWriter& Relay::begin(Conn& c) {
  c.w.begin();
  return c.w;
}

void Relay::send(Conn& c, uint8_t id) {
  c.w.send(id);
  touch(c);
}

void Relay::send_fatal(Conn& c, const std::string& text) {
  wire::write_wire_string(begin(c).build(), text);
  send(c, wire::s2c_fatal);
}

void Relay::send_login_result(Conn& c, uint8_t status, uint8_t code) {
  eng::Buffer& b = begin(c).build();
  b.write_u8(status);
  if (status == 0) b.write_u8(code);
  send(c, wire::s2c_login_result);
}

void Relay::send_presence(Conn& to, uint8_t kind, const Player& who) {
  auto& w = begin(to);
  w.build().write_u8(kind);
  to.enc().players.write(w, static_cast<int64_t>(who.id));
  if (kind == presence_login || kind == presence_enter) wire::write_wire_string(w.build(), who.name);
  send(to, wire::s2c_player_presence);
}

void Relay::send_variable(Conn& to, const Player& owner, const std::string& name, const TypedValue& v) {
  auto& w = begin(to);
  to.enc().players.write(w, static_cast<int64_t>(owner.id));
  write_typed(w, to.enc().slot(wire::Slot::own_variable), name, v);
  send(to, wire::s2c_player_variable);
}

void Relay::send_global(Conn& to, const std::string& name, const TypedValue& v) {
  auto& w = begin(to);
  write_typed(w, to.enc().slot(wire::Slot::global_variable), name, v);
  send(to, wire::s2c_global_variable);
}

void Relay::send_position_full(Conn& to, const Player& who) {
  auto& w = begin(to);
  to.enc().players.write(w, static_cast<int64_t>(who.id));
  wire::write_4d(w.build(), wire::Pos4D{who.pos.x, who.pos.y, who.pos.speed, who.pos.direction});
  send(to, wire::s2c_player_position_full);
}

void Relay::send_ini_value(Conn& to, const std::string& key, const TypedValue& v) {
  auto& w = begin(to);
  write_typed(w, to.enc().slot(wire::Slot::game_ini), key, v);
  send(to, wire::s2c_game_ini_value);
}

void Relay::send_ini_delete(Conn& to, const std::string& key) {
  wire::write_wire_string(begin(to).build(), key);
  send(to, wire::s2c_game_ini_delete);
}

void Relay::send_player_ini_value(Conn& to, const std::string& key, const TypedValue& v) {
  auto& w = begin(to);
  write_typed(w, to.enc().slot(wire::Slot::player_ini), key, v);
  send(to, wire::s2c_player_ini_value);
}

void Relay::send_player_ini_delete(Conn& to, const std::string& key) {
  wire::write_wire_string(begin(to).build(), key);
  send(to, wire::s2c_player_ini_delete);
}

void Relay::send_sync_range(Conn& to, const Player& p) {
  eng::Buffer& b = begin(to).build();
  b.write_u16(SyncRanges::start(p.range));
  b.write_u16(SyncRanges::max(p.range));
  send(to, wire::s2c_sync_range);
}

// The list holds the recipient's own session first, so it is always there
// however many sessions exist; then the hubs with room, the full hubs and
// the game sessions. A client leaving a round joins the first listed session
// of the hub type, so that must be a real hub it can enter, never a session
// some client created with that type.
void Relay::send_session_list(Conn& to, const Player& p) {
  std::vector<const Session*> list;
  const auto& all = world_.sessions();
  if (auto it = all.find(p.session); it != all.end()) list.push_back(&it->second);
  auto pass_of = [](const Session& s) { return !s.hub() ? 2 : s.members.size() < max_hub_members ? 0 : 1; };
  for (int pass = 0; pass < 3; ++pass)
    for (const auto& [id, s] : all) {
      if (list.size() >= max_list_entries) break;
      if (id == p.session || pass_of(s) != pass) continue;
      list.push_back(&s);
    }
  eng::Buffer& b = begin(to).build();
  b.write_u8(static_cast<uint8_t>(list.size()));
  for (const Session* s : list) {
    b.write_u32(s->id);
    b.write_u8(s->type);
    b.write_u8(static_cast<uint8_t>(std::min<size_t>(s->members.size(), 255)));
    wire::write_wire_string(b, s->tag);
  }
  send(to, wire::s2c_session_list);
}

void Relay::send_session_changed(Conn& to, SessionId id) {
  begin(to).build().write_u16(static_cast<uint16_t>(id));
  send(to, wire::s2c_session_changed);
}

// The ping carries the last round trip measured, in the client's units of
// 3 ms; from 768 ms on the high form takes over.
void Relay::send_ping(Conn& c) {
  int64_t n = c.rtt_ms / 3;
  uint8_t id = wire::s2c_ping;
  if (n > 255) {
    id = wire::s2c_ping_high;
    n = std::min<int64_t>((c.rtt_ms - 768) / 3, 255);
  }
  begin(c).build().write_u8(static_cast<uint8_t>(n));
  send(c, id);
  c.ping_sent_ms = now_ms_;
  // One that is not logged in needs only to stay known alive.
  c.next_ping_ms = now_ms_ + settings_.ping_interval_ms * (c.player ? 1 : 4);
}

// Connection handlers --------------------------------------------------------

void Relay::on_cache_entry(Conn& c, uint8_t id, eng::Reader& r) {
  if (id == wire::c2s_player_cache_entry) {
    if (auto e = wire::read_player_cache_entry(r)) c.dec().players.apply(*e);
  } else if (auto e = wire::read_name_cache_entry(id, r)) {
    c.dec().names[static_cast<size_t>(e->slot)].apply(*e);
  }
}

// A login is read whole, then checked; a password login waits for its
// hash (the connection's later messages wait with it, so their order
// stands) and is admitted when the answer comes.
void Relay::on_login(Conn& c, uint8_t, eng::Reader& r) {
  uint8_t mode = r.u8();
  auto name = wire::read_wire_string(r);
  std::optional<std::string> token, digest_a, digest_b;
  if (mode == 2) token = wire::read_wire_string(r);
  if (mode == 1) {
    digest_a = wire::read_wire_string(r);
    r.u8();
    digest_b = wire::read_wire_string(r);
  }
  if (!name || r.failed() || (mode == 1 && (!digest_a || !digest_b)) || (mode == 2 && !token) || mode > 2) {
    r.fail();
    return;
  }
  if (!within(c, Rate::logins)) return refuse(c, "logins", "over its login rate");
  auto refused = [&](uint8_t code, const char* why) {
    refuse(c, "logins", "as '" + eng::utf8_cut_bytes(*name, 40) + "': " + why);
    send_login_result(c, 0, code);
  };
  if (c.player) return refused(wire::login_already_logged_in, "already logged in");
  if (!name_allowed(*name)) return refused(wire::login_invalid_name, "name not allowed");
  if (world_.player_by_name(*name)) return refused(wire::login_name_in_use, "name in use");
  if (world_.player_count() >= settings_.max_players) return refused(wire::login_server_full, "service full");
  if (bans_.count(name_key(*name)) || banned_now(*name)) return refused(wire::login_banned_game, "banned");
  bool has_account = accounts_.exists(*name);
  if (mode == 2) return refused(has_account ? wire::login_password_required : wire::login_no_account, "token logins are not offered");
  if (mode == 1) {
    if (!has_account) return refused(wire::login_no_account, "no such account");
    if (accounts_.login_allowed(*name, now_ms_) != Accounts::login_accepted)
      return refused(wire::login_wrong_password, "held back after failed logins");
    if (jobs_in_flight_ >= settings_.max_pending_hashes)
      return refused(wire::login_server_full, "too many password checks waiting");
    ++jobs_in_flight_;
    c.waiting = true;
    accounts_.check_login(*name, *digest_b, now_ms_,
                          [this, id = c.id, n = *name](uint8_t code, Accounts::LoginFacts facts) {
                            password_checked(id, n, code, std::move(facts));
                          });
    return;
  }
  if (has_account) return refused(wire::login_password_required, "the name has an account");
  if (!world_.hub_with_room()) return refused(wire::login_server_full, "every hub is full");
  admit(c, *name, nullptr);
}

// The hash took a while: what was checked before may have changed.
void Relay::password_checked(ConnId id, const std::string& name, uint8_t code, Accounts::LoginFacts facts) {
  job_done(id);
  Conn* c = conn(id);
  if (!c || c->closing) return;
  auto refused = [&](uint8_t rc, const char* why) {
    refuse(*c, "logins", "as '" + eng::utf8_cut_bytes(name, 40) + "': " + why);
    send_login_result(*c, 0, rc);
  };
  if (code != Accounts::login_accepted) refused(code, "password check failed");
  else if (world_.player_by_name(name)) refused(wire::login_name_in_use, "name in use");
  else if (world_.player_count() >= settings_.max_players) refused(wire::login_server_full, "service full");
  else if (!world_.hub_with_room()) refused(wire::login_server_full, "every hub is full");
  else admit(*c, name, &facts);
  flush();
}

// A job of the connection is answered: its input flows again.
void Relay::job_done(ConnId id) {
  --jobs_in_flight_;
  Conn* c = conn(id);
  if (!c) return;
  c->waiting = false;
  c->backlog = !c->in.empty();
  if (!c->closing) transport_.resume(id);
}

// Login order: player id, the game ini, the player ini, the limits, the
// globals, the sync range, the result; then a place in a hub, announced
// like any move.
void Relay::admit(Conn& c, const std::string& name, const Accounts::LoginFacts* facts) {
  const bool admin = facts && facts->admin, with_password = facts != nullptr;
  Session* hub = world_.hub_with_room();
  Player& p = world_.add_player(c.id, name);
  c.player = p.id;
  p.admin = admin;
  // While fewer than all ranges are held (by players or by live
  // instances), a login gets one nobody holds.
  std::set<int> taken = ranges_in_use(nullptr);
  for (const auto& [pid, o] : world_.players())
    if (o.range >= 0 && world_.ranges().holders(o.range) > 0) taken.insert(o.range);
  if (taken.size() >= SyncRanges::range_count) taken.clear();
  for (PlayerId m : hub->members)
    if (Player* o = world_.player(m)) taken.insert(o->range);
  p.range = world_.ranges().take(taken);

  wire::write_player_id(begin(c).build(), static_cast<int64_t>(p.id));
  send(c, wire::s2c_player_id);
  for (const auto& [key, e] : world_.ini().entries()) send_ini_value(c, key, e.value);
  send_player_ini(c, p, facts);
  send_limits(c, p);
  for (const auto& [gname, v] : world_.globals()) send_global(c, gname, v);
  send_sync_range(c, p);
  send_login_result(c, 1, 0);
  if (p.admin) {
    begin(c).build().write_u8(1);
    send(c, wire::s2c_admin_rights);
  }
  log("login: " + p.name + " as player " + std::to_string(p.id) + " on " + who(c) +
      (with_password ? " with a password" : ""));
  move(p, *hub, presence_login);
  features_login(c, p, with_password);
}

void Relay::on_logout(Conn& c, uint8_t, eng::Reader&) {
  if (c.player) logout(c, presence_logout);
}

void Relay::on_has_account(Conn& c, uint8_t, eng::Reader& r) {
  auto name = wire::read_wire_string(r);
  if (!name) return r.fail();
  auto& w = begin(c);
  wire::write_wire_string(w.build(), *name);
  w.build().write_s32(accounts_.exists(*name) ? 1 : 0);
  send(c, wire::s2c_has_account);
}

// The checks that need no hash answer at once; a good registration waits
// for its hash and its row, the connection's input with it. Over the rate
// it is dropped unanswered, like any message over a limit.
void Relay::on_register(Conn& c, uint8_t, eng::Reader& r) {
  auto name = wire::read_wire_string(r), pass = wire::read_wire_string(r), again = wire::read_wire_string(r),
       mail = wire::read_wire_string(r);
  if (!name || !pass || !again || !mail) return r.fail();
  RegisterCode code = accounts_.register_check(*name, *pass, *again, *mail);
  // Only what goes on to a hash costs: the rate counts those.
  if (code == register_ok && !within(c, Rate::registrations))
    return refuse(c, "registrations", "over its registration rate");
  if (code == register_ok && jobs_in_flight_ >= settings_.max_pending_hashes) code = register_off;
  if (code != register_ok) {
    // The password never reaches the log, nor the mail address.
    refuse(c, "registrations", "code " + std::to_string(code));
    begin(c).build().write_u8(code);
    send(c, wire::s2c_register_result);
    return;
  }
  ++jobs_in_flight_;
  c.waiting = true;
  accounts_.register_account(*name, *pass, [this, id = c.id, n = *name](RegisterCode rc) { registered(id, n, rc); });
}

void Relay::registered(ConnId id, const std::string& name, RegisterCode code) {
  job_done(id);
  Conn* c = conn(id);
  if (code == register_ok) log("account registered: " + name);
  if (!c || c->closing) return;
  if (code != register_ok) refuse(*c, "registrations", "code " + std::to_string(code));
  begin(*c).build().write_u8(code);
  send(*c, wire::s2c_register_result);
  flush();
}

void Relay::on_pong(Conn& c, uint8_t, eng::Reader&) {
  if (c.ping_sent_ms < 0) return;
  c.rtt_ms = now_ms_ - c.ping_sent_ms;
  c.ping_sent_ms = -1;
}

// An update is offered to a client below the newest version; no download
// exists, so the offer is all there is.
void Relay::on_game_version(Conn& c, uint8_t, eng::Reader& r) {
  const double version = r.f64();
  if (r.failed()) return;
  begin(c);
  send(c, version < settings_.newest_version ? wire::s2c_update_available : wire::s2c_update_none);
}

// Kick, ban and unban act only for accounts with admin rights, which only
// the database grants (none by default); anyone else is refused.
void Relay::on_admin(Conn& c, uint8_t id, eng::Reader& r) {
  Player* p = world_.player(c.player);
  std::optional<int64_t> target;
  std::optional<std::string> text;
  int32_t minutes = 0;
  if (id == wire::c2s_admin_unban) {
    text = wire::read_wire_string(r);
  } else {
    target = c.dec().players.read(r);
    text = wire::read_wire_string(r);
    if (id == wire::c2s_admin_ban) minutes = r.s32();
  }
  if (!text || r.failed()) return r.fail();
  // A reason goes to the kicked client and the log: capped, and escaped
  // in the log so that it can forge no line.
  if (id != wire::c2s_admin_unban) *text = eng::utf8_cut_bytes(*text, settings_.max_name_bytes);
  if (!p->admin) return refuse(c, "admin commands", "command " + std::to_string(id) + ", no admin rights");
  if (id == wire::c2s_admin_unban) {
    bans_.erase(name_key(*text));
    ban(*text, -1);
    if (store_) store_->set_banned(*text, false);
    log("admin " + p->name + " unbanned " + escaped(*text));
    return;
  }
  Player* t = world_.player(static_cast<PlayerId>(*target));
  if (!t) return;
  // The ban's number is its length in minutes; 0 or less lasts until an
  // unban, and only such a ban outlives a restart.
  if (id == wire::c2s_admin_ban && minutes > 0) {
    ban(t->name, minutes);
  } else if (id == wire::c2s_admin_ban) {
    bans_.insert(name_key(t->name));
    if (store_) store_->set_banned(t->name, true);
  }
  log("admin " + p->name + (id == wire::c2s_admin_ban ? " banned " : " kicked ") + t->name +
      (id == wire::c2s_admin_ban && minutes > 0 ? " for " + std::to_string(minutes) + " min" : "") + ": " +
      escaped(*text));
  kick(*t, *text);
}

// The kicked client logs itself out and keeps its connection; the service
// logs it out at once so the others hear of it now.
void Relay::kick(Player& target, const std::string& reason) {
  Conn* tc = conn_of(target);
  if (!tc) return;
  auto& w = begin(*tc);
  w.build().write_u8(2);
  wire::write_wire_string(w.build(), reason);
  send(*tc, wire::s2c_kick);
  logout(*tc, presence_logout);
}

}  // namespace svc
