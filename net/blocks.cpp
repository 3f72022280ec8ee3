// Data blocks: byte blocks the service keeps under a block id. The client
// opens one (optionally locked), reads and writes typed values in its local
// copy, and on close uploads only the changed byte range.
//
//   value types  the bdb_* table: width and encoding
//   open         a record per block, the open request
//   access       xCvn_bdb_get, seek, tell, size
//   reads        numbers, texts, hex
//   writes       the change test on raw bytes, the growth rule, hex
//   close        the changed range, or the lock's release
//   received     the block's bytes, its lock
//   actions      the open callback
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/text.h"
#include "net/client_parts.h"

namespace net {

namespace {

using Block = Blocks::Block;

// Bytes of a numeric type; 0 for the zero-terminated text.
size_t width_of(Parts& p, int type) {
  switch (type) {
    case Client::bdb_u8:
    case Client::bdb_s8: return 1;
    case Client::bdb_u16:
    case Client::bdb_s16: return 2;
    case Client::bdb_u32:
    case Client::bdb_s32:
    case Client::bdb_f32: return 4;
    case Client::bdb_f64: return 8;
    case Client::bdb_string: return 0;
    default:
      p.host.platform().fatal("cvn_bdb_*: Unknown value type. The value type must be one of the bdb_* constants");
  }
}

// The little-endian bytes of a number in a type (out-of-range values
// wrap or saturate as the conversions to each type do).
std::vector<uint8_t> encode_number(int type, double v) {
  eng::Buffer b;
  auto whole = [v] { return std::isfinite(v) ? static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18)) : int64_t{0}; };
  switch (type) {
    case Client::bdb_u8: b.write_u8(static_cast<uint8_t>(whole())); break;
    case Client::bdb_s8: b.write_s8(static_cast<int8_t>(whole())); break;
    case Client::bdb_u16: b.write_u16(static_cast<uint16_t>(whole())); break;
    case Client::bdb_s16: b.write_s16(static_cast<int16_t>(whole())); break;
    case Client::bdb_u32: b.write_u32(static_cast<uint32_t>(whole())); break;
    case Client::bdb_s32: b.write_s32(static_cast<int32_t>(whole())); break;
    case Client::bdb_f32: b.write_f32(static_cast<float>(v)); break;
    default: b.write_f64(v); break;
  }
  return b.vec();
}

double decode_number(int type, const uint8_t* at) {
  switch (type) {
    case Client::bdb_u8: return at[0];
    case Client::bdb_s8: return static_cast<int8_t>(at[0]);
    case Client::bdb_u16: return eng::load_le<uint16_t>(at);
    case Client::bdb_s16: return eng::load_le<int16_t>(at);
    case Client::bdb_u32: return eng::load_le<uint32_t>(at);
    case Client::bdb_s32: return eng::load_le<int32_t>(at);
    case Client::bdb_f32: return eng::load_le<float>(at);
    default: return eng::load_le<double>(at);
  }
}

}  // namespace

// -- Open --------------------------------------------------------------------------

void Client::cvn_bdb_open(int32_t block, int lock, BlockCallback opened) {
  if (!opened) p_->host.platform().fatal("cvn_bdb_open: third argument must be a valid script");
  xCvn_bdb_open(block, lock, std::move(opened));
}

void Client::xCvn_bdb_open(int32_t block, int lock, BlockCallback opened) {
  auto [it, fresh] = p_->features.blocks.cache.try_emplace(block);
  Block& b = it->second;
  if (!fresh && b.opened) p_->host.platform().fatal("cvn_bdb_open: Binary Data Block already opened");
  b.opened_callback = std::move(opened);  // a closed block keeps its bytes
  b.change_min = int64_t{1} << 30;
  b.change_max = -1;
  XServer_preparesend().write_s32(block);
  XServer_send(lock ? wire::c2s_block_open_locked : wire::c2s_block_open);
}

// -- Access --------------------------------------------------------------------------

namespace {

// The record of a block (made when there is none); a closed one is
// reported and used all the same.
Block& xCvn_bdb_get(Parts& p, int32_t block) {
  Block& b = p.features.blocks.cache[block];
  if (!b.opened) p.host.error_box("Binary Data Block: Trying to access a closed block.");
  return b;
}

}  // namespace

void Client::cvn_bdb_seek(int32_t block, int64_t position) {
  xCvn_bdb_get(*p_, block).pos = static_cast<size_t>(std::clamp<int64_t>(position, 0, int64_t{1} << 30));
}
int64_t Client::cvn_bdb_tell(int32_t block) { return static_cast<int64_t>(xCvn_bdb_get(*p_, block).pos); }
int64_t Client::cvn_bdb_size(int32_t block) { return static_cast<int64_t>(xCvn_bdb_get(*p_, block).bytes.size()); }
int Client::cvn_bdb_isopened(int32_t block) const {
  auto it = p_->features.blocks.cache.find(block);
  return it != p_->features.blocks.cache.end() && it->second.opened;
}
int Client::cvn_bdb_locked(int32_t block) const {
  auto it = p_->features.blocks.cache.find(block);
  return it == p_->features.blocks.cache.end() ? 0 : it->second.locked;
}

// -- Reads -----------------------------------------------------------------------------

eng::Value Client::cvn_bdb_read(int32_t block, int type) {
  if (type == bdb_string) return cvn_bdb_read_string(block);
  return cvn_bdb_read_real(block, type);
}

// A read that would reach the last byte (the padding) gives 0 and stays.
eng::Value Client::cvn_bdb_read_real(int32_t block, int type) {
  Block& b = xCvn_bdb_get(*p_, block);
  const size_t w = width_of(*p_, type);
  if (w == 0) {
    // The zero-terminated text; without its zero it runs to the end.
    std::string text;
    size_t i = b.pos;
    while (i < b.bytes.size() && b.bytes[i] != 0) text.push_back(static_cast<char>(b.bytes[i++]));
    b.pos = std::min(i + 1, b.bytes.size());
    return eng::Value(eng::utf8_repair(text));
  }
  if (b.pos + w >= b.bytes.size()) return eng::Value(0);
  const double v = decode_number(type, b.bytes.data() + b.pos);
  b.pos += w;
  return eng::Value(v);
}

// A length or text past the end gives "" and leaves the position at the end.
std::string Client::cvn_bdb_read_string(int32_t block) {
  Block& b = xCvn_bdb_get(*p_, block);
  if (b.pos + 2 > b.bytes.size()) {
    b.pos = b.bytes.size();
    return "";
  }
  const size_t n = eng::load_le<uint16_t>(b.bytes.data() + b.pos);
  if (b.pos + 2 + n > b.bytes.size()) {
    b.pos = b.bytes.size();
    return "";
  }
  std::string text(reinterpret_cast<const char*>(b.bytes.data() + b.pos + 2), n);
  b.pos += 2 + n;
  return eng::utf8_repair(text);
}

std::string Client::cvn_bdb_read_hex(int32_t block, int64_t count) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (int64_t i = 0; i < count; ++i) {
    const int v = static_cast<int>(cvn_bdb_read_real(block, bdb_u8).num());
    out.push_back(digits[v >> 4]);
    out.push_back(digits[v & 15]);
  }
  return out;
}

// -- Writes ----------------------------------------------------------------------------------

namespace {

// Writes the bytes at the position. Bytes already there as they are leave
// the changed range alone; compared raw, so a stored NaN equals itself. A
// write reaching the last byte grows the block past it, so the padding byte
// stays last and what was written reads back.
void write_bytes(Block& b, const std::vector<uint8_t>& bytes) {
  const size_t end = b.pos + bytes.size();
  const bool same = end <= b.bytes.size() && std::equal(bytes.begin(), bytes.end(), b.bytes.begin() + static_cast<std::ptrdiff_t>(b.pos));
  if (!same) b.change_min = std::min<int64_t>(b.change_min, static_cast<int64_t>(b.pos));
  if (b.bytes.size() < end + 1) b.bytes.resize(end + 1, 0);
  std::copy(bytes.begin(), bytes.end(), b.bytes.begin() + static_cast<std::ptrdiff_t>(b.pos));
  b.pos = end;
  if (!same) b.change_max = std::max<int64_t>(b.change_max, static_cast<int64_t>(end));
}

std::vector<uint8_t> zero_terminated(const std::string& text) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

}  // namespace

void Client::cvn_bdb_write(int32_t block, int type, const eng::Value& v) {
  if (type == bdb_string) return cvn_bdb_write_string(block, v.str());
  cvn_bdb_write_real(block, type, v);
}

void Client::cvn_bdb_write_real(int32_t block, int type, const eng::Value& v) {
  Block& b = xCvn_bdb_get(*p_, block);
  const size_t w = width_of(*p_, type);
  write_bytes(b, w == 0 ? zero_terminated(v.str()) : encode_number(type, v.to_number()));
}

void Client::cvn_bdb_write_string(int32_t block, const std::string& text) {
  Block& b = xCvn_bdb_get(*p_, block);
  eng::Buffer buf;
  wire::write_wire_string(buf, text);
  write_bytes(b, buf.vec());
}

void Client::cvn_bdb_write_hex(int32_t block, const std::string& text) {
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = nibble(text[i]), lo = i + 1 < text.size() ? nibble(text[i + 1]) : 0;
    cvn_bdb_write_real(block, bdb_u8, eng::Value(hi * 16 + lo));
  }
}

// -- Close ---------------------------------------------------------------------------------

void Client::cvn_bdb_close(int32_t block) {
  Parts& p = *p_;
  Block& b = xCvn_bdb_get(p, block);
  if (b.change_min < b.change_max) {
    const auto first = static_cast<size_t>(b.change_min), length = static_cast<size_t>(b.change_max - b.change_min);
    eng::Buffer& out = XServer_preparesend();
    out.write_s32(block);
    out.write_s32(static_cast<int32_t>(first));
    out.write_s32(static_cast<int32_t>(length));
    out.write_bytes(std::span<const uint8_t>(b.bytes).subspan(first, length));
    p.debug("Sending bytes: " + std::to_string(out.size()));
    XServer_send(wire::c2s_block_close);
  } else if (b.locked != 0) {
    eng::Buffer& out = XServer_preparesend();
    out.write_s32(block);
    out.write_s32(-1);
    XServer_send(wire::c2s_block_close);
  }
  b.opened = false;
  p.debug("Closing BDB " + std::to_string(block));
}

// -- Received ------------------------------------------------------------------------------

// A message for a block this client never opened names nothing here.
void receive_block(Parts& p, const wire::Frame& f, eng::Reader& r) {
  const int32_t id = r.s32();
  auto it = p.features.blocks.cache.find(id);
  if (f.id == wire::s2c_block_lock) {
    const uint8_t lock = r.u8();
    if (!r.ok()) return;
    if (it == p.features.blocks.cache.end()) return p.debug("Lock for an unknown BDB " + std::to_string(id));
    it->second.locked = lock;
    p.debug("Received Lock for BDB " + std::to_string(id));
    return;
  }
  const int32_t length = r.s32();
  std::span<const uint8_t> bytes;
  if (length >= 0) bytes = r.bytes(static_cast<size_t>(length));
  if (!r.ok()) return;  // a length past its frame changes nothing
  if (it == p.features.blocks.cache.end()) return p.debug("Data for an unknown BDB " + std::to_string(id));
  Block& b = it->second;
  b.opened = true;
  if (length >= 0) {
    b.bytes.assign(bytes.begin(), bytes.end());
    b.bytes.push_back(0);
    b.pos = 0;
  }
  p.debug("Received BDB " + std::to_string(id));
  p.actions.push(Action{action_block_opened, id, {}, {}});
}

bool handle_block_action(Parts& p, const Action& a) {
  if (a.type != action_block_opened) return false;
  auto it = p.features.blocks.cache.find(static_cast<int32_t>(a.from));
  if (it != p.features.blocks.cache.end() && it->second.opened_callback)
    it->second.opened_callback(static_cast<int32_t>(a.from));
  return true;
}

}  // namespace net
