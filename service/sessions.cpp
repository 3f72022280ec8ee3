// Sessions: introducing players to each other, moves with their order,
// departures, emptied sessions, the lists, and the create and join requests.
#include <set>

#include "engine/base/text.h"
#include "service/conn.h"

namespace svc {

// Presence first, then the stored variables and the last position: the
// client sends only changes, so a newcomer would otherwise never learn them.
void Relay::introduce(Conn& to, const Player& who, uint8_t kind) {
  send_presence(to, kind, who);
  for (const auto& [name, v] : who.vars) send_variable(to, who, name, v);
  if (who.pos.known) send_position_full(to, who);
}

// A range may be shared only by players who never meet; on entering a
// session where someone holds the mover's range, or live instances there
// carry its wire ids, the mover gets another.
bool Relay::ensure_range(Player& p, const Session& to) {
  std::set<int> taken = ranges_in_use(&to);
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
      if (pc) send_presence(*pc, presence_leave, *o);
      send_presence(*oc, presence_leave, p);
    }
  }
  if (from) {
    hand_over_instances(p);
    if (auto gone = world_.leave(p)) session_emptied(*gone);
  }
  bool new_range = ensure_range(p, to);
  world_.enter(p, to);
  if (pc) {
    if (new_range) send_sync_range(*pc, p);
    send_session_list(*pc, p);
    pc->list_sent_ms = now_ms_;
  }
  for (PlayerId m : to.members) {
    if (m == p.id) continue;
    Player* o = world_.player(m);
    Conn* oc = conn_of(m);
    if (!o || !oc) continue;
    if (pc) introduce(*pc, *o, presence_enter);
    introduce(*oc, p, kind_for_others);
  }
  if (pc) send_session_changed(*pc, to.id);
  log("session change: " + p.name + " " + std::to_string(from) + " -> " + std::to_string(to.id) +
      " (" + std::to_string(to.members.size()) + " members)");
  lists_changed(from, to.id, p.id);
  features_entered(p, to);
}

void Relay::depart(Player& p, uint8_t kind_for_others) {
  SessionId from = p.session;
  if (Session* old = world_.session(from)) {
    for (PlayerId m : old->members) {
      if (m == p.id) continue;
      if (Conn* oc = conn_of(m)) send_presence(*oc, kind_for_others, p);
    }
  }
  hand_over_instances(p);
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
  features_session_emptied(id);
  log("session " + section + " ended" + (keys.empty() ? "" : ", " + std::to_string(keys.size()) + " keys deleted"));
}

// Browsers sit in hubs and read player counts from the list; members of the
// two sessions read their own count from it. A change only marks the lists
// owed: push_lists sends each member the newest one at most every
// list_push_interval_ms, so churn in one hub cannot multiply the output.
void Relay::lists_changed(SessionId a, SessionId b, PlayerId mover) {
  ++list_version_;
  for (SessionId id : {a, b}) {
    Session* s = world_.session(id);
    if (!s || s->hub()) continue;
    for (PlayerId m : s->members) {
      Conn* c = conn_of(m);
      if (!c || c->list_owed || m == mover) continue;
      c->list_owed = true;
      lists_owed_.push_back(c->id);
    }
  }
  // The mover had the newest list with its move.
  if (Conn* mc = conn_of(mover); mc && world_.player(mover)) mc->list_version = list_version_;
}

void Relay::push_lists() {
  auto due = [&](Conn& c) { return now_ms_ - c.list_sent_ms >= settings_.list_push_interval_ms; };
  auto push = [&](Conn& c, Player& p) {
    send_session_list(c, p);
    c.list_version = list_version_;
    c.list_sent_ms = now_ms_;
    c.list_owed = false;
  };
  if (lists_pushed_ != list_version_) {
    bool all = true;
    for (auto& [id, s] : world_.sessions()) {
      if (!s.hub()) break;  // hubs have the lowest ids
      for (PlayerId m : s.members) {
        Player* p = world_.player(m);
        Conn* c = conn_of(m);
        if (!p || !c || c->closing || c->list_version == list_version_) continue;
        if (due(*c)) push(*c, *p);
        else all = false;
      }
    }
    if (all) lists_pushed_ = list_version_;
  }
  std::vector<ConnId> later;
  for (ConnId id : lists_owed_) {
    Conn* c = conn(id);
    if (!c || !c->list_owed || c->closing) continue;
    Player* p = world_.player(c->player);
    if (!p) {
      c->list_owed = false;
      continue;
    }
    if (c->list_version == list_version_) c->list_owed = false;
    else if (due(*c)) push(*c, *p);
    else later.push_back(id);
  }
  lists_owed_.swap(later);
}

void Relay::logout(Conn& c, uint8_t kind_for_others) {
  Player* p = world_.player(c.player);
  c.player = 0;
  c.logged_out_ms = now_ms_;  // the login time-out counts from here
  if (!p) return;
  log("logout: " + p->name);
  features_logout(c, *p);
  depart(*p, kind_for_others);
  world_.remove_player(p->id);
}

void Relay::on_session_create(Conn& c, uint8_t, eng::Reader& r) {
  uint8_t type = r.u8();
  auto tag = wire::read_wire_string(r);
  if (!tag || r.failed()) return r.fail();
  Player* p = world_.player(c.player);
  if (!within(c, Rate::moves)) return move_refused(c, *p, "over its rate");
  Session* s = world_.create_session(type, eng::utf8_cut_bytes(*tag, settings_.max_name_bytes));
  if (!s) return move_refused(c, *p, "no session id left");
  s->creator = p->id;
  log("session " + std::to_string(s->id) + " created by " + p->name + " (type " + std::to_string(type) + ")");
  move(*p, *s, presence_enter);
}

// A move that cannot happen (or comes over the rate) is answered with the
// current session, so the client's fallbacks run instead of waiting for an
// answer that never comes.
void Relay::move_refused(Conn& c, const Player& p, const std::string& why) {
  refuse(c, "session moves", why);
  send_session_changed(c, p.session);
}

void Relay::on_session_join(Conn& c, uint8_t, eng::Reader& r) {
  uint16_t id = r.u16();
  if (r.failed()) return;
  Player* p = world_.player(c.player);
  if (!within(c, Rate::moves)) return move_refused(c, *p, "over its rate");
  Session* s = world_.session(id);
  size_t cap = s && s->hub() ? max_hub_members : max_session_members;
  if (s && versus_running(s->id)) return move_refused(c, *p, "join of " + std::to_string(id) + ": a versus runs");
  if (!s || s->id == p->session || s->members.size() >= cap)
    return move_refused(c, *p, "join of " + std::to_string(id) + ": " +
                                   (!s ? "no such session" : s->id == p->session ? "already there" : "session full"));
  if (private_to(*s, *p)) return move_refused(c, *p, "join of " + std::to_string(id) + ": private, not invited");
  move(*p, *s, presence_enter);
}

// The session list shows every session to every client: the service, not
// the browser, keeps a private session to the players invited to it.
bool Relay::private_to(const Session& s, const Player& p) {
  if (s.hub()) return false;
  const auto* key = world_.ini().find(std::to_string(s.id) + ">private");
  if (!key || !key->value.value.is_number() || key->value.value.num() != 1) return false;
  return !s.invited.count(p.id) && !s.former_members.count(p.id);
}

}  // namespace svc
