// Placeholder bodies so users can link against the declared interface
// while the codecs are being written.
#include "net/wire/wire.h"

namespace wire {

// Answers calls to the wire interface with constants that do not depend on the arguments.
// Functions returning an Error give Error::none, those returning an optional give an empty one,
// and buffers, readers and out-parameters passed in stay as the caller left them. Little state is
// involved: begin rewinds the build buffer, and the FrameReader and NameCacheEncoder constructors
// store their arguments.
const char* error_text(Error) { return ""; }
std::string_view message_name(Direction, uint8_t) { return {}; }
int length_prefix_size(uint32_t) { return 1; }
Error write_length_prefix(eng::Buffer&, uint32_t) { return Error::none; }
FrameWriter::FrameWriter() = default;
// Rewinds to position 0 and hands out the member itself, not a copy, so the reference is valid
// only as long as the writer lives, and the next begin rewinds the same buffer under it.
eng::Buffer& FrameWriter::begin() { build_.seek(0); return build_; }
// Error::none here does not mean bytes are waiting: pending returns an empty span before and after
// the call.
Error FrameWriter::send(int) { return Error::none; }
Error FrameWriter::send_special(int) { return Error::none; }
std::span<const uint8_t> FrameWriter::pending() const { return {}; }
void FrameWriter::drop_pending(size_t) {}
void FrameWriter::clear_pending() {}
Error append_frame(eng::Buffer&, int, std::span<const uint8_t>) { return Error::none; }
FrameReader::FrameReader(std::span<const uint8_t> bytes, uint32_t max_length)
    : bytes_(bytes), max_length_(max_length) {}
// Returns incomplete whatever bytes the constructor was given and leaves the Frame untouched, so a
// loop that runs while frames arrive ends on its first call.
FrameStatus FrameReader::next(Frame&) { return FrameStatus::incomplete; }
FrameStatus FrameReader::next_special(Frame&) { return FrameStatus::incomplete; }
LengthPrefix read_length_prefix(std::span<const uint8_t>) { return {}; }
void write_connect_request(eng::Buffer&, const ConnectRequest&) {}
std::optional<ConnectRequest> read_connect_request(eng::Reader&) { return {}; }
Error send_connect_request(FrameWriter&, const ConnectRequest&) { return Error::none; }
Error write_wire_string(eng::Buffer&, std::string_view) { return Error::none; }
std::optional<std::string> read_wire_string(eng::Reader&) { return {}; }
void write_raw_text(eng::Buffer&, std::string_view) {}
std::optional<std::string> read_raw_text(eng::Reader&, size_t) { return {}; }
TypeClass type_class(uint8_t) { return TypeClass::f64; }
double divide_factor(int) { return 1; }
// Agrees with type_class, which answers f64 for any type byte.
uint8_t best_way_to_send(const eng::Value&, double) { return tv_f64; }
Error write_value(eng::Buffer&, const eng::Value&, double) { return Error::none; }
Error write_value_as(eng::Buffer&, const eng::Value&, uint8_t) { return Error::none; }
// An empty optional is also how the readers report damaged input, so callers take their failure
// path; the reader is not advanced.
std::optional<eng::Value> read_value(eng::Reader&) { return {}; }
std::optional<eng::Value> read_value_as(eng::Reader&, uint8_t) { return {}; }
Error write_name_cache_entry(eng::Buffer&, const NameCacheEntry&) { return Error::none; }
std::optional<NameCacheEntry> read_name_cache_entry(uint8_t, eng::Reader&) { return {}; }
Error write_player_cache_entry(eng::Buffer&, const PlayerCacheEntry&) { return Error::none; }
std::optional<PlayerCacheEntry> read_player_cache_entry(eng::Reader&) { return {}; }
ReuseOrder::ReuseOrder() = default;
// Gives 2 on each call, since touch records no order. Index 2 stays clear of bytes 0 and 1, which
// mark a record that spells out its name.
uint8_t ReuseOrder::take_oldest() { return 2; }
void ReuseOrder::touch(uint8_t) {}
std::vector<uint8_t> ReuseOrder::order() const { return {}; }
NameCacheEncoder::NameCacheEncoder(Slot slot, size_t max_seen) : slot_(slot), max_seen_(max_seen) {}
// 0 means no index was assigned, so a caller that tests the result, as write_variable_as in
// records.cpp does, writes the name in full. Nothing is announced in the buffer.
uint8_t NameCacheEncoder::use(std::string_view, uint8_t, eng::Buffer&) { return 0; }
uint8_t NameCacheEncoder::find(std::string_view, uint8_t) const { return 0; }
// One hash for all keys still meets the rule that equal keys hash equally; a hash table using it
// stays correct but searches a single bucket linearly.
size_t NameCacheEncoder::KeyHash::operator()(KeyView) const { return 0; }
NameCacheDecoder::NameCacheDecoder() = default;
void NameCacheDecoder::announce(uint8_t, std::string, uint8_t) {}
uint8_t PlayerCacheEncoder::use(int64_t, eng::Buffer&) { return 2; }
uint8_t PlayerCacheEncoder::find(int64_t) const { return 0; }
void PlayerCacheDecoder::announce(uint8_t, int64_t) {}
std::optional<int64_t> PlayerCacheDecoder::read(eng::Reader&) const { return {}; }
EncoderCaches::EncoderCaches() = default;
Error DecoderCaches::apply(const Frame&) { return Error::none; }
Error write_variable(FrameWriter&, NameCacheEncoder&, std::string_view, const eng::Value&, double) {
  return Error::none;
}
std::optional<VariableRecord> read_variable(eng::Reader&, const NameCacheDecoder&) { return {}; }
void write_player_id(eng::Buffer&, int64_t) {}
std::optional<int64_t> read_player_id(eng::Reader&) { return {}; }
Error send_p2p(FrameWriter&, PlayerCacheEncoder&, int64_t, int, std::span<const eng::Value>, uint8_t) {
  return Error::none;
}
std::optional<P2PMessage> read_p2p(eng::Reader&, const PlayerCacheDecoder&) { return {}; }
uint8_t encode_motion_byte(double, double) { return 0; }
// Neither output is assigned, so a caller has to initialise both before reading them.
void decode_motion_byte(uint8_t, double&, double&) {}
uint32_t encode_packed_motion(double, double) { return 0; }
void decode_packed_motion(uint32_t, double&, double&) {}
void write_packed_motion(eng::Buffer&, double, double) {}
bool read_packed_motion(eng::Reader&, double&, double&) { return false; }
uint8_t encode_direction_byte(double) { return 0; }
double decode_direction_byte(uint8_t) { return 0; }
uint8_t encode_speed_byte(double) { return 0; }
double decode_speed_byte(uint8_t) { return 0; }
uint8_t write_position_form(eng::Buffer&, unsigned, const Pos4D&) { return 0; }
// False tells the caller that the target is unchanged, the same promise the position codec keeps
// for a damaged message.
bool read_position_form(eng::Reader&, uint8_t, Pos4D&) { return false; }
void write_4d(eng::Buffer&, const Pos4D&) {}
std::optional<Pos4D> read_4d(eng::Reader&) { return {}; }
Error write_sync_header(eng::Buffer&, const SyncHeader&, bool) { return Error::none; }
std::optional<SyncHeader> read_sync_header(eng::Reader&, bool) { return {}; }
Sha512Digest sha512(std::span<const uint8_t>) { return {}; }
std::string sha512_hex(std::string_view) { return {}; }

}  // namespace wire
namespace wire {
Error write_variable_as(FrameWriter&, NameCacheEncoder&, std::string_view, const eng::Value&, uint8_t) {
  return Error::none;
}
}  // namespace wire
