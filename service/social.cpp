// Friends between accounts, team scores, the versus, the package chat and
// timed bans.
//
//   friends   58: a request each way makes a friendship; notices at login
//             and logout (46, 47, 48)
//   teams     7: per session, to every member, the sender included
//   versus    19 at the set number of members, 90 every 5 s, 91 ends it and
//             moves every member to a hub
//   chat      10 to the session, or with 11 to the sender's team; capped
//   bans      timed bans in memory
#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/base/text.h"
#include "service/features.h"

namespace svc {

namespace {

// Answers the social messages and adds the feature part of login and logout, all on the state
// behind features_. features_login creates the player's entry in logins, which friend requests and
// notices read to tell accounts from guests, and features_logout erases it once the friends have
// been told. Each outgoing message is built between begin and send on the receiver's connection,
// one finished before the next is begun. A versus ends through Relay::move, so its members leave
// with the same presence and list messages as in an ordinary join. Timed bans are kept by name key
// and compared with the relay's clock.
enum : uint8_t { friend_refused = 0, friend_made = 1, friend_waiting = 2, friend_already = 3 };

}  // namespace

// -- Friends -----------------------------------------------------------------------

namespace {

void write_friend(eng::Buffer& b, const FriendUser& u) {
  b.write_u32(u.id);
  wire::write_wire_string(b, u.name);
}

}  // namespace

// Requests have a direction: when A names B the result is friend_waiting and B is sent nothing;
// when B later names A, both directions exist and the result is friend_made. A guest, an unknown
// account and one's own name are refused alike.
void Relay::on_friend_request(Conn& c, uint8_t, eng::Reader& r) {
  auto name = wire::read_wire_string(r);
  if (!name) return r.fail();
  FeatureState& f = *features_;
  const LoginFeatures& me = f.logins[c.player];
  const std::string target = name_key(*name);
  uint8_t result = friend_refused;
  if (!me.account || !accounts_.exists(*name) || target == me.key) {
    result = friend_refused;
  } else if (f.friends(me.key, target)) {
    result = friend_already;
  } else if (f.friends_of(me.key).size() >= settings_.features.max_friends) {
    result = friend_refused;
  } else {
    // Recorded before friends() is asked again, because this request may be the one that completes
    // the pair.
    f.requests.emplace(me.key, target);
    f.store_request(me.key, target);
    result = f.friends(me.key, target) ? friend_made : friend_waiting;
  }
  begin(c).build().write_u8(result);
  send(c, wire::s2c_friend_request_result);
  if (result == friend_refused) return refuse(c, "friend requests", "'" + escaped(eng::utf8_cut_bytes(*name, 40)) + "'");
  if (result != friend_made) return;
  // Both learn of the other at once, with the other's presence.
  Player* self = world_.player(c.player);
  const FriendUser& mine = f.user(me.key, self->name);
  const FriendUser& theirs = f.user(target, *name);
  write_friend(begin(c).build(), theirs);
  send(c, wire::s2c_friend);
  Player* other = world_.player_by_name(*name);
  // A guest may be using the friend's name, so the login must belong to the account before its
  // connection is told. Without one, only the asker hears of the new friendship.
  Conn* oc = other && f.logins[other->id].account ? conn_of(*other) : nullptr;
  if (!oc) return;
  write_friend(begin(c).build(), theirs);
  send(c, wire::s2c_friend_online);
  write_friend(begin(*oc).build(), mine);
  send(*oc, wire::s2c_friend);
  write_friend(begin(*oc).build(), mine);
  send(*oc, wire::s2c_friend_online);
}

namespace {

// The players logged in to the accounts of those name keys.
std::vector<PlayerId> online(const std::unordered_map<PlayerId, LoginFeatures>& logins,
                             const std::vector<std::string>& keys) {
  // Walks all logins once per key. An account logged in more than once gives each of its players,
  // and guests are passed over even if their name matches.
  std::vector<PlayerId> out;
  for (const auto& key : keys)
    for (const auto& [pid, lf] : logins)
      if (lf.account && lf.key == key) out.push_back(pid);
  return out;
}

}  // namespace

// -- Teams ---------------------------------------------------------------------------

void Relay::on_team_score(Conn& c, uint8_t, eng::Reader& r) {
  const uint8_t team = r.u8();
  const float score = r.f32();
  if (r.failed()) return;
  if (!std::isfinite(score)) return refuse(c, "team scores", "not a number");
  Player* p = world_.player(c.player);
  features_->team_scores[p->session][team] = score;
  each_member(*p, true, [&](Conn& oc) {
    eng::Buffer& b = begin(oc).build();
    b.write_u8(team);
    b.write_f32(score);
    send(oc, wire::s2c_team_score);
  });
}

// -- Versus ---------------------------------------------------------------------------

bool Relay::versus_running(SessionId id) const { return features_->versus.count(id) > 0; }

// One member's message ends the versus for everyone. The same message from the others then finds
// no versus in their session and does nothing.
void Relay::on_versus_end(Conn& c, uint8_t, eng::Reader&) {
  Player* p = world_.player(c.player);
  if (versus_running(p->session)) end_versus(p->session);
}

// The clients have dropped each other: every member goes to a hub, as if
// it had joined one.
void Relay::end_versus(SessionId id) {
  features_->versus.erase(id);
  Session* s = world_.session(id);
  if (!s) return;
  // A copy, because each move below takes a player out of the session's own list, and the session
  // itself ends with its last member.
  const std::vector<PlayerId> members = s->members;
  for (PlayerId m : members)
    if (Conn* mc = conn_of(m)) {
      // The message has no body. Every member gets it before the first one is moved, so it comes
      // ahead of the presence messages that the moves cause.
      begin(*mc);
      send(*mc, wire::s2c_versus_end);
    }
  log("versus in session " + std::to_string(id) + " ended");
  for (PlayerId m : members) {
    Player* p = world_.player(m);
    // Asked anew for each member, since every move takes up a place. When no hub has room, the
    // player stays where it is.
    Session* hub = world_.hub_with_room();
    if (p && hub && p->session == id) move(*p, *hub, presence_enter);
  }
}

// -- Chat ------------------------------------------------------------------------------

namespace {
constexpr size_t max_chat_bytes = 255;
}

void Relay::on_chat(Conn& c, uint8_t id, eng::Reader& r) {
  ConnFeatures& cf = features_->conns[c.id];
  if (id == wire::c2s_chat_mode) {
    const uint8_t flag = r.u8();
    if (!r.failed()) cf.team_only = flag != 0;
    return;
  }
  const uint32_t colour = r.u32();
  auto text = wire::read_wire_string(r);
  if (!text || r.failed()) return r.fail();
  if (text->size() > max_chat_bytes) return refuse(c, "chat", "line too long");
  const double rate = settings_.features.max_chat_per_second;
  // The bucket refills per millisecond and holds one second's worth: at the default of 5 that is
  // 0.005 a millisecond, so five lines at once and then one every 200 ms.
  if (!cf.chat.take(rate / 1000, rate, now_ms_)) return refuse(c, "chat", "over its rate");
  Player* p = world_.player(c.player);
  const TypedValue* team = p->var("team");
  each_member(*p, false, [&](Conn& oc) {
    if (cf.team_only) {
      Player* o = world_.player(oc.player);
      const TypedValue* their = o ? o->var("team") : nullptr;
      // Teams are compared as text from the players' "team" variables, not from the team scores. A
      // sender without that variable reaches nobody in team mode.
      if (!team || !their || team->value.str() != their->value.str()) return;
    }
    auto& w = begin(oc);
    // The sender's id goes through the receiver's own encoder, so the frame cannot be built once
    // and shared.
    oc.enc().players.write(w, static_cast<int64_t>(p->id));
    w.build().write_s32(static_cast<int32_t>(colour));
    wire::write_wire_string(w.build(), *text);
    send(oc, wire::s2c_chat);
  });
}

// -- Bans ----------------------------------------------------------------------------------

void Relay::ban(const std::string& name, int32_t minutes) {
  // Negative minutes lift the ban, and a new ban replaces the old one even if it is shorter. Ten
  // minutes end at now_ms_ + 600000; zero ends at once, as banned_now needs a time still ahead.
  // The product is taken in 64 bits, since 32 would overflow beyond 35791 minutes.
  if (minutes < 0) features_->timed_bans.erase(name_key(name));
  else features_->timed_bans[name_key(name)] = now_ms_ + int64_t{minutes} * 60'000;
}

// An expired ban is removed when its name is next looked up; there is no timer for it.
bool Relay::banned_now(const std::string& name) {
  auto it = features_->timed_bans.find(name_key(name));
  if (it == features_->timed_bans.end()) return false;
  if (now_ms_ < it->second) return true;
  features_->timed_bans.erase(it);
  return false;
}

// -- Login and logout ---------------------------------------------------------------------

namespace {
// The service time counts from 2024-01-01 00:00 UTC, so it fits s32 until 2092.
constexpr int64_t service_epoch = 1704067200;
}

void Relay::features_login(Conn& c, Player& p, bool account) {
  FeatureState& f = *features_;
  LoginFeatures& lf = f.logins[p.id] = LoginFeatures{account, name_key(p.name), {}};
  for (const auto& [id, list] : f.lists) {
    eng::Buffer& b = begin(c).build();
    b.write_u32(id);
    wire::write_wire_string(b, list.def.title);
    send(c, wire::s2c_highscore_list);
    send_highscore_list(c, id);
  }
  // An account's progress is kept under its name key and outlasts the login. A guest's sits in the
  // login entry and goes with it at logout.
  const AccountData& data = account ? f.accounts[lf.key] : lf.data;
  auto definitions = [&](const std::vector<NamedDef>& defs, uint8_t id) {
    for (const auto& d : defs) {
      eng::Buffer& b = begin(c).build();
      b.write_u32(d.id);
      // The text goes before the short name, the reverse of their order in NamedDef; both are
      // strings, so the compiler would not notice a swap.
      wire::write_wire_string(b, d.text);
      wire::write_wire_string(b, d.short_name);
      send(c, id);
    }
  };
  definitions(settings_.features.achievements, wire::s2c_achievement_def);
  for (uint32_t id : data.reached) {
    begin(c).build().write_u32(id);
    send(c, wire::s2c_achievement_reached);
  }
  definitions(settings_.features.statistics, wire::s2c_statistic_def);
  for (const auto& [id, v] : data.values) {
    eng::Buffer& b = begin(c).build();
    b.write_u32(id);
    b.write_f64(v);
    send(c, wire::s2c_statistic_value);
  }
  if (account) {
    const FriendUser& me = f.user(lf.key, p.name);
    for (const auto& key : f.friends_of(lf.key)) {
      const FriendUser& u = f.user(key, key);
      write_friend(begin(c).build(), u);
      send(c, wire::s2c_friend);
    }
    for (PlayerId pid : online(f.logins, f.friends_of(lf.key))) {
      Conn* oc = conn_of(pid);
      if (!oc || pid == p.id) continue;
      write_friend(begin(c).build(), f.user(f.logins[pid].key, ""));
      send(c, wire::s2c_friend_online);
      write_friend(begin(*oc).build(), me);
      send(*oc, wire::s2c_friend_online);
    }
  }
  if (const auto& loc = settings_.features.location) {
    eng::Buffer& b = begin(c).build();
    b.write_u32(loc->isonum);
    for (const std::string* t : {&loc->code, &loc->name, &loc->languages}) wire::write_wire_string(b, *t);
    send(c, wire::s2c_location);
  }
  const auto& wall = settings_.features.wall_seconds;
  const int64_t now_s = wall ? wall()
                             : std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
  // One hour past the epoch, 1704070800 is sent as 3600. The clamp makes a clock far off the mark
  // send the nearest limit instead of a wrapped number.
  begin(c).build().write_s32(static_cast<int32_t>(std::clamp<int64_t>(now_s - service_epoch, INT32_MIN, INT32_MAX)));
  send(c, wire::s2c_server_time);
}

void Relay::features_logout(Conn& c, Player& p) {
  FeatureState& f = *features_;
  auto it = f.logins.find(p.id);
  if (it == f.logins.end()) return;
  if (it->second.account) {
    const FriendUser& me = f.user(it->second.key, p.name);
    for (PlayerId pid : online(f.logins, f.friends_of(it->second.key))) {
      Conn* oc = conn_of(pid);
      if (!oc || pid == p.id) continue;
      write_friend(begin(*oc).build(), me);
      send(*oc, wire::s2c_friend_offline);
    }
  }
  // Locks belong to the connection, not the player, and 0 marks a block as free. Guests' locks are
  // released too.
  for (auto& [id, b] : f.blocks)
    if (b.lock == c.id) b.lock = 0;
  // Erased last, as the notices above still read the entry through it.
  f.logins.erase(it);
}

}  // namespace svc
