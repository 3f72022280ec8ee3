// Typed values: a type byte, then the fewest bytes that keep a number
// within its precision, or a text with its length.
//
//   classes    type byte -> class, divide factors
//   choice     best_way_to_send
//   writing    write_value, write_value_as
//   reading    read_value, read_value_as
#include <cmath>
#include <limits>

#include "engine/base/text.h"
#include "net/wire/wire.h"

namespace wire {

namespace {

constexpr double divide_factors[15] = {1,    2,    5,    10,    20,    50,    100,  200,
                                       500,  1000, 2000, 5000, 10000, 20000, 50000};
// 2^(8b) for b = 1-4, the magnitude bound of a b-byte scaled integer.
constexpr double byte_range[5] = {0, 256.0, 65536.0, 16777216.0, 4294967296.0};
// The search's own resolution: errors this close count as equal.
constexpr double tolerance = 0.00001;

int scaled_vt(uint8_t type) { return (type >> 3) & 15; }
int scaled_bytes(uint8_t type) { return ((type >> 1) & 3) + 1; }

// The text a text-class type byte carries; a number given for one is sent
// in its engine text form rather than as garbage.
std::string_view text_of(const eng::Value& v, std::string& scratch) {
  if (v.is_text()) return v.text();
  scratch = v.str();
  return scratch;
}

// Writes exactly n bytes of text: cut or padded with zeros, so that the
// frame stays readable even when the type byte does not fit the value.
void write_text_bytes(eng::Buffer& out, std::string_view s, size_t n) {
  if (s.size() >= n) {
    out.write_bytes(s.substr(0, n));
    return;
  }
  out.write_bytes(s);
  for (size_t i = s.size(); i < n; ++i) out.write_u8(0);
}

// A double as f32; beyond the f32 range it becomes an infinity of its sign
// instead of an out-of-range conversion.
float to_f32(double v) {
  constexpr double float_max = std::numeric_limits<float>::max();
  if (v > float_max) return std::numeric_limits<float>::infinity();
  if (v < -float_max) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

uint8_t text_type(size_t n) {
  if (n > 255) return tv_text16;
  if (n > 3) return tv_text8;
  return static_cast<uint8_t>(tv_short_text + n);
}

uint8_t number_type(double v, double p) {
  // Non-finite numbers fit no scaled form and would turn the small-integer
  // test into NaN arithmetic; f64 carries them exactly.
  if (!std::isfinite(v)) return tv_f64;
  if (v >= -64 && v <= 63 && v - std::floor(v) < p)
    return static_cast<uint8_t>(tv_small_int + static_cast<int>(std::floor(v)) + 64);

  const bool wide = v < -1e38 || v > 1e38 || p < tolerance;
  int best_bytes = wide ? 8 : 4;
  int best_vt = -1;
  double best_err = p;
  const double m = std::fabs(v);
  for (int b = 1; b <= 4; ++b) {
    if (m > byte_range[b]) continue;
    for (int vt = 0; vt < 15; ++vt) {
      const double f = divide_factors[vt];
      // The factors grow with vt: once one is too large for b bytes, all
      // later ones are too.
      if (m > (byte_range[b] - 1) / f) break;
      const double r = std::floor(m * f);
      const double e = std::fabs(m - r / f);
      if ((e + tolerance < best_err && b <= best_bytes) || (e <= best_err && b < best_bytes)) {
        best_vt = vt;
        best_bytes = b;
        best_err = e;
        // Nothing later in this byte count can beat an error this small.
        if (best_err <= tolerance) break;
      }
    }
    if (best_err <= tolerance) break;
  }
  if (best_vt >= 0)
    return static_cast<uint8_t>(best_vt * 8 + (best_bytes - 1) * 2 + (v < 0 ? 1 : 0));
  if (wide) return tv_f64;
  // The f32 fallback would otherwise be taken whatever its own error; a
  // value it cannot carry within the precision goes as f64 instead.
  const double as_f32 = static_cast<double>(to_f32(v));
  return std::fabs(as_f32 - v) > p ? tv_f64 : tv_f32;
}

}  // namespace

TypeClass type_class(uint8_t type) {
  if (type >= 128) return TypeClass::small_int;
  if (type < 120) return TypeClass::scaled_int;
  if (type < tv_text8) return TypeClass::short_text;
  switch (type) {
    case tv_text8: return TypeClass::text8;
    case tv_text16: return TypeClass::text16;
    case tv_f32: return TypeClass::f32;
    default: return TypeClass::f64;
  }
}

double divide_factor(int vt) { return vt >= 0 && vt < 15 ? divide_factors[vt] : 1.0; }

uint8_t best_way_to_send(const eng::Value& v, double precision) {
  if (v.is_text()) return text_type(v.text().size());
  return number_type(v.num(), precision);
}

Error write_value(eng::Buffer& out, const eng::Value& v, double precision) {
  const uint8_t type = best_way_to_send(v, precision);
  out.write_u8(type);
  return write_value_as(out, v, type);
}

Error write_value_as(eng::Buffer& out, const eng::Value& v, uint8_t type) {
  std::string scratch;
  switch (type_class(type)) {
    case TypeClass::small_int:
      return Error::none;
    case TypeClass::scaled_int: {
      const int b = scaled_bytes(type);
      const double limit = byte_range[b] - 1;
      double r = std::floor(std::fabs(v.num()) * divide_factors[scaled_vt(type)]);
      if (!(r <= limit)) r = limit;  // also catches NaN; only a mismatched type gets here
      uint32_t raw = static_cast<uint32_t>(r);
      for (int i = 0; i < b; ++i, raw >>= 8) out.write_u8(static_cast<uint8_t>(raw));
      return Error::none;
    }
    case TypeClass::short_text:
      write_text_bytes(out, text_of(v, scratch), static_cast<size_t>(type - tv_short_text));
      return Error::none;
    case TypeClass::text8: {
      const std::string t = eng::utf8_cut_bytes(text_of(v, scratch), 255);
      out.write_u8(static_cast<uint8_t>(t.size()));
      out.write_bytes(t);
      return Error::none;
    }
    case TypeClass::text16:
      return write_wire_string(out, text_of(v, scratch));
    case TypeClass::f32:
      out.write_f32(to_f32(v.num()));
      return Error::none;
    case TypeClass::f64:
      out.write_f64(v.num());
      return Error::none;
  }
  return Error::none;
}

std::optional<eng::Value> read_value(eng::Reader& r) {
  const uint8_t type = r.u8();
  if (!r.ok()) return std::nullopt;
  return read_value_as(r, type);
}

namespace {

// Values are built in place: moving a fresh Value into the optional trips a
// false maybe-uninitialized warning of g++ 12 on the variant inside it.
std::optional<eng::Value> number(double n) { return std::optional<eng::Value>(std::in_place, n); }

std::optional<eng::Value> as_value(std::optional<std::string>&& text) {
  if (!text) return std::nullopt;
  return std::optional<eng::Value>(std::in_place, std::move(*text));
}

std::optional<eng::Value> read_scaled(eng::Reader& r, uint8_t type) {
  const int b = scaled_bytes(type);
  const std::span<const uint8_t> bytes = r.bytes(static_cast<size_t>(b));
  if (!r.ok()) return std::nullopt;
  uint32_t raw = 0;
  for (int i = b - 1; i >= 0; --i) raw = raw << 8 | bytes[static_cast<size_t>(i)];
  const double value = raw / divide_factors[scaled_vt(type)];
  return number((type & 1) ? -value : value);
}

}  // namespace

std::optional<eng::Value> read_value_as(eng::Reader& r, uint8_t type) {
  switch (type_class(type)) {
    case TypeClass::small_int:
      return number((type & 127) - 64);
    case TypeClass::scaled_int:
      return read_scaled(r, type);
    case TypeClass::short_text:
      return as_value(read_raw_text(r, static_cast<size_t>(type - tv_short_text)));
    case TypeClass::text8: {
      const uint8_t n = r.u8();
      if (!r.ok()) return std::nullopt;
      return as_value(read_raw_text(r, n));
    }
    case TypeClass::text16:
      return as_value(read_wire_string(r));
    case TypeClass::f32: {
      const float f = r.f32();
      if (!r.ok()) return std::nullopt;
      return number(static_cast<double>(f));
    }
    case TypeClass::f64:
      break;
  }
  const double d = r.f64();
  if (!r.ok()) return std::nullopt;
  return number(d);
}

}  // namespace wire
