// The service steering one client (operator calls), what clients upload of
// their resources, the sending policy, data update requests, data blocks,
// and the features' routes and the hooks the relay calls.
//
//   operator     commands 20, 21, 80-85 to one player; data versions
//   uploads      20, 31 stored per connection; 143 checked and stored
//   data update  144 answered from the version table
//   blocks       75 open, 76 locked open, 77 close with changes or release
//   routes       the features' rows of the message table
//   hooks        entered, session emptied, tick, closed
#include "service/features.h"

namespace svc {

// -- Operator calls ------------------------------------------------------------

namespace {

// The payload length each command carries.
struct CommandShape {
  uint8_t id;
  size_t bytes;
};
// An id missing here cannot be sent by operator_command, and the length must match exactly:
// s2c_sound with 4 bytes is refused, with 5 it goes out.
constexpr CommandShape command_shapes[] = {
    {wire::s2c_resource_request, 1}, {wire::s2c_sound, 5},          {wire::s2c_room_goto, 4},
    {wire::s2c_room_next, 0},        {wire::s2c_room_previous, 0},  {wire::s2c_room_restart, 0},
    {wire::s2c_sound_stop, 4},       {wire::s2c_sound_stop_all, 0},
};

}  // namespace

// False when the id is unknown, the payload has the wrong length, or the player has no open
// connection; nothing is sent then.
bool Relay::operator_command(PlayerId to, uint8_t id, std::span<const uint8_t> payload) {
  bool fits = false;
  for (const auto& s : command_shapes) fits = fits || (s.id == id && s.bytes == payload.size());
  Conn* c = fits ? conn_of(to) : nullptr;
  if (!c || c->closing) return false;
  begin(*c).build().write_bytes(payload);
  send(*c, id);
  log("operator command " + std::to_string(id) + " to " + who(*c));
  flush();
  return true;
}

// Adds or replaces the entry. Clients are not told; they get the new number when they next ask
// through on_data_update.
void Relay::set_data_version(const std::string& key, int32_t version) { features_->data_versions[key] = version; }

// Goes from player to connection to that connection's feature state, and returns copies. A player
// who is offline or has uploaded nothing gives an empty list.
std::vector<ResourceUpload> Relay::uploads_of(PlayerId id) const {
  std::vector<ResourceUpload> out;
  auto p = world_.players().find(id);
  if (p == world_.players().end()) return out;
  auto it = features_->conns.find(p->second.conn);
  if (it == features_->conns.end()) return out;
  for (const auto& [key, u] : it->second.uploads) out.push_back(u);
  return out;
}

// -- Uploads and the policy --------------------------------------------------------

namespace {
constexpr int32_t max_resource_index = 999;
constexpr size_t max_resource_name = 255;
}  // namespace

void Relay::on_upload(Conn& c, uint8_t id, eng::Reader& r) {
  // Makes the connection's state on its first upload; features_closed removes it.
  ConnFeatures& cf = features_->conns[c.id];
  if (id == wire::c2s_sending_policy) {
    const int32_t a = r.s32();
    const uint8_t b = r.u8();
    // Checked before storing, so a short message leaves the earlier policy values in place.
    if (r.failed()) return;
    cf.policy_a = a;  // kept, and changes nothing
    cf.policy_b = b;
    return;
  }
  ResourceUpload u;
  // Only the name message carries a kind byte; the sprite message is filed under kind 4. The reads
  // follow the order on the wire: kind, index, name, then the sprite's numbers.
  if (id == wire::c2s_resource_name) u.kind = r.u8();
  else u.kind = 4;
  u.index = r.s32();
  auto name = wire::read_wire_string(r);
  if (id == wire::c2s_sprite_resource)
    for (int32_t& v : u.sprite) v = r.s32();
  // One check covers all the reads above, so nothing from a truncated message is stored.
  if (!name || r.failed()) return r.fail();
  // Index 999 is accepted, 1000 refused. The name's limit is in bytes.
  if (u.kind > 4 || u.index < 0 || u.index > max_resource_index || name->size() > max_resource_name)
    return refuse(c, "uploads", "kind " + std::to_string(u.kind) + ", index " + std::to_string(u.index));
  u.name = *name;
  // Kind and index form the key, so a repeated upload replaces the earlier one and does not add to
  // the list.
  cf.uploads[{u.kind, u.index}] = std::move(u);
}

// -- Data updates ---------------------------------------------------------------------

namespace {
// The same limit the data_version setting puts on its keys.
constexpr size_t max_data_key = 64;
}

void Relay::on_data_update(Conn& c, uint8_t, eng::Reader& r) {
  r.s32();  // the request id: the client matches answers itself
  const int32_t have = r.s32();
  // Read only to reach the key behind it.
  r.s32();
  auto key = wire::read_wire_string(r);
  if (!key || r.failed()) return r.fail();
  int32_t answer = -1;
  auto it = key->size() <= max_data_key ? features_->data_versions.find(*key) : features_->data_versions.end();
  // An unknown or overlong key keeps -1. With version 7 on record, a client that has 5 is told 7,
  // and one that has 7 or 9 is told 0, nothing newer.
  if (it != features_->data_versions.end()) answer = it->second > have ? it->second : 0;
  begin(c).build().write_s32(answer);
  send(c, wire::s2c_data_update_result);
}

// -- Data blocks ------------------------------------------------------------------------

namespace {

void write_block(eng::Buffer& b, int32_t id, const std::vector<uint8_t>& bytes) {
  b.write_s32(id);
  b.write_s32(static_cast<int32_t>(bytes.size()));
  b.write_bytes(bytes);
}

}  // namespace

// Both kinds of open answer with the block's bytes, the locked one with the lock's result first. A
// close either gives the lock back or writes a range, and sends no answer on success.
void Relay::on_block(Conn& c, uint8_t id, eng::Reader& r) {
  FeatureState& f = *features_;
  const int32_t block = r.s32();
  if (r.failed()) return;
  // Stands in for a block that does not exist, so opening one yields length 0 and not an error.
  static const std::vector<uint8_t> empty;
  if (id != wire::c2s_block_close) {
    auto it = f.blocks.find(block);
    if (id == wire::c2s_block_open_locked) {
      // A lock that is free (or already ours) is taken, else refused.
      DataBlock* b = it == f.blocks.end() ? nullptr : &it->second;
      // A lock belongs to a connection, not a player, and 0 means none. Opening again from the
      // same connection succeeds.
      const bool free = !b || b->lock == 0 || b->lock == c.id;
      if (free) {
        b = &f.blocks[block];
        b->lock = c.id;
      }
      eng::Buffer& out = begin(c).build();
      out.write_s32(block);
      out.write_u8(free ? 1 : 0);
      send(c, wire::s2c_block_lock);
      // Looked up again because the block may just have been created, and the old iterator would
      // still say it is missing.
      it = f.blocks.find(block);
    }
    // Sent even when the lock was refused, so the client can still read the block.
    write_block(begin(c).build(), block, it == f.blocks.end() ? empty : it->second.bytes);
    send(c, wire::s2c_block_data);
    return;
  }
  const int32_t first = r.s32();
  if (r.failed()) return;
  auto it = f.blocks.find(block);
  if (first == -1) {  // a locked block closed without changes
    // Only the holder can release; from another connection this does nothing.
    if (it != f.blocks.end() && it->second.lock == c.id) it->second.lock = 0;
    return;
  }
  const int32_t length = r.s32();
  if (r.failed()) return;
  // Must come before the casts below: -1 as size_t would be a huge number.
  if (first < 0 || length < 0) return refuse(c, "data blocks", "negative offset or length");
  auto bytes = r.bytes(static_cast<size_t>(length));
  if (r.failed()) return;  // a length past its frame: a violation
  // Both values are below 2^31, so the sum cannot wrap even where size_t has 32 bits.
  if (static_cast<size_t>(first) + static_cast<size_t>(length) > max_block_bytes)
    return refuse(c, "data blocks", "beyond the block size");
  // An unlocked block may be written without locking it first; only another connection's lock
  // stops the write.
  if (it != f.blocks.end() && it->second.lock != 0 && it->second.lock != c.id)
    return refuse(c, "data blocks", "block " + std::to_string(block) + " is locked by another");
  // The limit applies to new blocks only; existing ones can still be changed when it is reached.
  if (it == f.blocks.end() && f.blocks.size() >= settings_.features.max_blocks)
    return refuse(c, "data blocks", "no block left");
  DataBlock& b = f.blocks[block];
  const size_t end = static_cast<size_t>(first) + bytes.size();
  // Grows, never shrinks. Writing 2 bytes at offset 6 into a 4-byte block makes it 8 long, with
  // bytes 4 and 5 zero; writing 3 bytes at offset 2 into a 10-byte block leaves it at 10.
  if (b.bytes.size() < end) b.bytes.resize(end, 0);  // a gap reads as zeroes
  std::copy(bytes.begin(), bytes.end(), b.bytes.begin() + first);
  b.lock = 0;
  // Hands over the whole block, not just the range that changed.
  f.store_block(block, b.bytes);
}

// -- Routes -------------------------------------------------------------------------------

std::vector<std::pair<uint8_t, Relay::Route>> Relay::feature_routes() {
  // on_upload and on_block serve three ids each and branch on the id. An id added to either needs
  // its own branch: on_upload would read it as a sprite, on_block as an open.
  return {
      {wire::c2s_highscore_submit, {&Relay::on_highscore_submit, true}},
      {wire::c2s_guest_highscore, {&Relay::on_highscore_submit, true}},
      {wire::c2s_achievement_reach, {&Relay::on_achievement_reach, true}},
      {wire::c2s_statistic_set, {&Relay::on_statistic_set, true}},
      {wire::c2s_friend_request, {&Relay::on_friend_request, true}},
      {wire::c2s_team_score, {&Relay::on_team_score, true}},
      {wire::c2s_chat, {&Relay::on_chat, true}},
      {wire::c2s_chat_mode, {&Relay::on_chat, true}},
      {wire::c2s_versus_end, {&Relay::on_versus_end, true}},
      {wire::c2s_resource_name, {&Relay::on_upload, false}},
      {wire::c2s_sprite_resource, {&Relay::on_upload, false}},
      {wire::c2s_sending_policy, {&Relay::on_upload, false}},
      {wire::c2s_data_update_request, {&Relay::on_data_update, false}},
      {wire::c2s_block_open, {&Relay::on_block, true}},
      {wire::c2s_block_open_locked, {&Relay::on_block, true}},
      {wire::c2s_block_close, {&Relay::on_block, true}},
  };
}

// -- Hooks ----------------------------------------------------------------------------------

// A joiner hears the session's team scores after its introduction; a
// session of a versus type starts its versus at the set number of members.
void Relay::features_entered(Player& p, Session& s) {
  FeatureState& f = *features_;
  Conn* pc = conn_of(p);
  if (auto it = f.team_scores.find(s.id); pc && it != f.team_scores.end())
    for (const auto& [team, score] : it->second) {
      eng::Buffer& b = begin(*pc).build();
      b.write_u8(team);
      b.write_f32(score);
      send(*pc, wire::s2c_team_score);
    }
  const auto& types = settings_.features.versus_types;
  // The test for a running versus keeps later joiners from starting it over.
  if (s.hub() || versus_running(s.id) || std::find(types.begin(), types.end(), s.type) == types.end() ||
      s.members.size() < settings_.features.versus_players)
    return;
  // The second value is when the next time notice is due. Being now, it makes the first tick send
  // one.
  f.versus[s.id] = FeatureState::Versus{now_ms_ + int64_t{settings_.features.versus_seconds} * 1000, now_ms_};
  for (PlayerId m : s.members)
    if (Conn* mc = conn_of(m)) {
      begin(*mc);
      send(*mc, wire::s2c_versus_begin);
    }
  log("versus in session " + std::to_string(s.id) + " began");
}

// Drops the versus without calling end_versus, since no member is left to hear a result.
void Relay::features_session_emptied(SessionId id) {
  features_->team_scores.erase(id);
  features_->versus.erase(id);
}

void Relay::features_tick() {
  std::vector<SessionId> over;
  for (auto& [id, v] : features_->versus) {
    if (now_ms_ >= v.ends_ms) {
      // Collected here and ended after the loop, so end_versus is free to change the map being
      // walked.
      over.push_back(id);
      continue;
    }
    if (now_ms_ < v.next_time_ms) continue;
    // Steps from the due time, not from now, so late ticks do not shift the rhythm: due at 10000
    // and sent at 10300, the next is due at 15000.
    v.next_time_ms += 5000;
    // Rounded up to whole seconds: 4001 ms left shows as 5, 1 ms as 1. Zero is not sent, as an
    // expired versus was handled above.
    const auto left = static_cast<int32_t>((v.ends_ms - now_ms_ + 999) / 1000);
    if (Session* s = world_.session(id))
      for (PlayerId m : s->members)
        if (Conn* mc = conn_of(m)) {
          begin(*mc).build().write_s32(left);
          send(*mc, wire::s2c_versus_time);
        }
  }
  for (SessionId id : over) end_versus(id);
}

void Relay::features_closed(ConnId id) { features_->conns.erase(id); }

}  // namespace svc
