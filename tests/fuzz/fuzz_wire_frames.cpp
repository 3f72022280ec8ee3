// Received bytes through a whole receive loop: frames are cut, cache
// announcements applied, and every record reader runs on the payload of
// the message id that carries it. Each payload is copied into a block of
// its own exact size, so a read past its frame is an overflow ASan reports.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/wire/wire.h"

namespace {

void read_records(eng::Reader& r, const wire::NameCacheDecoder& cache, int count) {
  for (int i = 0; i < count && r.ok(); ++i) wire::read_variable(r, cache);
}

void dispatch(const wire::Frame& f, wire::DecoderCaches& caches) {
  const std::vector<uint8_t> own(f.payload.begin(), f.payload.end());
  eng::Reader r(own);
  using wire::Slot;
  const uint8_t id = f.id;
  if (wire::is_name_cache_entry(id) || id == wire::s2c_player_cache_entry) {
    wire::Frame copy = f;
    copy.payload = own;
    caches.apply(copy);
  } else if (wire::is_position_message(id)) {
    wire::Pos4D target;
    if (caches.players.read(r)) wire::read_position_form(r, static_cast<uint8_t>(id - 190), target);
  } else if (id == wire::s2c_player_position_full) {
    if (caches.players.read(r)) wire::read_4d(r);
  } else if (id == wire::s2c_instance_position) {
    r.u16();
    wire::read_4d(r);
  } else if (id == wire::s2c_player_variable) {
    if (caches.players.read(r)) wire::read_variable(r, caches.slot(Slot::own_variable));
  } else if (id == wire::s2c_global_variable || id == wire::s2c_player_ini_value ||
             id == wire::s2c_game_ini_value) {
    const Slot slot = id == 6 ? Slot::global_variable : id == 12 ? Slot::player_ini : Slot::game_ini;
    wire::read_variable(r, caches.slot(slot));
  } else if (id == wire::s2c_instance_variable) {
    r.u16();
    wire::read_variable(r, caches.slot(Slot::sync_record));
  } else if (id == wire::s2c_p2p) {
    wire::read_p2p(r, caches.players);
  } else if (id == 8 || (id >= 26 && id <= 30)) {
    if (!caches.players.read(r)) return;
    const std::optional<wire::SyncHeader> h = wire::read_sync_header(r, id != 26 && id != 27);
    if (h) read_records(r, caches.slot(Slot::sync_message), h->variable_count);
  } else if (id == wire::s2c_server_error || id == wire::s2c_fatal || id == wire::s2c_own_name) {
    wire::read_wire_string(r);
  } else if (id == wire::s2c_player_id) {
    wire::read_player_id(r);
  } else {
    while (r.ok() && !r.at_end()) wire::read_value(r);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  wire::DecoderCaches caches;
  wire::FrameReader fr(bytes, 1u << 20);
  wire::Frame f;
  // The service reads the connection request first; try it when the input
  // starts like one, then go on with ordinary frames.
  if (size > 2 && data[2] == wire::c2s_connect && fr.next_special(f) == wire::FrameStatus::frame) {
    const std::vector<uint8_t> own(f.payload.begin(), f.payload.end());
    eng::Reader r(own);
    wire::read_connect_request(r);
  }
  while (fr.next(f) == wire::FrameStatus::frame) dispatch(f, caches);
  if (fr.consumed() > size) __builtin_trap();
  return 0;
}
