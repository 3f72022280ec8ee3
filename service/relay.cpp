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
#include "service/store.h"

namespace svc {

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
  const auto* v = world_.ini().find(version_key());
  if (!v || !v->value.value.is_number() || v->value.value.num() < settings_.newest_version)
    world_.ini().put(version_key(), TypedValue{settings_.newest_version, -1});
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
  c->heard_ms = now_ms;
  conns_[id] = std::move(c);
  log("connection " + std::to_string(id) + " from " + peer);
}

void Relay::received(ConnId id, std::span<const uint8_t> bytes, int64_t now_ms) {
  now_ms_ = now_ms;
  Conn* c = conn(id);
  if (!c || c->closing) return;
  c->heard_ms = now_ms;
  c->in.insert(c->in.end(), bytes.begin(), bytes.end());
  parse(*c);
  flush();
}

void Relay::closed(ConnId id, int64_t now_ms) {
  now_ms_ = now_ms;
  Conn* c = conn(id);
  if (!c) return;
  if (c->player) logout(*c, presence_logout);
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
        drop(*c);
      }
      continue;
    }
    if (now_ms - c->heard_ms > settings_.silence_timeout_ms) {
      log("dropped " + who(*c) + ": nothing heard for " + std::to_string((now_ms - c->heard_ms) / 1000) + " s");
      drop(*c);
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
  to.enc.players.write(w, static_cast<int64_t>(who.id));
  if (kind == presence_login || kind == presence_enter) wire::write_wire_string(w.build(), who.name);
  send(to, wire::s2c_player_presence);
}

void Relay::send_variable(Conn& to, const Player& owner, const std::string& name, const TypedValue& v) {
  auto& w = begin(to);
  to.enc.players.write(w, static_cast<int64_t>(owner.id));
  write_typed(w, to.enc.slot(wire::Slot::own_variable), name, v);
  send(to, wire::s2c_player_variable);
}

void Relay::send_global(Conn& to, const std::string& name, const TypedValue& v) {
  auto& w = begin(to);
  write_typed(w, to.enc.slot(wire::Slot::global_variable), name, v);
  send(to, wire::s2c_global_variable);
}

void Relay::send_position_full(Conn& to, const Player& who) {
  auto& w = begin(to);
  to.enc.players.write(w, static_cast<int64_t>(who.id));
  wire::write_4d(w.build(), wire::Pos4D{who.pos.x, who.pos.y, who.pos.speed, who.pos.direction});
  send(to, wire::s2c_player_position_full);
}

void Relay::send_ini_value(Conn& to, const std::string& key, const TypedValue& v) {
  auto& w = begin(to);
  write_typed(w, to.enc.slot(wire::Slot::game_ini), key, v);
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
  c.next_ping_ms = now_ms_ + settings_.ping_interval_ms;
}

// Connection handlers --------------------------------------------------------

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
  if (c.player) return refuse(wire::login_already_logged_in, "already logged in");
  if (!name_allowed(*name)) return refuse(wire::login_invalid_name, "name not allowed");
  if (world_.player_by_name(*name)) return refuse(wire::login_name_in_use, "name in use");
  if (world_.player_count() >= settings_.max_players) return refuse(wire::login_server_full, "service full");
  if (store_ && store_->banned(*name)) return refuse(wire::login_banned_game, "banned");
  bool has_account = accounts_.exists(*name);
  if (mode == 2) return refuse(has_account ? wire::login_password_required : wire::login_no_account, "token logins are not offered");
  if (mode == 1) {
    if (!has_account) return refuse(wire::login_no_account, "no such account");
    uint8_t code = accounts_.check_login(*name, *digest_b, now_ms_);
    if (code != Accounts::login_accepted) return refuse(code, "password check failed");
  } else if (has_account) {
    return refuse(wire::login_password_required, "the name has an account");
  }
  Session* hub = world_.hub_with_room();
  if (!hub) return refuse(wire::login_server_full, "every hub is full");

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
  for (const auto& [gname, v] : world_.globals()) send_global(c, gname, v);
  send_sync_range(c, p);
  send_login_result(c, 1, 0);
  if (p.admin) {
    begin(c).build().write_u8(1);
    send(c, wire::s2c_admin_rights);
  }
  log("login: " + p.name + " as player " + std::to_string(p.id) + " on " + who(c) +
      (mode == 1 ? " with a password" : ""));
  move(p, *hub, presence_login);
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

void Relay::on_register(Conn& c, uint8_t, eng::Reader& r) {
  auto name = wire::read_wire_string(r), pass = wire::read_wire_string(r), again = wire::read_wire_string(r),
       mail = wire::read_wire_string(r);
  if (!name || !pass || !again || !mail) return r.fail();
  RegisterCode code = accounts_.register_account(*name, *pass, *again, *mail);
  // The password never reaches the log, nor the mail address.
  if (code == register_ok) log("account registered: " + *name);
  else log("registration refused for " + who(c) + ": code " + std::to_string(code));
  begin(c).build().write_u8(code);
  send(c, wire::s2c_register_result);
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
  logout(*tc, presence_logout);
}

}  // namespace svc
