// The two text encodings every message uses: the wire string (u16 length,
// bytes) and the raw text (bytes whose length comes from elsewhere).
#include <cstring>

#include "engine/base/text.h"
#include "net/wire/wire.h"

namespace wire {

Error write_wire_string(eng::Buffer& out, std::string_view text) {
  if (text.size() <= max_wire_text) {
    out.write_u16(static_cast<uint16_t>(text.size()));
    out.write_bytes(text);
    return Error::none;
  }
  const std::string cut = eng::utf8_cut_bytes(text, max_wire_text);
  out.write_u16(static_cast<uint16_t>(cut.size()));
  out.write_bytes(cut);
  return Error::text_cut;
}

std::optional<std::string> read_wire_string(eng::Reader& r) {
  const uint16_t n = r.u16();
  if (!r.ok()) return std::nullopt;
  return read_raw_text(r, n);
}

void write_raw_text(eng::Buffer& out, std::string_view text) { out.write_bytes(text); }

std::optional<std::string> read_raw_text(eng::Reader& r, size_t n) {
  if (n == 0) return std::string();
  const std::span<const uint8_t> b = r.bytes(n);
  if (!r.ok()) return std::nullopt;
  // The text ends at its first zero byte, but all n bytes are consumed.
  const void* nul = std::memchr(b.data(), 0, b.size());
  const size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - b.data()) : b.size();
  std::string s(reinterpret_cast<const char*>(b.data()), len);
  if (!eng::utf8_valid(s)) s = eng::utf8_repair(s);
  return s;
}

}  // namespace wire
