// The in-band dictionaries: six variable-name caches (one per record slot)
// and the player-id cache, each with its encoder side (indices we announced)
// and its decoder side (indices the peer announced).
//
//   announcements  messages 133-138 and 140, both directions
//   reuse order    least recently used index first
//   encoders       NameCacheEncoder, PlayerCacheEncoder
//   decoders       NameCacheDecoder, PlayerCacheDecoder, DecoderCaches
#include <functional>

#include "engine/base/text.h"
#include "net/wire/wire.h"

namespace wire {

// --- announcements ------------------------------------------------------------

Error write_name_cache_entry(eng::Buffer& send, const NameCacheEntry& e) {
  if (e.index < first_cache_index) return Error::bad_index;
  const bool too_long = e.name.size() > max_wire_text;
  const std::string cut = too_long ? eng::utf8_cut_bytes(e.name, max_wire_text) : std::string();
  const std::string_view shown = too_long ? std::string_view(cut) : std::string_view(e.name);
  // L = id + index + u16 length + name + type byte.
  write_length_prefix(send, static_cast<uint32_t>(5 + shown.size()));
  send.write_u8(static_cast<uint8_t>(c2s_name_cache_entry + static_cast<uint8_t>(e.slot)));
  send.write_u8(e.index);
  write_wire_string(send, shown);
  send.write_u8(e.type);
  return too_long ? Error::text_cut : Error::none;
}

std::optional<NameCacheEntry> read_name_cache_entry(uint8_t id, eng::Reader& r) {
  NameCacheEntry e;
  if (!is_name_cache_entry(id)) {
    r.fail();
    return std::nullopt;
  }
  e.slot = static_cast<Slot>(id - c2s_name_cache_entry);
  e.index = r.u8();
  std::optional<std::string> name = read_wire_string(r);
  e.type = r.u8();
  // Indices 0 and 1 stay reserved: taking them would change how every
  // uncached record of the slot is read.
  if (!r.ok() || !name || e.index < first_cache_index) {
    r.fail();
    return std::nullopt;
  }
  e.name = std::move(*name);
  return e;
}

Error write_player_cache_entry(eng::Buffer& send, const PlayerCacheEntry& e) {
  if (e.index < first_cache_index) return Error::bad_index;
  write_length_prefix(send, 10);  // id, index, two u32 halves: the byte 20
  send.write_u8(c2s_player_cache_entry);
  send.write_u8(e.index);
  write_player_id(send, e.id);
  return Error::none;
}

std::optional<PlayerCacheEntry> read_player_cache_entry(eng::Reader& r) {
  PlayerCacheEntry e;
  e.index = r.u8();
  const std::optional<int64_t> id = read_player_id(r);
  if (!r.ok() || !id || e.index < first_cache_index) {
    r.fail();
    return std::nullopt;
  }
  e.id = *id;
  return e;
}

// --- reuse order --------------------------------------------------------------
// A ring of the indices 2-255 through the sentinel 0: next_[0] is the least
// recently used index, prev_[0] the most recent.

ReuseOrder::ReuseOrder() {
  uint8_t last = 0;
  for (int i = first_cache_index; i <= 255; ++i) {
    next_[last] = static_cast<uint8_t>(i);
    prev_[static_cast<size_t>(i)] = last;
    last = static_cast<uint8_t>(i);
  }
  next_[last] = 0;
  prev_[0] = last;
}

uint8_t ReuseOrder::take_oldest() {
  const uint8_t i = next_[0];
  touch(i);
  return i;
}

void ReuseOrder::touch(uint8_t i) {
  if (i < first_cache_index || prev_[0] == i) return;
  next_[prev_[i]] = next_[i];
  prev_[next_[i]] = prev_[i];
  const uint8_t last = prev_[0];
  next_[last] = i;
  prev_[i] = last;
  next_[i] = 0;
  prev_[0] = i;
}

std::vector<uint8_t> ReuseOrder::order() const {
  std::vector<uint8_t> out;
  for (uint8_t i = next_[0]; i != 0; i = next_[i]) out.push_back(i);
  return out;
}

// --- encoders -----------------------------------------------------------------

size_t NameCacheEncoder::KeyHash::operator()(KeyView k) const {
  return std::hash<std::string_view>()(k.name) ^ (static_cast<size_t>(k.type) * 0x9E3779B97F4A7C15ull);
}

NameCacheEncoder::NameCacheEncoder(Slot slot, size_t max_seen) : slot_(slot), max_seen_(max_seen) {}

uint8_t NameCacheEncoder::find(std::string_view name, uint8_t type) const {
  const auto it = index_of_.find(KeyView{name, type});
  return it == index_of_.end() ? 0 : it->second;
}

uint8_t NameCacheEncoder::use(std::string_view name, uint8_t type, eng::Buffer& send) {
  const KeyView key{name, type};
  if (const auto it = index_of_.find(key); it != index_of_.end()) {
    order_.touch(it->second);
    return it->second;
  }
  if (!seen_.contains(key)) {
    if (seen_.size() >= max_seen_) seen_.clear();
    seen_.insert(Key{std::string(name), type});
    return 0;  // first sight: the record goes uncached
  }
  // Second sight: the least recently used index changes hands.
  const uint8_t index = order_.take_oldest();
  if (std::optional<Key>& old = key_of_[index]) {
    if (const auto it = index_of_.find(KeyView(*old)); it != index_of_.end()) index_of_.erase(it);
  }
  key_of_[index] = Key{std::string(name), type};
  index_of_.emplace(*key_of_[index], index);
  write_name_cache_entry(send, NameCacheEntry{slot_, index, std::string(name), type});
  return index;
}

uint8_t PlayerCacheEncoder::find(int64_t id) const {
  const auto it = index_of_.find(id);
  return it == index_of_.end() ? 0 : it->second;
}

uint8_t PlayerCacheEncoder::use(int64_t id, eng::Buffer& send) {
  if (const auto it = index_of_.find(id); it != index_of_.end()) {
    order_.touch(it->second);
    return it->second;
  }
  // Player ids are announced at their first sight.
  const uint8_t index = order_.take_oldest();
  if (const std::optional<int64_t> old = id_of_[index]) index_of_.erase(*old);
  id_of_[index] = id;
  index_of_.emplace(id, index);
  write_player_cache_entry(send, PlayerCacheEntry{index, id});
  return index;
}

EncoderCaches::EncoderCaches()
    : names{NameCacheEncoder(Slot::own_variable), NameCacheEncoder(Slot::global_variable),
            NameCacheEncoder(Slot::player_ini), NameCacheEncoder(Slot::game_ini),
            NameCacheEncoder(Slot::sync_message), NameCacheEncoder(Slot::sync_record)} {}

// --- decoders -----------------------------------------------------------------

NameCacheDecoder::NameCacheDecoder() {
  // The uncached kinds read their value through the same typed-value reader:
  // a text's wire string is exactly a tv_text16, a number's f64 a tv_f64.
  types_[0] = tv_text16;
  types_[1] = tv_f64;
  announced_[0] = announced_[1] = true;
}

void NameCacheDecoder::announce(uint8_t index, std::string name, uint8_t type) {
  if (index < first_cache_index) return;
  names_[index] = std::move(name);
  types_[index] = type;
  announced_[index] = true;
}

void PlayerCacheDecoder::announce(uint8_t index, int64_t id) {
  if (index < first_cache_index) return;
  ids_[index] = id;
  announced_[index] = true;
}

std::optional<int64_t> PlayerCacheDecoder::read(eng::Reader& r) const {
  const uint8_t index = r.u8();
  if (!r.ok()) return std::nullopt;
  if (!announced_[index]) {
    r.fail();
    return std::nullopt;
  }
  return ids_[index];
}

Error DecoderCaches::apply(const Frame& f) {
  eng::Reader r = f.reader();
  const bool reserved = !f.payload.empty() && f.payload[0] < first_cache_index;
  if (is_name_cache_entry(f.id)) {
    const std::optional<NameCacheEntry> e = read_name_cache_entry(f.id, r);
    if (!e) return reserved ? Error::bad_index : Error::truncated;
    slot(e->slot).apply(*e);
    return Error::none;
  }
  if (f.id == s2c_player_cache_entry) {
    const std::optional<PlayerCacheEntry> e = read_player_cache_entry(r);
    if (!e) return reserved ? Error::bad_index : Error::truncated;
    players.apply(*e);
    return Error::none;
  }
  return Error::id_out_of_range;
}

}  // namespace wire
