// Position codecs.
//
//   fields      clamped integer fields, the 3-byte big-endian packing
//   motion      motion byte, packed motion bytes, direction-only and
//               speed-only bytes
//   forms       the 64 position forms of messages 190-253
//   full 4D     s32 x, s32 y, packed motion bytes
//   sync head   flags, object index, x and y, motion and count of a sync
//               message
#include <algorithm>
#include <cmath>

#include "net/wire/wire.h"

namespace wire {

namespace {

// --- fields -------------------------------------------------------------------
// A real goes into an integer field with its fraction dropped. Values
// outside the field (or NaN) are clamped to it rather than wrapped, so a
// wild coordinate arrives as the nearest one the field can say.

double clamp_to(double v, double lo, double hi) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, lo, hi);
}

uint8_t u8_field(double v) { return static_cast<uint8_t>(clamp_to(v, 0, 255)); }
uint16_t u16_field(double v) { return static_cast<uint16_t>(clamp_to(v, 0, 65535)); }
int32_t s32_field(double v) { return static_cast<int32_t>(clamp_to(v, -2147483648.0, 2147483647.0)); }

// "Even" and "odd" look at the value with its fraction dropped.
bool even(double v) { return static_cast<int64_t>(clamp_to(v, -1e18, 1e18)) % 2 == 0; }

bool in(double v, double lo, double hi) { return v >= lo && v <= hi; }

void write_u24_be(eng::Buffer& out, uint32_t v) {
  out.write_u8(static_cast<uint8_t>(v >> 16));
  out.write_u8(static_cast<uint8_t>(v >> 8));
  out.write_u8(static_cast<uint8_t>(v));
}

uint32_t read_u24_be(eng::Reader& r) {
  const std::span<const uint8_t> b = r.bytes(3);
  if (!r.ok()) return 0;
  return static_cast<uint32_t>(b[0]) << 16 | static_cast<uint32_t>(b[1]) << 8 | b[2];
}

// The packed pair: x rounded and y with its fraction dropped, 12 bits each.
uint32_t packed_pair(double x, double y) {
  const uint32_t px = static_cast<uint32_t>(clamp_to(std::round(clamp_to(x, 0, 4095)), 0, 4095));
  const uint32_t py = static_cast<uint32_t>(clamp_to(y, 0, 4095));
  return px + py * 4096;
}

void unpack_pair(uint32_t v, double& x, double& y) {
  x = v % 4096;
  y = (v / 4096) % 4096;
}

// A direction in [0, 360); non-finite ones become 0.
double normal_direction(double d) {
  if (!std::isfinite(d)) return 0;
  d = std::fmod(d, 360.0);
  if (d < 0) d += 360.0;
  return d >= 360.0 ? 0.0 : d;
}

bool multiple_of_22_5(double direction) { return std::fmod(direction * 2, 45.0) == 0; }

}  // namespace

// --- motion -------------------------------------------------------------------

uint8_t encode_motion_byte(double speed, double direction) {
  const int s = static_cast<int>(std::round(clamp_to(speed, -8, 7) + 8)) & 15;
  const int d = static_cast<int>(std::round(normal_direction(direction) / 22.5)) & 15;
  return static_cast<uint8_t>(d << 4 | s);
}

void decode_motion_byte(uint8_t b, double& speed, double& direction) {
  speed = (b & 15) - 8;
  direction = (b >> 4) * 22.5;
}

uint32_t encode_packed_motion(double speed, double direction) {
  // Just below 360 rounds up to a full turn (3960), which is 0 again.
  const uint32_t d = static_cast<uint32_t>(std::round(normal_direction(direction) * 11)) % 3960;
  const uint32_t s = static_cast<uint32_t>(std::round((clamp_to(speed, -25.6, 25.5875) + 25.6) * 80));
  return d + (std::min<uint32_t>(s, 4095) << 12);
}

void decode_packed_motion(uint32_t v, double& speed, double& direction) {
  direction = (v % 4096) / 11.0;
  speed = ((v / 4096) % 4096) / 80.0 - 25.6;
}

void write_packed_motion(eng::Buffer& out, double speed, double direction) {
  write_u24_be(out, encode_packed_motion(speed, direction));
}

bool read_packed_motion(eng::Reader& r, double& speed, double& direction) {
  const uint32_t v = read_u24_be(r);
  if (!r.ok()) return false;
  decode_packed_motion(v, speed, direction);
  return true;
}

uint8_t encode_direction_byte(double direction) {
  return static_cast<uint8_t>(static_cast<int>(std::round(normal_direction(direction) / 1.40625)) & 255);
}

double decode_direction_byte(uint8_t b) { return b * 1.40625; }

uint8_t encode_speed_byte(double speed) {
  return static_cast<uint8_t>(std::round((clamp_to(speed, -16, 15.875) + 16) * 8));
}

double decode_speed_byte(uint8_t b) { return (b - 128) / 8.0; }

// --- forms --------------------------------------------------------------------
// Form bits 5-4 say how x goes (3: as a pair with y), bits 3-2 how y or the
// pair goes, bits 1-0 which motion encoding follows.

namespace {

enum : uint8_t {
  x_none = 0 << 4, x_u16 = 1 << 4, x_s32 = 2 << 4, xy_pair = 3 << 4,
  y_none = 0 << 2, y_u16 = 1 << 2, y_s32 = 2 << 2, y_half = 3 << 2,
  pair_packed = 0 << 2, pair_small = 1 << 2, pair_halved = 2 << 2, pair_origin = 3 << 2,
  m_direction = 0, m_speed = 1, m_motion = 2, m_packed = 3,
};

uint8_t write_position_part(eng::Buffer& out, unsigned dirty, double x, double y) {
  if (x == 0 && y == 0) return xy_pair | pair_origin;
  const bool dx = dirty & dirty_x, dy = dirty & dirty_y;
  if (dx && dy) {
    if (in(x, 0, 255) && in(y, 0, 255)) {
      out.write_u8(u8_field(x));
      out.write_u8(u8_field(y));
      return xy_pair | pair_small;
    }
    if (in(x, 0, 510) && in(y, 0, 510) && even(x) && even(y)) {
      out.write_u8(static_cast<uint8_t>(u16_field(x) / 2));
      out.write_u8(static_cast<uint8_t>(u16_field(y) / 2));
      return xy_pair | pair_halved;
    }
    if (in(x, 0, 4095) && in(y, 0, 4095)) {
      write_u24_be(out, packed_pair(x, y));
      return xy_pair | pair_packed;
    }
    if (in(x, 0, 65535) && in(y, 0, 65535)) {
      out.write_u16(u16_field(x));
      out.write_u16(u16_field(y));
      return x_u16 | y_u16;
    }
    out.write_s32(s32_field(x));
    out.write_s32(s32_field(y));
    return x_s32 | y_s32;
  }
  if (dx) {
    if (in(x, 0, 65535)) {
      out.write_u16(u16_field(x));
      return x_u16;
    }
    out.write_s32(s32_field(x));
    return x_s32;
  }
  if (dy) {
    // 510 itself would not fit the byte y / 2.
    if (even(y) && y >= 0 && y < 510) {
      out.write_u8(static_cast<uint8_t>(u16_field(y) / 2));
      return y_half;
    }
    if (in(y, 0, 65535)) {
      out.write_u16(u16_field(y));
      return y_u16;
    }
    out.write_s32(s32_field(y));
    return y_s32;
  }
  return x_none | y_none;
}

// Bits 1-0 of a form without a motion part stay 0: the reader tells the two
// apart by whether bytes remain.
uint8_t write_motion_part(eng::Buffer& out, unsigned dirty, double speed, double direction) {
  const bool dd = dirty & dirty_direction, ds = dirty & dirty_speed;
  const bool motion_byte_fits = multiple_of_22_5(direction) && in(speed, -8, 7);
  if (dd) {
    if (motion_byte_fits) {
      out.write_u8(encode_motion_byte(speed, direction));
      return m_motion;
    }
    if (ds) {
      write_packed_motion(out, speed, direction);
      return m_packed;
    }
    out.write_u8(encode_direction_byte(direction));
    return m_direction;
  }
  if (ds) {
    if (speed >= -16 && speed < 15.9375) {
      out.write_u8(encode_speed_byte(speed));
      return m_speed;
    }
    write_packed_motion(out, speed, direction);
    return m_packed;
  }
  return 0;
}

}  // namespace

uint8_t write_position_form(eng::Buffer& out, unsigned dirty, const Pos4D& p) {
  const uint8_t position = write_position_part(out, dirty, p.x, p.y);
  return position | write_motion_part(out, dirty, p.speed, p.direction);
}

bool read_position_form(eng::Reader& r, uint8_t form, Pos4D& target) {
  Pos4D p = target;
  const uint8_t xmode = form & (3 << 4), ymode = form & (3 << 2);
  if (xmode == xy_pair) {
    switch (ymode) {
      case pair_packed: unpack_pair(read_u24_be(r), p.x, p.y); break;
      case pair_small: p.x = r.u8(); p.y = r.u8(); break;
      case pair_halved: p.x = 2 * r.u8(); p.y = 2 * r.u8(); break;
      default: p.x = 0; p.y = 0; break;
    }
  } else {
    if (xmode == x_u16) p.x = r.u16();
    if (xmode == x_s32) p.x = r.s32();
    if (ymode == y_u16) p.y = r.u16();
    if (ymode == y_s32) p.y = r.s32();
    if (ymode == y_half) p.y = 2 * r.u8();
  }
  if (r.ok() && !r.at_end()) {
    switch (form & 3) {
      case m_direction: p.direction = decode_direction_byte(r.u8()); break;
      case m_speed: p.speed = decode_speed_byte(r.u8()); break;
      case m_motion: decode_motion_byte(r.u8(), p.speed, p.direction); break;
      default: read_packed_motion(r, p.speed, p.direction); break;
    }
  }
  if (!r.ok()) return false;  // a damaged message changes nothing
  target = p;
  return true;
}

// --- full 4D --------------------------------------------------------------------

void write_4d(eng::Buffer& out, const Pos4D& p) {
  out.write_s32(s32_field(p.x));
  out.write_s32(s32_field(p.y));
  write_packed_motion(out, p.speed, p.direction);
}

std::optional<Pos4D> read_4d(eng::Reader& r) {
  Pos4D p;
  p.x = r.s32();
  p.y = r.s32();
  if (!read_packed_motion(r, p.speed, p.direction)) return std::nullopt;
  return p;
}

// --- sync head --------------------------------------------------------------------
// Flags bits 7-6 say how x goes (3: as a pair with y), bits 5-4 how y or the
// pair goes, 0x08 a 32-bit object index, 0x04 packed motion bytes, bits 1-0
// the variable count (3: a count byte follows the motion part).

namespace {

enum : uint8_t {
  sx_u8 = 0 << 6, sx_half = 1 << 6, sx_u16 = 2 << 6, sxy_pair = 3 << 6,
  sy_u8 = 0 << 4, sy_half = 1 << 4, sy_u16 = 2 << 4, sy_s32 = 3 << 4,
  spair_origin = 0 << 4, spair_same = 1 << 4, spair_packed = 2 << 4, spair_wide = 3 << 4,
  s_object32 = 0x08, s_packed_motion = 0x04,
};

bool odd_or_above_510(double v) { return !even(v) || v > 510; }

uint8_t sync_xy_flags(double x, double y) {
  if (x == 0 && y == 0) return sxy_pair | spair_origin;
  if (std::round(x) == std::round(y) && in(x, 0, 65535)) return sxy_pair | spair_same;
  if (in(x, 255, 4095) && in(y, 255, 4095) && odd_or_above_510(x) && odd_or_above_510(y))
    return sxy_pair | spair_packed;
  if (!in(x, 0, 65535)) return sxy_pair | spair_wide;
  uint8_t f = in(x, 0, 255) ? sx_u8 : (x <= 510 && even(x)) ? sx_half : sx_u16;
  if (in(y, 0, 255)) f |= sy_u8;
  else if (in(y, 0, 510) && even(y)) f |= sy_half;
  else if (in(y, 0, 65535)) f |= sy_u16;
  else f |= sy_s32;
  return f;
}

void write_sync_xy(eng::Buffer& out, uint8_t flags, double x, double y) {
  if ((flags & sxy_pair) == sxy_pair) {
    switch (flags & (3 << 4)) {
      case spair_same: out.write_u16(u16_field(x)); break;
      case spair_packed: write_u24_be(out, packed_pair(x, y)); break;
      case spair_wide: out.write_s32(s32_field(x)); out.write_s32(s32_field(y)); break;
      default: break;
    }
    return;
  }
  switch (flags & sxy_pair) {
    case sx_u8: out.write_u8(u8_field(x)); break;
    case sx_half: out.write_u8(static_cast<uint8_t>(u16_field(x) / 2)); break;
    default: out.write_u16(u16_field(x)); break;
  }
  switch (flags & (3 << 4)) {
    case sy_u8: out.write_u8(u8_field(y)); break;
    case sy_half: out.write_u8(static_cast<uint8_t>(u16_field(y) / 2)); break;
    case sy_u16: out.write_u16(u16_field(y)); break;
    default: out.write_s32(s32_field(y)); break;
  }
}

void read_sync_xy(eng::Reader& r, uint8_t flags, double& x, double& y) {
  if ((flags & sxy_pair) == sxy_pair) {
    switch (flags & (3 << 4)) {
      case spair_origin: x = y = 0; break;
      case spair_same: x = y = r.u16(); break;
      case spair_packed: unpack_pair(read_u24_be(r), x, y); break;
      default: x = r.s32(); y = r.s32(); break;
    }
    return;
  }
  switch (flags & sxy_pair) {
    case sx_u8: x = r.u8(); break;
    case sx_half: x = 2 * r.u8(); break;
    default: x = r.u16(); break;
  }
  switch (flags & (3 << 4)) {
    case sy_u8: y = r.u8(); break;
    case sy_half: y = 2 * r.u8(); break;
    case sy_u16: y = r.u16(); break;
    default: y = r.s32(); break;
  }
}

}  // namespace

Error write_sync_header(eng::Buffer& out, const SyncHeader& h, bool with_wire_id) {
  if (h.variable_count < 0 || h.variable_count > 255) return Error::count_out_of_range;
  const Pos4D& p = h.pos;
  if (with_wire_id) out.write_u16(h.wire_id);
  // A direction within a quarter degree of a multiple of 22.5 travels as
  // that multiple in the motion byte.
  const bool motion_byte = std::fmod(std::round(p.direction * 2), 45.0) == 0 && in(p.speed, -8, 7);
  uint8_t flags = sync_xy_flags(p.x, p.y);
  if (h.object_index > 255) flags |= s_object32;
  if (!motion_byte) flags |= s_packed_motion;
  flags |= static_cast<uint8_t>(std::min(h.variable_count, 3));
  out.write_u8(flags);
  if (flags & s_object32) out.write_u32(h.object_index);
  else out.write_u8(static_cast<uint8_t>(h.object_index));
  write_sync_xy(out, flags, p.x, p.y);
  if (motion_byte) out.write_u8(encode_motion_byte(p.speed, p.direction));
  else write_packed_motion(out, p.speed, p.direction);
  if (h.variable_count >= 3) out.write_u8(static_cast<uint8_t>(h.variable_count));
  return Error::none;
}

std::optional<SyncHeader> read_sync_header(eng::Reader& r, bool with_wire_id) {
  SyncHeader h;
  if (with_wire_id) h.wire_id = r.u16();
  const uint8_t flags = r.u8();
  h.object_index = (flags & s_object32) ? r.u32() : r.u8();
  read_sync_xy(r, flags, h.pos.x, h.pos.y);
  if (flags & s_packed_motion) read_packed_motion(r, h.pos.speed, h.pos.direction);
  else decode_motion_byte(r.u8(), h.pos.speed, h.pos.direction);
  h.variable_count = (flags & 3) == 3 ? r.u8() : (flags & 3);
  if (!r.ok()) return std::nullopt;
  return h;
}

}  // namespace wire
