// Frames in both directions.
//
//   errors         error_text
//   length prefix  size, write, read
//   FrameWriter    one message built alone, framed into the send buffer
//   FrameReader    received bytes cut into complete frames
//   connection     the special frame's one message, c2s_connect
#include <algorithm>
#include <cstring>

#include "net/wire/wire.h"

namespace wire {

const char* error_text(Error e) {
  switch (e) {
    case Error::none: return "no error";
    case Error::frame_too_large: return "frame too large";
    case Error::damaged_length: return "damaged length prefix";
    case Error::text_cut: return "text cut to 65535 bytes";
    case Error::too_many_values: return "more than 16 values";
    case Error::id_out_of_range: return "message id outside 0-255";
    case Error::count_out_of_range: return "count too large for its field";
    case Error::bad_index: return "cache index not announced or reserved";
    case Error::truncated: return "field runs past the end of its frame";
  }
  // Reached by a value outside the cases above; with no default label, a compiler can warn when a
  // new Error lacks its text.
  return "unknown error";
}

// --- length prefix ----------------------------------------------------------

int length_prefix_size(uint32_t length) {
  // Each byte carries seven bits of the length: 127 fits in one, 128 needs two, 16384 three and
  // 2097152 four.
  if (length < (1u << 7)) return 1;
  if (length < (1u << 14)) return 2;
  if (length < (1u << 21)) return 3;
  return 4;
}

Error write_length_prefix(eng::Buffer& out, uint32_t length) {
  // Refused before the first byte goes out, so a failed call leaves the buffer as it was.
  if (length >= max_frame_length) return Error::frame_too_large;
  const int n = length_prefix_size(length);
  for (int k = 0; k < n; ++k) {
    const uint8_t more = k < n - 1 ? 1 : 0;
    // The lowest seven bits go first, shifted up to leave bit 0 for the continuation flag. Length
    // 300 is 44 + 2 * 128, so it goes out as 89 (44 * 2 + 1) and 4 (2 * 2, no more to come).
    out.write_u8(static_cast<uint8_t>(((length >> (7 * k)) & 127u) << 1 | more));
  }
  return Error::none;
}

LengthPrefix read_length_prefix(std::span<const uint8_t> bytes) {
  LengthPrefix p;
  for (int k = 0; k < 4; ++k) {
    if (static_cast<size_t>(k) >= bytes.size()) return p;  // incomplete
    const uint8_t b = bytes[k];
    p.length |= static_cast<uint32_t>(b >> 1) << (7 * k);
    if ((b & 1) == 0) {
      p.status = FrameStatus::frame;
      p.size = k + 1;
      return p;
    }
  }
  // Our writer never sets the continuation bit on a fourth byte; a peer that
  // does has lost the frame boundaries, and guessing would misread the rest.
  p.status = FrameStatus::damaged;
  return p;
}

// --- FrameWriter --------------------------------------------------------------

FrameWriter::FrameWriter() = default;

// Rewinds the build buffer, so the position that send reads back counts just this message's bytes.
// The next begin overwrites them.
eng::Buffer& FrameWriter::begin() {
  build_.seek(0);
  return build_;
}

Error append_frame(eng::Buffer& out, int id, std::span<const uint8_t> payload) {
  if (id < 0 || id > 255) return Error::id_out_of_range;
  // The length counts the id byte as well, hence the - 1. Testing the full size_t here keeps a
  // huge payload from wrapping to a small length in the cast below.
  if (payload.size() >= max_frame_length - 1) return Error::frame_too_large;
  const Error e = write_length_prefix(out, static_cast<uint32_t>(payload.size() + 1));
  if (e != Error::none) return e;
  out.write_u8(static_cast<uint8_t>(id));
  out.write_bytes(payload);
  return Error::none;
}

// Leaves the build buffer as it is: a second send without begin frames the same payload again.
Error FrameWriter::send(int id) {
  return append_frame(out_, id, std::span<const uint8_t>(build_.data(), build_.tell()));
}

Error FrameWriter::send_special(int id) {
  if (id < 0 || id > 255) return Error::id_out_of_range;
  // The special frame has a plain u16 length in place of the prefix: 65534 payload bytes and the
  // id make 65535, the most it can hold.
  if (build_.tell() > 65534) return Error::frame_too_large;
  out_.write_u16(static_cast<uint16_t>(build_.tell() + 1));
  out_.write_u8(static_cast<uint8_t>(id));
  out_.write_bytes(std::span<const uint8_t>(build_.data(), build_.tell()));
  return Error::none;
}

// A view into the send buffer itself, to be used up before another send or drop_pending changes
// those bytes.
std::span<const uint8_t> FrameWriter::pending() const {
  return std::span<const uint8_t>(out_.data(), out_.tell());
}

void FrameWriter::drop_pending(size_t n) {
  const size_t waiting = out_.tell();
  n = std::min(n, waiting);
  // The ranges can overlap, hence memmove. With 10 bytes waiting and n = 4, bytes 4-9 move to 0-5
  // and the next frame is appended at 6.
  if (n < waiting) std::memmove(out_.data(), out_.data() + n, waiting - n);
  out_.seek(waiting - n);
}

void FrameWriter::clear_pending() { out_.seek(0); }

// --- FrameReader --------------------------------------------------------------

FrameReader::FrameReader(std::span<const uint8_t> bytes, uint32_t max_length)
    : bytes_(bytes), max_length_(std::min(max_length, max_frame_length - 1)) {}

// An incomplete frame leaves pos_ at its prefix, while an error is kept and makes later calls
// return damaged too. The payload is a view into the reader's bytes, not a copy.
FrameStatus FrameReader::next(Frame& out) {
  while (error_ == Error::none) {
    const std::span<const uint8_t> rest = bytes_.subspan(pos_);
    if (rest.empty()) return FrameStatus::incomplete;
    const LengthPrefix p = read_length_prefix(rest);
    if (p.status == FrameStatus::incomplete) return FrameStatus::incomplete;
    if (p.status == FrameStatus::damaged) {
      error_ = Error::damaged_length;
      break;
    }
    if (p.length == 0) {  // an empty frame carries not even an id: skip it
      pos_ += static_cast<size_t>(p.size);
      continue;
    }
    // Tested before the wait for the body, so an oversized length is refused as soon as its prefix
    // is readable.
    if (p.length > max_length_) {
      error_ = Error::frame_too_large;
      break;
    }
    if (rest.size() - static_cast<size_t>(p.size) < p.length) return FrameStatus::incomplete;
    // Bytes 6, 10, 1, 2: the prefix 6 means length 3, so the id is 10, the payload is 1, 2 and
    // pos_ moves on by 4.
    out.id = rest[static_cast<size_t>(p.size)];
    out.length = p.length;
    out.payload = rest.subspan(static_cast<size_t>(p.size) + 1, p.length - 1);
    pos_ += static_cast<size_t>(p.size) + p.length;
    return FrameStatus::frame;
  }
  return FrameStatus::damaged;
}

// Shares pos_ and the kept error with next, which can therefore carry on right behind the special
// frame.
FrameStatus FrameReader::next_special(Frame& out) {
  if (error_ != Error::none) return FrameStatus::damaged;
  const std::span<const uint8_t> rest = bytes_.subspan(pos_);
  if (rest.size() < 2) return FrameStatus::incomplete;
  const uint32_t length = eng::load_le<uint16_t>(rest.data());
  // Unlike next, which skips an empty frame, a zero length is an error here.
  if (length == 0 || length > max_length_) {
    error_ = length == 0 ? Error::damaged_length : Error::frame_too_large;
    return FrameStatus::damaged;
  }
  if (rest.size() - 2 < length) return FrameStatus::incomplete;
  out.id = rest[2];
  out.length = length;
  out.payload = rest.subspan(3, length - 1);
  pos_ += 2 + length;
  return FrameStatus::frame;
}

// --- connection request -------------------------------------------------------

void write_connect_request(eng::Buffer& payload, const ConnectRequest& req) {
  payload.write_f64(req.version);
  payload.write_u8(req.constant);
  for (double h : req.handshake) payload.write_f64(h);
}

std::optional<ConnectRequest> read_connect_request(eng::Reader& r) {
  ConnectRequest req;
  req.version = r.f64();
  req.constant = r.u8();
  for (double& h : req.handshake) h = r.f64();
  // Asked once, after the last field; bytes left over behind the handshake are not looked at.
  if (!r.ok()) return std::nullopt;
  return req;
}

// Starts with begin, so a message built but not yet sent is lost.
Error send_connect_request(FrameWriter& w, const ConnectRequest& req) {
  write_connect_request(w.begin(), req);
  return w.send_special(c2s_connect);
}

}  // namespace wire
