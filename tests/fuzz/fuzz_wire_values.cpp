// Typed values, texts and position forms from raw bytes, each reader on a
// block of exactly its input's size; and what was read, written again,
// must read back as the same value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/wire/wire.h"

namespace {

bool same(const eng::Value& a, const eng::Value& b) {
  if (a.is_number() && b.is_number() && std::isnan(a.num())) return std::isnan(b.num());
  return a == b;
}

void values(const std::vector<uint8_t>& bytes) {
  eng::Reader r(bytes);
  while (r.ok() && !r.at_end()) {
    const std::optional<eng::Value> v = wire::read_value(r);
    if (!v) break;
    // Texts were repaired and numbers came from the wire: both write again
    // exactly, in the class chosen afresh at no loss of precision.
    eng::Buffer b;
    wire::write_value(b, *v, 0);
    eng::Reader again(b.bytes().first(b.tell()));
    const std::optional<eng::Value> back = wire::read_value(again);
    if (!back || !same(*back, *v)) __builtin_trap();
  }
}

void forms(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  const std::vector<uint8_t> rest(bytes.begin() + 1, bytes.end());
  eng::Reader r(rest);
  wire::Pos4D p;
  wire::read_position_form(r, bytes[0] & 63, p);
  eng::Reader s(rest);
  wire::read_sync_header(s, bytes[0] & 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  values(bytes);
  forms(bytes);
  eng::Reader r(bytes);
  wire::read_wire_string(r);
  return 0;
}
