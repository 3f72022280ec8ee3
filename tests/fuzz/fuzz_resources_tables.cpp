// Feeds arbitrary text to the registry's table parser as each of the four
// tables: it must answer with a registry or an error, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/resources/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int table = 0; table < 4; ++table) {
    eng::ResourceTables t;
    std::string* slots[] = {&t.sprites, &t.backgrounds, &t.sounds, &t.fonts};
    *slots[table] = text;
    std::string error;
    auto reg = eng::ResourceRegistry::parse(t, &error);
    if (reg) {
      for (const auto& s : reg->sprites()) reg->sprite_sibling(s.number, "walk", "dead");
      reg->font_family("Verdana", true);
    } else if (error.empty()) {
      __builtin_trap();  // a refusal must say why
    }
  }
  return 0;
}
