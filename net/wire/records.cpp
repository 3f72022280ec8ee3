// Records built from the pieces: variable records, the 64-bit player id and
// P2P messages.
#include "engine/base/text.h"
#include "net/wire/wire.h"

namespace wire {

namespace {

// Composes and parses variable records, player ids and P2P messages from strings, typed values and
// the name and player caches. Writers append to the frame under construction and carry on after a
// text is cut, with first_error keeping the earliest problem for the caller. Using a cache can
// announce an entry to the peer, so checks that refuse a message come before it. Readers return an
// empty optional as soon as a part cannot be read.
Error first_error(Error a, Error b) { return a != Error::none ? a : b; }

// Id and count each travel as one byte, so id 255 passes and 256 is refused. The count is tested
// first and decides the error when both are bad.
Error p2p_refusal(int id, size_t count) {
  if (count > max_p2p_values) return Error::too_many_values;
  if (id < 0 || id > 255) return Error::id_out_of_range;
  return Error::none;
}

}  // namespace

// --- variable records -----------------------------------------------------------

Error write_variable(FrameWriter& w, NameCacheEncoder& cache, std::string_view name,
                     const eng::Value& value, double precision) {
  return write_variable_as(w, cache, name, value, best_way_to_send(value, precision));
}

Error write_variable_as(FrameWriter& w, NameCacheEncoder& cache, std::string_view name,
                        const eng::Value& value, uint8_t type) {
  // The name is cut before it becomes a cache key, so the key, the
  // announcement and an uncached record all carry the same name.
  std::string cut;
  Error err = Error::none;
  if (name.size() > max_wire_text) {
    // The view now points into cut, which is declared outside this block so that it outlives every
    // later use of name.
    cut = eng::utf8_cut_bytes(name, max_wire_text);
    name = cut;
    err = Error::text_cut;
  }
  // Neither begin nor send is called here; the caller starts the frame and sends it.
  eng::Buffer& b = w.build();
  // A nonzero index stands for both name and type, so no type byte follows it. Any announcement
  // goes to w.out(), apart from the record being built in b.
  if (const uint8_t index = cache.use(name, type, w.out())) {
    b.write_u8(index);
    return first_error(err, write_value_as(b, value, type));
  }
  // Without an index the chosen type is ignored: 1 means an f64 follows the name, 0 a wire string.
  // A number named "hp" takes 1 + 2 + 2 + 8 = 13 bytes.
  b.write_u8(value.is_number() ? 1 : 0);
  write_wire_string(b, name);
  if (value.is_number()) {
    b.write_f64(value.num());
    return err;
  }
  return first_error(err, write_wire_string(b, value.text()));
}

std::optional<VariableRecord> read_variable(eng::Reader& r, const NameCacheDecoder& cache) {
  VariableRecord rec;
  rec.first_byte = r.u8();
  if (!r.ok()) return std::nullopt;
  if (rec.first_byte < first_cache_index) {
    std::optional<std::string> name = read_wire_string(r);
    if (!name) return std::nullopt;
    rec.name = std::move(*name);
  } else if (cache.announced(rec.first_byte)) {
    rec.name = cache.name(rec.first_byte);
  } else {
    // The peer must announce an index before using it; guessing its class
    // would misread the rest of the frame.
    r.fail();
    return std::nullopt;
  }
  // Also asked for first bytes below first_cache_index, where the answer must match the f64 or
  // wire string that write_variable_as puts there.
  rec.type = cache.type(rec.first_byte);
  std::optional<eng::Value> value = read_value_as(r, rec.type);
  if (!value) return std::nullopt;
  rec.value = std::move(*value);
  return rec;
}

// --- player ids -------------------------------------------------------------------

void write_player_id(eng::Buffer& out, int64_t id) {
  const uint64_t bits = static_cast<uint64_t>(id);  // negative targets in two's complement
  // Low word first: 4294967298 goes as 2, then 1.
  out.write_u32(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
  out.write_u32(static_cast<uint32_t>(bits >> 32));
}

std::optional<int64_t> read_player_id(eng::Reader& r) {
  const uint64_t low = r.u32();
  const uint64_t high = r.u32();
  if (!r.ok()) return std::nullopt;
  return static_cast<int64_t>(high << 32 | low);
}

// --- P2P messages -----------------------------------------------------------------

Error send_p2p(FrameWriter& w, PlayerCacheEncoder& players, int64_t peer, int id,
               std::span<const eng::Value> values, uint8_t message) {
  // Refused before the player index, whose first use would announce it.
  if (const Error refused = p2p_refusal(id, values.size()); refused != Error::none) return refused;
  w.begin();
  players.write(w, peer);
  const Error err = write_p2p_body(w.build(), id, values);
  // The frame is sent even if a text was cut; a send error outranks the cut.
  return first_error(w.send(message), err);
}

// The body names no peer, so the same bytes can go to several players through send_p2p_body.
Error write_p2p_body(eng::Buffer& out, int id, std::span<const eng::Value> values) {
  if (const Error refused = p2p_refusal(id, values.size()); refused != Error::none) return refused;
  out.write_u8(static_cast<uint8_t>(id));
  out.write_u8(static_cast<uint8_t>(values.size()));
  Error err = Error::none;
  // Later values are written even after an error, because the count byte already promises them.
  for (const eng::Value& v : values) err = first_error(err, write_value(out, v, p2p_precision));
  return err;
}

Error send_p2p_body(FrameWriter& w, PlayerCacheEncoder& players, int64_t peer, std::span<const uint8_t> body,
                    uint8_t message) {
  w.begin();
  players.write(w, peer);
  w.build().write_bytes(body);
  return w.send(message);
}

std::optional<P2PMessage> read_p2p(eng::Reader& r, const PlayerCacheDecoder& players) {
  P2PMessage m;
  const std::optional<int64_t> peer = players.read(r);
  if (!peer) return std::nullopt;
  m.peer = *peer;
  m.id = r.u8();
  const uint8_t count = r.u8();
  if (!r.ok()) return std::nullopt;
  m.values.reserve(count);
  m.types.reserve(count);
  for (int i = 0; i < count; ++i) {
    const uint8_t type = r.u8();
    // The reader is checked first because a small integer lies wholly in its type byte: 200 gives
    // (200 & 127) - 64 = 8 with no further read that could fail.
    std::optional<eng::Value> v = r.ok() ? read_value_as(r, type) : std::nullopt;
    if (!v) return std::nullopt;
    m.values.push_back(std::move(*v));
    m.types.push_back(type);
  }
  return m;
}

}  // namespace wire
