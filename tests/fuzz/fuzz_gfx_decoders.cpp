// Image and sound files from disk: the PNG and WAV decoders must refuse
// anything malformed without crashing or reading out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/gfx/gfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  if (auto img = eng::decode_png(bytes)) (void)img->get(0, 0);
  if (auto snd = eng::decode_wav(bytes)) (void)snd->frames();
  return 0;
}
