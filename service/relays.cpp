// Relays: own variables, shared globals, positions, P2P messages and synced
// instances, each passed on to the players who may hear it.
#include <algorithm>

#include "engine/base/text.h"
#include "service/conn.h"

namespace svc {

namespace {
bool sync_has_wire_id(uint8_t id) { return id != wire::c2s_sync_once && id != wire::c2s_sync_once_alt; }
}  // namespace

// Own variables go to the other members, never back to the sender. "name"
// and the position names as texts would let a player pose as another in
// the readers that find players by name or place, so they stop here.
void Relay::on_own_variable(Conn& c, uint8_t, eng::Reader& r) {
  auto rec = wire::read_variable(r, c.dec().slot(wire::Slot::own_variable));
  if (!rec) return r.fail();
  Player* p = world_.player(c.player);
  const std::string& n = rec->name;
  bool position_text = rec->value.is_text() && (n == "x" || n == "y" || n == "speed" || n == "direction");
  if (n == "name" || position_text || n.empty() || n.size() > settings_.max_name_bytes ||
      value_bytes(rec->value) > settings_.max_ini_value_bytes) {
    return refuse(c, "own variables", "'" + eng::utf8_cut_bytes(n, 40) + "' not allowed");
  }
  TypedValue v{rec->value, rec->type};
  TypedValue* old = p->var(n);
  size_t bytes = p->var_bytes + n.size() + value_bytes(v.value) - (old ? n.size() + value_bytes(old->value) : 0);
  if ((!old && p->vars.size() >= settings_.max_variables) || bytes > settings_.max_variable_bytes) {
    return refuse(c, "own variables", "its variables would be too many or too large");
  }
  p->var_bytes = bytes;
  if (old) *old = v;
  else p->vars.emplace_back(n, v);
  each_member(*p, false, [&](Conn& oc) { send_variable(oc, *p, n, v); });
}

// Shared globals belong to the whole game: stored, pushed at every login,
// and passed to every other logged-in client.
void Relay::on_global_variable(Conn& c, uint8_t, eng::Reader& r) {
  auto rec = wire::read_variable(r, c.dec().slot(wire::Slot::global_variable));
  if (!rec) return r.fail();
  if (rec->name.empty() || rec->name.size() > settings_.max_name_bytes ||
      value_bytes(rec->value) > settings_.max_ini_value_bytes) {
    return refuse(c, "globals", "'" + eng::utf8_cut_bytes(rec->name, 40) + "': size");
  }
  TypedValue v{rec->value, rec->type};
  auto& g = world_.globals();
  auto it = std::find_if(g.begin(), g.end(), [&](auto& e) { return e.first == rec->name; });
  if (it != g.end()) {
    it->second = v;
  } else if (g.size() < settings_.max_globals) {
    g.emplace_back(rec->name, v);
  } else {
    return refuse(c, "globals", "too many globals");
  }
  for (auto& [id, oc] : conns_)
    if (id != c.id && oc->player && !oc->closing) send_global(*oc, rec->name, v);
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
  each_member(*p, false, [&](Conn& oc) {
    auto& w = begin(oc);
    oc.enc().players.write(w, static_cast<int64_t>(p->id));
    w.build().write_bytes(payload);
    send(oc, static_cast<uint8_t>(wire::s2c_player_position + form));
  });
}

// Targets: 0 and -2 reach every member, the sender included; a player id
// only inside the sender's session; -1 the logged-in players outside it.
// The sender is always the connection's own player.
void Relay::on_p2p(Conn& c, uint8_t, eng::Reader& r) {
  auto msg = wire::read_p2p(r, c.dec().players);
  if (!msg || msg->values.size() > wire::max_p2p_values) return r.fail();
  int64_t target = msg->peer;
  Player* p = world_.player(c.player);
  // A message counts once more for every 16 members it reaches, so a flood
  // into a full hub cannot multiply; a game session's costs about one.
  size_t reach = 1;
  if (target == 0 || target == -2)
    if (Session* s = world_.session(p->session)) reach = s->members.size();
  if (!within(c, Rate::p2p, 1.0 + static_cast<double>(reach / 16))) return refuse(c, "p2p", "over its p2p rate");
  if (target == -1 && !within(c, Rate::p2p_outside)) return refuse(c, "p2p to -1", "over its rate for target -1");
  // The values are encoded once; only the sender's index differs per recipient.
  p2p_body_.seek(0);
  wire::write_p2p_body(p2p_body_, msg->id, msg->values);
  const std::span<const uint8_t> body(p2p_body_.data(), p2p_body_.tell());
  auto deliver = [&](Conn& to) {
    wire::send_p2p_body(to.w, to.enc().players, static_cast<int64_t>(p->id), body, wire::s2c_p2p);
    touch(to);
  };
  if (target == 0 || target == -2) {
    each_member(*p, true, deliver);
  } else if (target == -1) {
    if (!invitation_sound(*p, msg->id, msg->values)) return refuse(c, "p2p", "an invitation not in its sender's name");
    const bool invitation = msg->id == invitation_id;
    for (const auto& [id, o] : world_.players())
      if (o.session != p->session && (!invitation || eng::equals_nocase(o.name, msg->values[1].text())))
        if (Conn* oc = conn(o.conn)) {
          deliver(*oc);
          if (invitation) remember_invitation(*p, o, msg->values);
        }
  } else if (target > 0) {
    Player* o = world_.player(static_cast<PlayerId>(target));
    if (!o || o->session != p->session) {
      return refuse(c, "p2p", "message " + std::to_string(msg->id) + ", target not in the session");
    }
    if (Conn* oc = conn(o->conn)) deliver(*oc);
  }
}

// An invitation (P2P id 4 to the players outside the session) carries the
// inviter's name first and the invited player's second: it goes out only
// in its sender's own name, and only to the player it names, so it neither
// leaks to everyone outside nor poses as another's.
bool Relay::invitation_sound(const Player& p, int id, const std::vector<eng::Value>& values) const {
  if (id != invitation_id) return true;
  return values.size() >= 2 && values[0].is_text() && values[1].is_text() &&
         eng::equals_nocase(values[0].text(), p.name);
}

// An invitation that names the sender's own game session lets the invited
// player into it while it is private.
void Relay::remember_invitation(const Player& from, const Player& to, const std::vector<eng::Value>& values) {
  Session* s = world_.session(from.session);
  if (!s || s->hub() || values.size() < 3 || !values[2].is_number()) return;
  if (values[2].num() == static_cast<double>(s->id)) s->invited.insert(to.id);
}

// Sync messages: the head goes on as read; the variable records are read
// through this client's name cache and written anew for each recipient.
void Relay::on_sync(Conn& c, uint8_t id, eng::Reader& r) {
  bool with_id = sync_has_wire_id(id);
  auto head = wire::read_sync_header(r, with_id);
  if (!head) return r.fail();
  std::vector<wire::VariableRecord> vars;
  for (int i = 0; i < head->variable_count; ++i) {
    auto rec = wire::read_variable(r, c.dec().slot(wire::Slot::sync_message));
    if (!rec) return r.fail();
    vars.push_back(std::move(*rec));
  }
  Player* p = world_.player(c.player);
  Session* s = world_.session(p->session);
  if (!s) return;
  if (with_id) {
    uint16_t start = SyncRanges::start(p->range);
    if (head->wire_id < start || head->wire_id > SyncRanges::max(p->range)) {
      return refuse(c, "syncs", "wire id " + std::to_string(head->wire_id) + " outside its range");
    }
    world_.instances(s->id)[head->wire_id] = Instance{p->id, id};
  }
  each_member(*p, false, [&](Conn& oc) {
    auto& w = begin(oc);
    oc.enc().players.write(w, static_cast<int64_t>(p->id));
    wire::write_sync_header(w.build(), *head, with_id);
    for (const auto& v : vars)
      wire::write_variable_as(w, oc.enc().slot(wire::Slot::sync_message), v.name, v.value, v.type);
    send(oc, id);
  });
}

void Relay::on_sync_destroy(Conn& c, uint8_t, eng::Reader& r) {
  uint16_t wid = r.u16();
  if (r.failed()) return;
  Player* p = world_.player(c.player);
  Session* s = world_.session(p->session);
  if (!s || world_.instances(s->id).erase(wid) == 0) return;
  each_member(*p, false, [&](Conn& oc) {
    begin(oc).build().write_u16(wid);
    send(oc, wire::s2c_sync_destroy);
  });
}

void Relay::on_instance_variable(Conn& c, uint8_t, eng::Reader& r) {
  uint16_t wid = r.u16();
  auto rec = wire::read_variable(r, c.dec().slot(wire::Slot::sync_record));
  if (!rec || r.failed()) return r.fail();
  Player* p = world_.player(c.player);
  Session* s = world_.session(p->session);
  if (!s || !world_.instances(s->id).count(wid)) return;
  each_member(*p, false, [&](Conn& oc) {
    auto& w = begin(oc);
    w.build().write_u16(wid);
    wire::write_variable_as(w, oc.enc().slot(wire::Slot::sync_record), rec->name, rec->value, rec->type);
    send(oc, wire::s2c_instance_variable);
  });
}

void Relay::on_instance_position(Conn& c, uint8_t, eng::Reader& r) {
  uint16_t wid = r.u16();
  auto pos = wire::read_4d(r);
  if (!pos || r.failed()) return r.fail();
  Player* p = world_.player(c.player);
  Session* s = world_.session(p->session);
  if (!s || !world_.instances(s->id).count(wid)) return;
  each_member(*p, false, [&](Conn& oc) {
    eng::Buffer& b = begin(oc).build();
    b.write_u16(wid);
    wire::write_4d(b, *pos);
    send(oc, wire::s2c_instance_position);
  });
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
  each_member(*p, true, [&](Conn& oc) {
    auto& w = begin(oc);
    w.build().write_u16(wid);
    oc.enc().players.write(w, static_cast<int64_t>(p->id));
    send(oc, wire::s2c_instance_owner);
  });
}

// An owner leaving its session (a move, logout, hang-up or kick) leaves no
// instance without an owner: each goes to the member present longest, and
// every remaining member hears of it.
void Relay::hand_over_instances(const Player& leaver) {
  Session* s = world_.session(leaver.session);
  if (!s) return;
  PlayerId heir = 0;
  for (PlayerId m : s->members)
    if (m != leaver.id && world_.player(m)) {
      heir = m;
      break;
    }
  if (!heir) return;
  for (auto& [wid, inst] : world_.instances(s->id)) {
    if (inst.owner != leaver.id) continue;
    inst.owner = heir;
    for (PlayerId m : s->members) {
      Conn* oc = m == leaver.id ? nullptr : conn_of(m);
      if (!oc || oc->closing) continue;
      auto& w = begin(*oc);
      w.build().write_u16(wid);
      oc->enc().players.write(w, static_cast<int64_t>(heir));
      send(*oc, wire::s2c_instance_owner);
    }
  }
}

// A range counts as held where live instances carry its wire ids.
std::set<int> Relay::ranges_in_use(const Session* only) {
  std::set<int> used;
  auto add = [&](SessionId id) {
    for (const auto& [wid, inst] : world_.instances(id)) used.insert(wid / SyncRanges::range_width);
  };
  if (only) add(only->id);
  else
    for (const auto& [id, s] : world_.sessions()) add(id);
  return used;
}

}  // namespace svc
