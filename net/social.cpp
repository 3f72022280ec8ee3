// The service's smaller features: its own friend list, teams and team
// scores, the versus state, the admin commands, the location, the update
// check, the service time, and the wire side of the package chat.
//
//   friends    readers, the request, received friends and notices
//   teams      own team, auto join by weight, team members, team scores
//   versus     readers, the end request, begin/time/end received
//   admin      kick, ban, unban
//   location, update, time
//   chat       the two senders, the line lists' one append, the box's callback
//              slots, the received line into the lists
//   actions    friend notices and request result, versus, chat
#include <algorithm>

#include "engine/base/text.h"
#include "net/client_parts.h"

namespace net {

// Holds the client's friends, teams, versus state, location, service time and chat in
// p.features.social, with readers over that state and senders to the service. Received frames
// enter at receive_social, which checks and stores the data at once. What the game must be told is
// queued as an action, and handle_social_action later shows the notice or runs the callback.
// Callbacks therefore see state that is already updated, and a team score or the end of a versus
// takes effect here when the service reports it, not when it is requested.
void Social::clear_login() {
  friends.clear();
  friend_order.clear();
  // Scores are stored under the team byte as received, so entries for teams 10 to 255 outlast
  // this, as do the own team, the versus state and the chat lines.
  for (int t = 0; t <= 9; ++t) team_scores.erase(t);
}

namespace {

const Social::Friend* find_friend(const Parts& p, int64_t id) {
  // The range check must come before the narrowing cast: 4294967301 would otherwise wrap to 5 and
  // find friend 5.
  if (id < 0 || id > UINT32_MAX) return nullptr;
  auto it = p.features.social.friends.find(static_cast<uint32_t>(id));
  return it == p.features.social.friends.end() ? nullptr : &it->second;
}

}  // namespace

// -- Friends ---------------------------------------------------------------------

int Client::cvn_friend_count() const { return static_cast<int>(p_->features.social.friend_order.size()); }
int64_t Client::cvn_friend_get(int64_t index) const {
  const auto& o = p_->features.social.friend_order;
  // Out of range gives 0 here, not -1 as cvn_highscore_list_id does.
  return index >= 0 && index < static_cast<int64_t>(o.size()) ? o[static_cast<size_t>(index)] : 0;
}
int Client::cvn_friend_isonline(int64_t id) const {
  auto* f = find_friend(*p_, id);
  return f && f->online;
}
std::string Client::cvn_friend_name(int64_t id) const {
  auto* f = find_friend(*p_, id);
  return f ? f->name : "";
}
// The last result received. Sending a new request does not reset it, so it may still be the answer
// to an earlier one.
int Client::cvn_friend_request_result() const { return p_->features.social.friend_request_result; }

namespace {
void XServer_friend_send_request(Parts& p, const std::string& name) {
  wire::write_wire_string(p.client.XServer_preparesend(), name);
  p.client.XServer_send(wire::c2s_friend_request);
}
}  // namespace

void Client::cvn_friend_send_request(const std::string& name, NumberCallback result) {
  if (!result) {
    return XServer_error(
        "server_friend_send_request: Expected a string as the first arument and a real as the second argument. "
        "Keep in mind a callback script should be provided as a resource, not as a script. There shouldn't be "
        "quotes around the script name.");
  }
  // Stored before the request goes out. There is one slot, and it is kept after a result, so each
  // further result runs the latest callback.
  p_->features.social.friend_request = std::move(result);
  XServer_friend_send_request(*p_, name);
}

// -- Teams -------------------------------------------------------------------------

void Client::cvn_team_set_max(int n) {
  XServer_verify();
  // At least one team, so that the clamp in cvn_team_join has a valid range and cvn_team_auto_join
  // a team to weigh. An own team above a lowered maximum is not moved.
  p_->features.social.maxteam = std::max(1, n);
}

void Client::cvn_team_join(int team) {
  XServer_verify();
  Social& s = p_->features.social;
  // With a maximum of 4, team 7 becomes 4 and team -1 becomes 0. Team 0 can be joined here, but
  // cvn_team_auto_join does not choose it.
  s.team = std::clamp(team, 0, s.maxteam);
  // The clamped number is stored, not the argument. It uses the same "team" name under which the
  // other players' teams are read.
  p_->players.set_own_real("team", s.team);
}

int Client::cvn_team_get_current() {
  XServer_verify();
  return p_->features.social.team;
}

// Weight s / (n + 1) + 100 n over teams 1 .. max: the lightest wins, the
// lowest number among equals. The client does not count itself.
void Client::cvn_team_auto_join() {
  XServer_verify();
  int best = 1;
  double best_weight = 0;
  for (int t = 1; t <= p_->features.social.maxteam; ++t) {
    const double n = cvn_team_player_count(t);
    // A team with score 50 and one player weighs 50 / 2 + 100 = 125; one with score 30 and two
    // players weighs 30 / 3 + 200 = 210, so the first is joined. The + 1 keeps an empty team from
    // dividing by zero.
    const double w = cvn_team_score_get(t) / (n + 1) + 100 * n;
    // Team 1 always sets the first weight; compared with the initial 0, a positive weight would
    // never win. The strict comparison leaves ties with the lower number.
    if (t == 1 || w < best_weight) {
      best = t;
      best_weight = w;
    }
  }
  cvn_team_join(best);
}

eng::Value Client::cvn_team_find_player(PlayerId id) { return cvn_other_get(id, "team"); }

int Client::cvn_team_player_is_friend(PlayerId id) {
  XServer_verify();
  // A plain comparison of numbers: two players in team 0 count as friends too.
  return p_->features.social.team == cvn_other_get_real(id, "team");
}

int Client::cvn_team_player_count(int team) const {
  int n = 0;
  // The comparison adds 1 or 0. The list is walked anew on each call, so cvn_team_auto_join walks
  // it once per team.
  for (PlayerId id : p_->players.order) n += cvn_other_get_real(id, "team") == team;
  return n;
}

PlayerId Client::cvn_team_player_get(int team, int n) const {
  // n counts down on team members alone, as the team test comes first. With members 11 and 14 and
  // n = 1, player 11 lowers n to 0 and 14 is returned. A negative n, or one past the last member,
  // gives 0.
  for (PlayerId id : p_->players.order)
    if (cvn_other_get_real(id, "team") == team && n-- == 0) return id;
  return 0;
}

double Client::cvn_team_score_get(int team) const {
  const auto& m = p_->features.social.team_scores;
  auto it = m.find(team);
  // A team without a received score counts as 0, which is also where cvn_team_score_add starts
  // from.
  return it == m.end() ? 0 : it->second;
}

// The stored score changes only when the service sends it back.
void Client::cvn_team_score_set(int team, double score) {
  eng::Buffer& b = XServer_preparesend();
  b.write_u8(static_cast<uint8_t>(team));
  // Sent as a 32-bit float, so large whole scores lose their last digits: 16777217 goes out as
  // 16777216.
  b.write_f32(static_cast<float>(score));
  XServer_send(wire::c2s_team_score);
}

void Client::cvn_team_score_add(const eng::Value& team, const eng::Value& amount) {
  XServer_verify();
  if (!team.is_number() || !amount.is_number())
    return XServer_error("server_team_score_add: Got one or more string arguments, but expected two reals.");
  // The cast cuts toward zero, so team 2.7 is team 2.
  const int t = static_cast<int>(team.num());
  // The message carries the new total, not the difference: with 10 stored, adding 5 sends 15.
  cvn_team_score_set(t, cvn_team_score_get(t) + amount.num());
}

// -- Versus, admin -------------------------------------------------------------------

int Client::cvn_vs_ready() const { return p_->features.social.vs_ready; }
int Client::cvn_vs_time() const { return p_->features.social.vs_time; }
void Client::cvn_vs_end() {
  // The message has no fields but is still prepared before it is sent, as in the other senders.
  // vs_ready stays set until the service reports the end.
  XServer_preparesend();
  XServer_send(wire::c2s_versus_end);
}

void Client::cvn_admin_kick(PlayerId id, const std::string& reason) {
  // These two use the frame writer directly because the player id goes through the connection's
  // own encoder, which writes to the writer and not to a plain buffer. The id comes first, then
  // the reason.
  wire::FrameWriter& w = p_->connection.writer;
  w.begin();
  p_->connection.enc.players.write(w, id);
  wire::write_wire_string(w.build(), reason);
  w.send(wire::c2s_admin_kick);
}

void Client::cvn_admin_ban(PlayerId id, const std::string& reason, int32_t number) {
  wire::FrameWriter& w = p_->connection.writer;
  w.begin();
  p_->connection.enc.players.write(w, id);
  wire::write_wire_string(w.build(), reason);
  // The number follows the reason; up to there the fields are those of a kick.
  w.build().write_s32(number);
  w.send(wire::c2s_admin_ban);
}

// Takes a name where kick and ban take a player id.
void Client::cvn_admin_unban(const std::string& name) {
  wire::write_wire_string(XServer_preparesend(), name);
  XServer_send(wire::c2s_admin_unban);
}

// -- Location, update, time ------------------------------------------------------------

uint32_t Client::cvn_location_isonum() const { return p_->features.social.loc_isonum; }
std::string Client::cvn_location_countrycode() const { return p_->features.social.loc_countrycode; }
std::string Client::cvn_location_countryname() const { return p_->features.social.loc_countryname; }
std::string Client::cvn_location_languages() const { return p_->features.social.loc_languages; }

int Client::cvn_update_check() const {
  const Social& s = p_->features.social;
  // Three states: -1 until the service has answered, then 1 or 0 for an update or none.
  return s.received_update ? s.update_available : -1;
}

namespace {
[[noreturn]] void unsupported(Parts& p, const char* routine) {
  p.host.platform().fatal(std::string(routine) + " is not supported in this edition of Corvane Server :(");
}
}  // namespace

void Client::cvn_update_start() { unsupported(*p_, "cvn_update_start"); }
void Client::cvn_update_progress() { unsupported(*p_, "cvn_update_progress"); }
void Client::cvn_update_isfinished() { unsupported(*p_, "cvn_update_isfinished"); }
void Client::cvn_update_apply() { p_->features.social.update_canapply = false; }
int Client::cvn_update_canapply() const { return p_->features.social.update_canapply; }

int Client::cvn_update_has_updated() {
  const auto args = p_->host.command_line();
  // The size test guards the read of args[1]. The switch counts in that position alone, not
  // further along the command line.
  return args.size() >= 2 && args[1] == "-update";
}

namespace {
double local_seconds(Parts& p) { return static_cast<double>(p.host.platform().now_us()) / 1000000.0; }
}  // namespace

// subtract_time is the local clock minus the service's at the last time message. If 1000 arrived
// at local second 40, it is -960, and at local second 45 this gives 45 + 960 = 1005.
double Client::cvn_time() { return local_seconds(*p_) - p_->features.social.subtract_time; }

// -- Chat ----------------------------------------------------------------------------------

void Client::XServer_chat_send_message(const std::string& text, uint32_t colour) {
  eng::Buffer& b = XServer_preparesend();
  b.write_u32(colour);
  wire::write_wire_string(b, text);
  XServer_send(wire::c2s_chat);
}

void Client::XServer_chat_set_mode(bool team_only) {
  XServer_preparesend().write_u8(team_only ? 1 : 0);
  XServer_send(wire::c2s_chat_mode);
}

void PackageChat::append(ChatLine line) {
  // The oldest line is at the front and goes before the new one is added, so a full list stays at
  // max_lines.
  if (lines_.size() >= max_lines) lines_.pop_front();
  lines_.push_back(std::move(line));
}

const std::deque<ChatLine>& Client::chat_lines() const { return p_->features.social.package_chat.lines(); }
double Client::chat_highlight() const { return p_->features.social.package_chat.highl; }
PackageChat& Client::package_chat() { return p_->features.social.package_chat; }

// A routine that does not exist leaves the slot; the set-up check comes
// after the argument's, as for the other setters of the chat box.
void Client::cvn_script_set_chat_verify(PackageChat::Verify f) {
  set_slot(*p_, p_->features.social.package_chat.verify, std::move(f));
  XServer_verify();
}
void Client::cvn_script_set_drawchat(PackageChat::Draw f) {
  set_slot(*p_, p_->features.social.package_chat.colorscript, std::move(f));
}

// Run from run_chat when the queued action is handled, not while the frame is being read.
void Client::cvn_script_set_chat_receive(ChatCallback f) {
  set_slot(*p_, p_->features.social.chat_receive, std::move(f));
}
void Client::cvn_script_set_vs_begin(PlainCallback f) { set_slot(*p_, p_->features.social.vs_begin, std::move(f)); }
void Client::cvn_script_set_vs_end(PlainCallback f) { set_slot(*p_, p_->features.social.vs_end, std::move(f)); }

// -- Received ----------------------------------------------------------------------------

namespace {

void receive_friend(Parts& p, uint8_t id, eng::Reader& r) {
  uint32_t user = r.u32();
  auto name = wire::read_wire_string(r);
  // The name is checked for the online and offline notices as well, so a notice with an unreadable
  // name is dropped whole.
  if (!name || !r.ok()) return;
  Social& s = p.features.social;
  auto it = s.friends.find(user);
  if (id == wire::s2c_friend) {
    if (it != s.friends.end()) return;  // a known friend keeps its record
    // A new friend starts as offline; a separate online notice has to follow this message to
    // change that.
    s.friends[user] = Social::Friend{*name, user, false};
    s.friend_order.push_back(user);
    if (p.host.debug_mode()) p.debug("Friend " + *name);
    return;
  }
  if (it == s.friends.end()) return;  // the name in the notice is not used
  const bool online = id == wire::s2c_friend_online;
  it->second.online = online;
  // Queued without comparing the old state, so a repeated notice is reported again.
  p.actions.push(Action{online ? action_friend_online : action_friend_offline, user, {}, {}});
}

void receive_chat(Parts& p, eng::Reader& r) {
  auto sender = p.connection.dec.players.read(r);
  int32_t colour = r.s32();
  auto text = wire::read_wire_string(r);
  // The three fields are read in wire order first and judged together, so a bad sender or text
  // queues nothing.
  if (!sender || !text || !r.ok()) return;
  const auto length = static_cast<double>(eng::utf8_length(*text));
  // run_chat takes the colour and the text by position, as args[0] and args[1], so their order
  // here must match.
  p.actions.push(Action{action_chat, *sender, {eng::Value(colour), eng::Value(*text), eng::Value(length)},
                        {"", "", ""}});
}

// The versus is over: the clients have dropped each other, so the players'
// and the sync records go; their instances stay until the game removes them.
void receive_versus_end(Parts& p) {
  // The end callback runs when this action is handled. By then the records cleared below are gone,
  // so it cannot read the players' values from them.
  p.actions.push(Action{action_versus_end, 0, {}, {}});
  p.features.social.vs_ready = false;
  p.players.others.clear();
  // The order list has to go with the map, as the team functions walk it and look up each id.
  p.players.order.clear();
  clear_sync_records(p);
}

}  // namespace

void receive_social(Parts& p, const wire::Frame& f, eng::Reader& r) {
  Social& s = p.features.social;
  switch (f.id) {
    case wire::s2c_friend:
    case wire::s2c_friend_online:
    case wire::s2c_friend_offline: return receive_friend(p, f.id, r);
    case wire::s2c_friend_request_result: {
      uint8_t result = r.u8();
      if (!r.ok()) return;
      s.friend_request_result = result;
      // The callback gets its number from args[0]; from holds the same value.
      p.actions.push(Action{action_friend_request_result, result, {eng::Value(result)}, {""}});
      return;
    }
    case wire::s2c_team_score: {
      uint8_t team = r.u8();
      float score = r.f32();
      if (r.ok()) s.team_scores[team] = score;
      return;
    }
    case wire::s2c_chat: return receive_chat(p, r);
    case wire::s2c_versus_begin:
      s.vs_ready = true;
      p.actions.push(Action{action_versus_begin, 0, {}, {}});
      return;
    case wire::s2c_versus_time: {
      int32_t left = r.s32();
      if (!r.ok()) return;
      s.vs_time = left;
      if (p.options.show_errors) p.debug("Time left: " + std::to_string(left));
      return;
    }
    case wire::s2c_versus_end: return receive_versus_end(p);
    case wire::s2c_server_time: {
      int32_t seconds = r.s32();
      // The counterpart of cvn_time: each time message sets the difference between the clocks
      // anew.
      if (r.ok()) s.subtract_time = local_seconds(p) - seconds;
      return;
    }
    case wire::s2c_update_available:
    case wire::s2c_update_none:
      // Two message ids share this case and the id itself is the answer. received_update is what
      // lets cvn_update_check stop returning -1.
      s.update_available = f.id == wire::s2c_update_available;
      s.received_update = true;
      return;
    case wire::s2c_location: {
      uint32_t iso = r.u32();
      // The declarators are evaluated from left to right, so code, name and languages are read in
      // the order they arrive; reordering them would swap the fields.
      auto code = wire::read_wire_string(r), name = wire::read_wire_string(r), langs = wire::read_wire_string(r);
      // All or nothing: a damaged message leaves the previous location complete.
      if (!code || !name || !langs || !r.ok()) return;
      s.loc_isonum = iso;
      s.loc_countrycode = *code;
      s.loc_countryname = *name;
      s.loc_languages = *langs;
      return;
    }
    default: return;
  }
}

// -- Actions ---------------------------------------------------------------------------

namespace {

void notice(Parts& p, int bit, const std::string& text) {
  // Each kind of notice has its own bit, 2 for online and 32 for offline: a setting of 34 shows
  // both, 2 the first alone. hide_login must also be 0.
  if ((p.options.message_reporting & bit) && p.options.hide_login == 0) p.toolkit.cvn_show_message(text);
}

std::string sender_name(Parts& p, PlayerId sender) {
  // These two ids are answered without looking up a player.
  if (sender == 65535) return "SERVER";
  if (sender == 65534) return "";
  return p.client.cvn_other_get_string(sender, "name");
}

void run_chat(Parts& p, const Action& a) {
  Social& s = p.features.social;
  // The time at which the action is handled, not when the line was received. The line and the
  // instances get the same value.
  const double now = static_cast<double>(p.host.platform().now_ms());
  const double colour = a.args[0].num();
  const std::string text = a.args[1].str();
  s.package_chat.append(ChatLine{now, text, colour, a.from, sender_name(p, a.from)});
  const int kind = p.options.remote_player_kind;
  // A negative kind means none is set, so no instances are looked up.
  if (p.options.simple_mode && kind >= 0)
    for (int inst : p.host.instances_of(kind)) {
      // Instances are matched by their player_id field. The loop does not stop at the first match,
      // so several instances of one sender are all updated.
      if (p.host.get(inst, "player_id").num() != static_cast<double>(a.from)) continue;
      p.host.set(inst, "last_chat_message", text);
      p.host.set(inst, "last_chat_color", colour);
      p.host.set(inst, "last_chat_time", now);
    }
  s.package_chat.highl = 1;
  // Last, so the callback finds the line, the instance fields and the highlight already in place.
  if (s.chat_receive) s.chat_receive(a.from, text, colour);
}

}  // namespace

// True means the type belongs here, even if the notice is switched off or no callback is set;
// false leaves the action to another handler.
bool handle_social_action(Parts& p, const Action& a) {
  Social& s = p.features.social;
  switch (a.type) {
    case action_chat: run_chat(p, a); return true;
    case action_friend_online:
      notice(p, 2, p.client.cvn_friend_name(a.from) + " is online");
      return true;
    case action_friend_offline:
      notice(p, 32, p.client.cvn_friend_name(a.from) + " is offline");
      return true;
    case action_friend_request_result:
      // An action without arguments passes 0 instead of reading past the end.
      if (s.friend_request) s.friend_request(a.args.empty() ? 0 : a.args[0].num());
      return true;
    case action_versus_begin:
      if (s.vs_begin) s.vs_begin();
      return true;
    case action_versus_end:
      if (s.vs_end) s.vs_end();
      return true;
    default: return false;
  }
}

}  // namespace net
