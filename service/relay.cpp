// The protocol engine.
//
//   Conn            one connection's stream, caches and timers
//   routes          the message table: which handler, whether login is needed
//   stream          opened / received / closed / tick, parsing and flushing
//   writers         every message the service sends
//   sessions        introducing players, moves, departures, emptied sessions
//   handlers        one per received message, in message-id order
//   game ini rules  who may write which key
#include "service/relay.h"

#include <algorithm>
#include <set>

#include "engine/base/text.h"
#include "net/wire/wire.h"
#include "service/store.h"

namespace svc {

// Presence kinds of s2c_player_presence.
enum : uint8_t { kPresenceLogin = 0, kPresenceLogout = 1, kPresenceEnter = 2, kPresenceLeave = 3 };

struct Relay::Conn {
  ConnId id = 0;
  std::string peer;
  bool accepted = false;  // the connection request was good
  bool closing = false;
  std::vector<uint8_t> in;  // received bytes not yet cut into frames
  wire::FrameWriter w;
  wire::EncoderCaches enc;  // what we announced to this client
  wire::DecoderCaches dec;  // what this client announced to us
  PlayerId player = 0;
  int64_t opened_ms = 0;
  int64_t next_ping_ms = 0;
  int64_t ping_sent_ms = -1;
  int64_t rtt_ms = 0;
};

namespace {

size_t value_bytes(const eng::Value& v) { return v.is_number() ? 8 : v.text().size(); }

bool sync_has_wire_id(uint8_t id) { return id != wire::c2s_sync_once && id != wire::c2s_sync_once_alt; }

const std::string kVersionKey = "settings>version";

}  // namespace

// Routes ---------------------------------------------------------------------

Relay::Relay(const Settings& settings, Store* store, Transport& transport, LogSink log)
    : settings_(settings), store_(store), transport_(transport), log_(std::move(log)),
      world_(settings, store), accounts_(settings, store) {
  auto route = [&](uint8_t id, Handler h, bool login) { routes_[id] = Route{h, login}; };
  route(wire::c2s_login, &Relay::on_login, false);
  route(wire::c2s_own_variable, &Relay::on_own_variable, true);
  route(wire::c2s_global_variable, &Relay::on_global_variable, true);
  route(wire::c2s_sync_extended, &Relay::on_sync, true);
  route(wire::c2s_sync_destroy, &Relay::on_sync_destroy, true);
  route(wire::c2s_game_ini_write, &Relay::on_game_ini_write, false);
  route(wire::c2s_game_ini_delete, &Relay::on_game_ini_delete, false);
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

  // The newest version is the configuration's; a stored higher one (raised
  // by a newer client) stays.
  const auto* v = world_.ini().find(kVersionKey);
  if (!v || !v->value.value.is_number() || v->value.value.num() < settings_.newest_version)
    world_.ini().put(kVersionKey, TypedValue{settings_.newest_version, -1});
}

Relay::~Relay() = default;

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
  conns_[id] = std::move(c);
  log("connection " + std::to_string(id) + " from " + peer);
}

void Relay::received(ConnId id, std::span<const uint8_t> bytes, int64_t now_ms) {
  now_ms_ = now_ms;
  Conn* c = conn(id);
  if (!c || c->closing) return;
  c->in.insert(c->in.end(), bytes.begin(), bytes.end());
  parse(*c);
  flush();
}

void Relay::closed(ConnId id, int64_t now_ms) {
  now_ms_ = now_ms;
  Conn* c = conn(id);
  if (!c) return;
  if (c->player) logout(*c, kPresenceLogout);
  log("connection " + std::to_string(id) + " closed");
  conns_.erase(id);
  flush();
}

void Relay::tick(int64_t now_ms) {
  now_ms_ = now_ms;
  for (auto& [id, c] : conns_) {
    if (c->closing) continue;
    if (!c->accepted) {
      if (now_ms - c->opened_ms > settings_.handshake_timeout_ms) {
        log("refused " + who(*c) + ": no connection request in time");
        drop(*c, "handshake time-out");
      }
      continue;
    }
    if (now_ms >= c->next_ping_ms) send_ping(*c);
  }
  flush();
}

void Relay::parse(Conn& c) {
  size_t used = 0;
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
  while (!c.closing) {
    auto st = fr.next(f);
    if (st == wire::FrameStatus::incomplete) break;
    if (st == wire::FrameStatus::damaged) {
      violation(c, std::string("damaged frame: ") + wire::error_text(fr.error()));
      return;
    }
    dispatch(c, f);
  }
  if (c.closing) return;
  used += fr.consumed();
  c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(used));
  if (c.in.size() > settings_.max_frame + 8) violation(c, "frame too large");
}

void Relay::dispatch(Conn& c, const wire::Frame& f) {
  const Route& route = routes_[f.id];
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
  drop(c, "protocol violation");
}

// Takes the player out (the others are told at once) and closes after the
// output queued so far.
void Relay::drop(Conn& c, const char* how) {
  if (c.closing) return;
  if (c.player) logout(c, kPresenceLogout);
  c.closing = true;
  touch(c);
  closing_.push_back(c.id);
  (void)how;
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
      drop(*c, "slow reader");
      continue;
    }
    transport_.send(id, c->w.pending());
    c->w.clear_pending();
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
  to.enc.players.write(w, static_cast<int64_t>(who.id));
  if (kind == kPresenceLogin || kind == kPresenceEnter) wire::write_wire_string(w.build(), who.name);
  send(to, wire::s2c_player_presence);
}

void Relay::send_variable(Conn& to, const Player& owner, const std::string& name, const TypedValue& v) {
  auto& w = begin(to);
  to.enc.players.write(w, static_cast<int64_t>(owner.id));
  auto& cache = to.enc.slot(wire::Slot::own_variable);
  if (v.type >= 0)
    wire::write_variable_as(w, cache, name, v.value, static_cast<uint8_t>(v.type));
  else
    wire::write_variable(w, cache, name, v.value, wire::default_precision);
  send(to, wire::s2c_player_variable);
}

void Relay::send_position_full(Conn& to, const Player& who) {
  auto& w = begin(to);
  to.enc.players.write(w, static_cast<int64_t>(who.id));
  wire::write_4d(w.build(), wire::Pos4D{who.pos.x, who.pos.y, who.pos.speed, who.pos.direction});
  send(to, wire::s2c_player_position_full);
}

void Relay::send_ini_value(Conn& to, const std::string& key, const TypedValue& v) {
  auto& w = begin(to);
  auto& cache = to.enc.slot(wire::Slot::game_ini);
  if (v.type >= 0)
    wire::write_variable_as(w, cache, key, v.value, static_cast<uint8_t>(v.type));
  else
    wire::write_variable(w, cache, key, v.value, wire::default_precision);
  send(to, wire::s2c_game_ini_value);
}

void Relay::send_ini_delete(Conn& to, const std::string& key) {
  wire::write_wire_string(begin(to).build(), key);
  send(to, wire::s2c_game_ini_delete);
}

void Relay::send_sync_range(Conn& to, const Player& p) {
  eng::Buffer& b = begin(to).build();
  b.write_u16(SyncRanges::start(p.range));
  b.write_u16(SyncRanges::max(p.range));
  send(to, wire::s2c_sync_range);
}

// The list holds the recipient's own session first, so it is always there
// however many sessions exist, then the game sessions, then the other hubs.
void Relay::send_session_list(Conn& to, const Player& p) {
  std::vector<const Session*> list;
  const auto& all = world_.sessions();
  if (auto it = all.find(p.session); it != all.end()) list.push_back(&it->second);
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& [id, s] : all) {
      if (list.size() >= kMaxListEntries) break;
      if (id == p.session || s.hub() != (pass == 1)) continue;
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
  c.next_ping_ms = now_ms_ + settings_.ping_interval_ms;
}

// Sessions -------------------------------------------------------------------

// Presence first, then the stored variables and the last position: the
// client sends only changes, so a newcomer would otherwise never learn them.
void Relay::introduce(Conn& to, const Player& who, uint8_t kind) {
  send_presence(to, kind, who);
  for (const auto& [name, v] : who.vars) send_variable(to, who, name, v);
  if (who.pos.known) send_position_full(to, who);
}

// A range may be shared only by players who never meet; on entering a
// session where someone holds the mover's range, the mover gets another.
bool Relay::ensure_range(Player& p, const Session& to) {
  std::set<int> taken;
  for (PlayerId m : to.members)
    if (m != p.id)
      if (Player* o = world_.player(m)) taken.insert(o->range);
  if (p.range >= 0 && !taken.count(p.range)) return false;
  world_.ranges().give_back(p.range);
  p.range = world_.ranges().take(taken);
  return true;
}

void Relay::move(Player& p, Session& to, uint8_t kind_for_others) {
  Conn* pc = conn_of(p);
  SessionId from = p.session;
  if (Session* old = world_.session(from)) {
    for (PlayerId m : old->members) {
      if (m == p.id) continue;
      Player* o = world_.player(m);
      Conn* oc = conn_of(m);
      if (!o || !oc) continue;
      if (pc) send_presence(*pc, kPresenceLeave, *o);
      send_presence(*oc, kPresenceLeave, p);
    }
  }
  if (from) {
    if (auto gone = world_.leave(p)) session_emptied(*gone);
  }
  bool new_range = ensure_range(p, to);
  world_.enter(p, to);
  if (pc) {
    if (new_range) send_sync_range(*pc, p);
    send_session_list(*pc, p);
  }
  for (PlayerId m : to.members) {
    if (m == p.id) continue;
    Player* o = world_.player(m);
    Conn* oc = conn_of(m);
    if (!o || !oc) continue;
    if (pc) introduce(*pc, *o, kPresenceEnter);
    introduce(*oc, p, kind_for_others);
  }
  if (pc) send_session_changed(*pc, to.id);
  log("session change: " + p.name + " " + std::to_string(from) + " -> " + std::to_string(to.id) +
      " (" + std::to_string(to.members.size()) + " members)");
  lists_changed(from, to.id, p.id);
}

void Relay::depart(Player& p, uint8_t kind_for_others) {
  SessionId from = p.session;
  if (Session* old = world_.session(from)) {
    for (PlayerId m : old->members) {
      if (m == p.id) continue;
      if (Conn* oc = conn_of(m)) send_presence(*oc, kind_for_others, p);
    }
  }
  if (auto gone = world_.leave(p)) session_emptied(*gone);
  lists_changed(from, 0, p.id);
}

// The last member left: its keys go, and every client is told, so that no
// later session with another id finds them and none keeps stale copies.
// Clients keep their copy of the game ini across logouts, so connections
// that are not logged in hear of changes too; a login pushes only values.
void Relay::session_emptied(SessionId id) {
  std::string section = std::to_string(id);
  auto keys = world_.ini().keys_of(section);
  for (const auto& key : keys) {
    world_.ini().erase(key);
    for (auto& [cid, c] : conns_)
      if (c->accepted && !c->closing) send_ini_delete(*c, key);
  }
  log("session " + section + " ended" + (keys.empty() ? "" : ", " + std::to_string(keys.size()) + " keys deleted"));
}

// Browsers sit in hubs and read player counts from the list; members of the
// two sessions read their own count from it.
void Relay::lists_changed(SessionId a, SessionId b, PlayerId mover) {
  for (const auto& [id, s] : world_.sessions()) {
    if (!s.hub() && id != a && id != b) continue;
    for (PlayerId m : s.members) {
      if (m == mover) continue;  // it had its list with the move
      Player* p = world_.player(m);
      Conn* c = conn_of(m);
      if (p && c && !c->closing) send_session_list(*c, *p);
    }
  }
}

void Relay::logout(Conn& c, uint8_t kind_for_others) {
  Player* p = world_.player(c.player);
  c.player = 0;
  if (!p) return;
  log("logout: " + p->name);
  depart(*p, kind_for_others);
  world_.remove_player(p->id);
}

// Handlers -------------------------------------------------------------------

void Relay::on_cache_entry(Conn& c, uint8_t id, eng::Reader& r) {
  if (id == wire::c2s_player_cache_entry) {
    if (auto e = wire::read_player_cache_entry(r)) c.dec.players.apply(*e);
  } else if (auto e = wire::read_name_cache_entry(id, r)) {
    c.dec.names[static_cast<size_t>(e->slot)].apply(*e);
  }
}

// Login order: player id, the game ini, the globals, the sync range, the
// result; then a place in a hub, announced like any move.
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
  auto refuse = [&](uint8_t code, const char* why) {
    log("login refused for " + who(c) + " as '" + eng::utf8_cut_bytes(*name, 40) + "': " + why);
    send_login_result(c, 0, code);
  };
  if (c.player) return refuse(kLoginAlreadyLoggedIn, "already logged in");
  if (!name_allowed(*name)) return refuse(kLoginInvalidName, "name not allowed");
  if (world_.player_by_name(*name)) return refuse(kLoginNameInUse, "name in use");
  if (world_.player_count() >= settings_.max_players) return refuse(kLoginServerFull, "service full");
  if (store_ && store_->banned(*name)) return refuse(kLoginBanned, "banned");
  bool has_account = accounts_.exists(*name);
  if (mode == 2) return refuse(has_account ? kLoginPasswordRequired : kLoginNoAccount, "token logins are not offered");
  if (mode == 1) {
    if (!has_account) return refuse(kLoginNoAccount, "no such account");
    uint8_t code = accounts_.check_login(*name, *digest_b, now_ms_);
    if (code != Accounts::kAccepted) return refuse(code, "password check failed");
  } else if (has_account) {
    return refuse(kLoginPasswordRequired, "the name has an account");
  }
  Session* hub = world_.hub_with_room();
  if (!hub) return refuse(kLoginServerFull, "every hub is full");

  Player& p = world_.add_player(c.id, *name);
  c.player = p.id;
  p.admin = has_account && accounts_.is_admin(*name);
  std::set<int> taken;
  for (PlayerId m : hub->members)
    if (Player* o = world_.player(m)) taken.insert(o->range);
  p.range = world_.ranges().take(taken);

  wire::write_player_id(begin(c).build(), static_cast<int64_t>(p.id));
  send(c, wire::s2c_player_id);
  for (const auto& [key, e] : world_.ini().entries()) send_ini_value(c, key, e.value);
  for (const auto& [gname, v] : world_.globals()) {
    auto& w = begin(c);
    auto& cache = c.enc.slot(wire::Slot::global_variable);
    if (v.type >= 0) wire::write_variable_as(w, cache, gname, v.value, static_cast<uint8_t>(v.type));
    else wire::write_variable(w, cache, gname, v.value, wire::default_precision);
    send(c, wire::s2c_global_variable);
  }
  send_sync_range(c, p);
  send_login_result(c, 1, 0);
  if (p.admin) {
    begin(c).build().write_u8(1);
    send(c, wire::s2c_admin_rights);
  }
  log("login: " + p.name + " as player " + std::to_string(p.id) + " on " + who(c) +
      (mode == 1 ? " with a password" : ""));
  move(p, *hub, kPresenceLogin);
}

void Relay::on_logout(Conn& c, uint8_t, eng::Reader&) {
  if (c.player) logout(c, kPresenceLogout);
}

void Relay::on_has_account(Conn& c, uint8_t, eng::Reader& r) {
  auto name = wire::read_wire_string(r);
  if (!name) return r.fail();
  auto& w = begin(c);
  wire::write_wire_string(w.build(), *name);
  w.build().write_s32(accounts_.exists(*name) ? 1 : 0);
  send(c, wire::s2c_has_account);
}

void Relay::on_register(Conn& c, uint8_t, eng::Reader& r) {
  auto name = wire::read_wire_string(r), pass = wire::read_wire_string(r), again = wire::read_wire_string(r),
       mail = wire::read_wire_string(r);
  if (!name || !pass || !again || !mail) return r.fail();
  RegisterCode code = accounts_.register_account(*name, *pass, *again, *mail);
  // The password never reaches the log, nor the mail address.
  if (code == kRegisterOk) log("account registered: " + *name);
  else log("registration refused for " + who(c) + ": code " + std::to_string(code));
  begin(c).build().write_u8(code);
  send(c, wire::s2c_register_result);
}

// Own variables go to the other members, never back to the sender. "name"
// and the position names as texts would let a player pose as another in
// the readers that find players by name or place, so they stop here.
void Relay::on_own_variable(Conn& c, uint8_t, eng::Reader& r) {
  auto rec = wire::read_variable(r, c.dec.slot(wire::Slot::own_variable));
  if (!rec) return r.fail();
  Player* p = world_.player(c.player);
  const std::string& n = rec->name;
  bool position_text = rec->value.is_text() && (n == "x" || n == "y" || n == "speed" || n == "direction");
  if (n == "name" || position_text || n.empty() || n.size() > settings_.max_name_bytes ||
      value_bytes(rec->value) > settings_.max_ini_value_bytes) {
    log("refused own variable '" + eng::utf8_cut_bytes(n, 40) + "' from " + who(c));
    return;
  }
  TypedValue v{rec->value, rec->type};
  if (TypedValue* old = p->var(n)) {
    *old = v;
  } else {
    if (p->vars.size() >= settings_.max_variables) {
      log("refused own variable from " + who(c) + ": too many variables");
      return;
    }
    p->vars.emplace_back(n, v);
  }
  if (Session* s = world_.session(p->session))
    for (PlayerId m : s->members)
      if (m != p->id)
        if (Conn* oc = conn_of(m)) send_variable(*oc, *p, n, v);
}

// Shared globals belong to the whole game: stored, pushed at every login,
// and passed to every other logged-in client.
void Relay::on_global_variable(Conn& c, uint8_t, eng::Reader& r) {
  auto rec = wire::read_variable(r, c.dec.slot(wire::Slot::global_variable));
  if (!rec) return r.fail();
  if (rec->name.empty() || rec->name.size() > settings_.max_name_bytes ||
      value_bytes(rec->value) > settings_.max_ini_value_bytes)
    return;
  TypedValue v{rec->value, rec->type};
  auto& g = world_.globals();
  auto it = std::find_if(g.begin(), g.end(), [&](auto& e) { return e.first == rec->name; });
  if (it != g.end()) {
    it->second = v;
  } else if (g.size() < settings_.max_globals) {
    g.emplace_back(rec->name, v);
  } else {
    log("refused global from " + who(c) + ": too many globals");
    return;
  }
  for (auto& [id, oc] : conns_) {
    if (id == c.id || !oc->player || oc->closing) continue;
    auto& w = begin(*oc);
    auto& cache = oc->enc.slot(wire::Slot::global_variable);
    wire::write_variable_as(w, cache, rec->name, v.value, static_cast<uint8_t>(v.type));
    send(*oc, wire::s2c_global_variable);
  }
}

// The position form carries no cache index, so once it has been read whole
// its payload goes on unchanged behind each recipient's index for the sender.
void Relay::on_own_position(Conn& c, uint8_t id, eng::Reader& r) {
  Player* p = world_.player(c.player);
  uint8_t form = static_cast<uint8_t>(id - wire::c2s_own_position);
  auto payload = r.rest();
  wire::Pos4D pos{p->pos.x, p->pos.y, p->pos.speed, p->pos.direction};
  // Read whole, since the payload goes on as it came.
  if (!wire::read_position_form(r, form, pos) || r.failed() || !r.at_end()) return r.fail();
  p->pos = Position{pos.x, pos.y, pos.speed, pos.direction, true};
  Session* s = world_.session(p->session);
  if (!s) return;
  for (PlayerId m : s->members) {
    if (m == p->id) continue;
    Conn* oc = conn_of(m);
    if (!oc || oc->closing) continue;
    auto& w = begin(*oc);
    oc->enc.players.write(w, static_cast<int64_t>(p->id));
    w.build().write_bytes(payload);
    send(*oc, static_cast<uint8_t>(wire::s2c_player_position + form));
  }
}

// Targets: 0 and -2 reach every member, the sender included; a player id
// only inside the sender's session; -1 the logged-in players outside it.
// The sender is always the connection's own player.
void Relay::on_p2p(Conn& c, uint8_t, eng::Reader& r) {
  auto msg = wire::read_p2p(r, c.dec.players);
  if (!msg || msg->values.size() > wire::max_p2p_values) return r.fail();
  Player* p = world_.player(c.player);
  Session* s = world_.session(p->session);
  auto deliver = [&](Conn& to) {
    wire::send_p2p(to.w, to.enc.players, static_cast<int64_t>(p->id), msg->id, msg->values, wire::s2c_p2p);
    touch(to);
  };
  int64_t target = msg->peer;
  if (target == 0 || target == -2) {
    if (!s) return;
    for (PlayerId m : s->members)
      if (Conn* oc = conn_of(m)) deliver(*oc);
  } else if (target == -1) {
    for (const auto& [id, o] : world_.players())
      if (o.session != p->session)
        if (Conn* oc = conn(o.conn)) deliver(*oc);
  } else if (target > 0) {
    Player* o = world_.player(static_cast<PlayerId>(target));
    if (!o || o->session != p->session) {
      log("refused p2p " + std::to_string(msg->id) + " from " + who(c) + ": target not in the session");
      return;
    }
    if (Conn* oc = conn(o->conn)) deliver(*oc);
  }
}

void Relay::on_game_ini_write(Conn& c, uint8_t, eng::Reader& r) {
  auto rec = wire::read_variable(r, c.dec.slot(wire::Slot::game_ini));
  if (!rec) return r.fail();
  TypedValue v{rec->value, rec->type};
  std::string why;
  Player* p = world_.player(c.player);
  if (!ini_write_allowed(p, rec->name, &v, why)) return ini_refused(c, rec->name, why);
  world_.ini().put(rec->name, v);
  for (auto& [id, oc] : conns_)
    if (id != c.id && oc->accepted && !oc->closing) send_ini_value(*oc, rec->name, v);
}

void Relay::on_game_ini_delete(Conn& c, uint8_t, eng::Reader& r) {
  auto key = wire::read_wire_string(r);
  if (!key) return r.fail();
  std::string why;
  Player* p = world_.player(c.player);
  if (!ini_write_allowed(p, *key, nullptr, why)) return ini_refused(c, *key, why);
  if (!world_.ini().erase(*key)) return;
  for (auto& [id, oc] : conns_)
    if (id != c.id && oc->accepted && !oc->closing) send_ini_delete(*oc, *key);
}

void Relay::on_session_create(Conn& c, uint8_t, eng::Reader& r) {
  uint8_t type = r.u8();
  auto tag = wire::read_wire_string(r);
  if (!tag || r.failed()) return r.fail();
  Player* p = world_.player(c.player);
  Session* s = world_.create_session(type, eng::utf8_cut_bytes(*tag, settings_.max_name_bytes));
  if (!s) {
    log("refused session create from " + who(c) + ": no session id left");
    send_session_changed(c, p->session);
    return;
  }
  log("session " + std::to_string(s->id) + " created by " + p->name + " (type " + std::to_string(type) + ")");
  move(*p, *s, kPresenceEnter);
}

// A join that cannot happen is answered with the current session, so the
// client's fallbacks run instead of waiting for an answer that never comes.
void Relay::on_session_join(Conn& c, uint8_t, eng::Reader& r) {
  uint16_t id = r.u16();
  if (r.failed()) return;
  Player* p = world_.player(c.player);
  Session* s = world_.session(id);
  size_t cap = s && s->hub() ? kMaxHubMembers : kMaxSessionMembers;
  if (!s || s->id == p->session || s->members.size() >= cap) {
    log("refused join of " + std::to_string(id) + " by " + p->name + ": " +
        (!s ? "no such session" : s->id == p->session ? "already there" : "session full"));
    send_session_changed(c, p->session);
    return;
  }
  move(*p, *s, kPresenceEnter);
}

// Sync messages: the head goes on as read; the variable records are read
// through this client's name cache and written anew for each recipient.
void Relay::on_sync(Conn& c, uint8_t id, eng::Reader& r) {
  bool with_id = sync_has_wire_id(id);
  auto head = wire::read_sync_header(r, with_id);
  if (!head) return r.fail();
  std::vector<wire::VariableRecord> vars;
  for (int i = 0; i < head->variable_count; ++i) {
    auto rec = wire::read_variable(r, c.dec.slot(wire::Slot::sync_message));
    if (!rec) return r.fail();
    vars.push_back(std::move(*rec));
  }
  Player* p = world_.player(c.player);
  Session* s = world_.session(p->session);
  if (!s) return;
  if (with_id) {
    uint16_t start = SyncRanges::start(p->range);
    if (head->wire_id < start || head->wire_id > SyncRanges::max(p->range)) {
      log("refused sync of " + std::to_string(head->wire_id) + " from " + who(c) + ": outside its range");
      return;
    }
    world_.instances(s->id)[head->wire_id] = Instance{p->id, id};
  }
  for (PlayerId m : s->members) {
    if (m == p->id) continue;
    Conn* oc = conn_of(m);
    if (!oc || oc->closing) continue;
    auto& w = begin(*oc);
    oc->enc.players.write(w, static_cast<int64_t>(p->id));
    wire::write_sync_header(w.build(), *head, with_id);
    for (const auto& v : vars)
      wire::write_variable_as(w, oc->enc.slot(wire::Slot::sync_message), v.name, v.value, v.type);
    send(*oc, id);
  }
}

void Relay::on_sync_destroy(Conn& c, uint8_t, eng::Reader& r) {
  uint16_t wid = r.u16();
  if (r.failed()) return;
  Player* p = world_.player(c.player);
  Session* s = world_.session(p->session);
  if (!s || world_.instances(s->id).erase(wid) == 0) return;
  for (PlayerId m : s->members) {
    if (m == p->id) continue;
    if (Conn* oc = conn_of(m)) {
      begin(*oc).build().write_u16(wid);
      send(*oc, wire::s2c_sync_destroy);
    }
  }
}

void Relay::on_instance_variable(Conn& c, uint8_t, eng::Reader& r) {
  uint16_t wid = r.u16();
  auto rec = wire::read_variable(r, c.dec.slot(wire::Slot::sync_record));
  if (!rec || r.failed()) return r.fail();
  Player* p = world_.player(c.player);
  Session* s = world_.session(p->session);
  if (!s || !world_.instances(s->id).count(wid)) return;
  for (PlayerId m : s->members) {
    if (m == p->id) continue;
    Conn* oc = conn_of(m);
    if (!oc) continue;
    auto& w = begin(*oc);
    w.build().write_u16(wid);
    wire::write_variable_as(w, oc->enc.slot(wire::Slot::sync_record), rec->name, rec->value, rec->type);
    send(*oc, wire::s2c_instance_variable);
  }
}

void Relay::on_instance_position(Conn& c, uint8_t, eng::Reader& r) {
  uint16_t wid = r.u16();
  auto pos = wire::read_4d(r);
  if (!pos || r.failed()) return r.fail();
  Player* p = world_.player(c.player);
  Session* s = world_.session(p->session);
  if (!s || !world_.instances(s->id).count(wid)) return;
  for (PlayerId m : s->members) {
    if (m == p->id) continue;
    Conn* oc = conn_of(m);
    if (!oc) continue;
    eng::Buffer& b = begin(*oc).build();
    b.write_u16(wid);
    wire::write_4d(b, *pos);
    send(*oc, wire::s2c_instance_position);
  }
}

// A handover gives the instance to the member who asks; every member,
// the new owner included, hears of it.
void Relay::on_instance_handover(Conn& c, uint8_t, eng::Reader& r) {
  uint16_t wid = r.u16();
  if (r.failed()) return;
  Player* p = world_.player(c.player);
  Session* s = world_.session(p->session);
  if (!s) return;
  auto& inst = world_.instances(s->id);
  auto it = inst.find(wid);
  if (it == inst.end()) return;
  it->second.owner = p->id;
  for (PlayerId m : s->members) {
    Conn* oc = conn_of(m);
    if (!oc) continue;
    auto& w = begin(*oc);
    w.build().write_u16(wid);
    oc->enc.players.write(w, static_cast<int64_t>(p->id));
    send(*oc, wire::s2c_instance_owner);
  }
}

void Relay::on_pong(Conn& c, uint8_t, eng::Reader&) {
  if (c.ping_sent_ms < 0) return;
  c.rtt_ms = now_ms_ - c.ping_sent_ms;
  c.ping_sent_ms = -1;
}

void Relay::on_game_version(Conn& c, uint8_t, eng::Reader&) {
  begin(c);
  send(c, wire::s2c_update_none);
}

// Kick, ban and unban act only for accounts with admin rights, which only
// the database grants (none by default); anyone else is refused.
void Relay::on_admin(Conn& c, uint8_t id, eng::Reader& r) {
  Player* p = world_.player(c.player);
  std::optional<int64_t> target;
  std::optional<std::string> text;
  if (id == wire::c2s_admin_unban) {
    text = wire::read_wire_string(r);
  } else {
    target = c.dec.players.read(r);
    text = wire::read_wire_string(r);
    if (id == wire::c2s_admin_ban) r.s32();
  }
  if (!text || r.failed()) return r.fail();
  if (!p->admin) {
    log("refused admin command " + std::to_string(id) + " from " + who(c) + ": no admin rights");
    return;
  }
  if (id == wire::c2s_admin_unban) {
    if (store_) store_->set_banned(*text, false);
    log("admin " + p->name + " unbanned " + *text);
    return;
  }
  Player* t = world_.player(static_cast<PlayerId>(*target));
  if (!t) return;
  if (id == wire::c2s_admin_ban && store_) store_->set_banned(t->name, true);
  log("admin " + p->name + (id == wire::c2s_admin_ban ? " banned " : " kicked ") + t->name);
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
  logout(*tc, kPresenceLogout);
}

// Game ini rules -------------------------------------------------------------

// A session's section belongs to its members; the version key to the
// configuration, which a client may raise but never lower; sizes are capped.
bool Relay::ini_write_allowed(const Player* p, const std::string& key, const TypedValue* v, std::string& why) {
  if (!p) { why = "not logged in"; return false; }
  if (key.empty() || key.size() > settings_.max_ini_key_bytes) { why = "key size"; return false; }
  auto [section, name] = GameIni::split(key);
  if (auto sid = session_section(section); sid && *sid != p->session) {
    why = "not a member of session " + section;
    return false;
  }
  if (key == kVersionKey) {
    const auto* cur = world_.ini().find(key);
    double now = cur && cur->value.value.is_number() ? cur->value.value.num() : settings_.newest_version;
    if (!v || !v->value.is_number() || v->value.num() < now) { why = "the version is never lowered"; return false; }
  }
  if (!v) return true;
  if (value_bytes(v->value) > settings_.max_ini_value_bytes) { why = "value size"; return false; }
  const auto* old = world_.ini().find(key);
  size_t after = world_.ini().bytes() + GameIni::entry_bytes(key, *v) - (old ? GameIni::entry_bytes(key, old->value) : 0);
  if (after > settings_.max_ini_bytes) { why = "the game ini is full"; return false; }
  if (!old) {
    if (world_.ini().size() >= settings_.max_ini_keys) { why = "too many keys"; return false; }
    if (session_section(section) && world_.ini().section_size(section) >= settings_.max_ini_section_keys) {
      why = "too many keys in the section";
      return false;
    }
  }
  return true;
}

// The writer's copy already holds the refused change; the stored value (or
// its absence) goes back so that the copy matches the service again.
void Relay::ini_refused(Conn& c, const std::string& key, const std::string& why) {
  log("refused game ini change of '" + eng::utf8_cut_bytes(key, 60) + "' from " + who(c) + ": " + why);
  if (const auto* e = world_.ini().find(key)) send_ini_value(c, key, e->value);
  else send_ini_delete(c, key);
}

}  // namespace svc
