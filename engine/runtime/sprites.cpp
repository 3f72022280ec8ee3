// Collision masks as bits, and the map-backed sprite table that tests and
// tools use in place of the resource registry.
#include <algorithm>

#include "engine/runtime/runtime.h"

namespace eng {

// Packs collision pixels into 64-bit words and keeps sprite facts in a map by number; add_box
// fills a Mask through set, then stores the facts through add for sprite to find.
Mask::Mask(int width, int height)
    : w_(std::max(0, width)), h_(std::max(0, height)), words_per_row_((w_ + 63) / 64),
      bits_(static_cast<size_t>(words_per_row_) * static_cast<size_t>(h_), 0) {}

bool Mask::test(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return false;
  // Each row starts on a fresh word: at width 100 a row takes 2 words, so pixel (70, 1) is bit 6
  // of word 3.
  const uint64_t word = bits_[static_cast<size_t>(y * words_per_row_ + x / 64)];
  return (word >> (x % 64)) & 1u;
}

void Mask::set(int x, int y, bool on) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  uint64_t& word = bits_[static_cast<size_t>(y * words_per_row_ + x / 64)];
  const uint64_t bit = uint64_t{1} << (x % 64);
  word = on ? (word | bit) : (word & ~bit);
}

const SpriteFacts* SpriteTable::sprite(int number) const {
  auto it = sprites_.find(number);
  return it == sprites_.end() ? nullptr : &it->second;
}

SpriteFacts& SpriteTable::add(int number, SpriteFacts facts) {
  // A number already present is overwritten in place, so pointers handed out earlier see the new
  // facts.
  return sprites_[number] = std::move(facts);
}

SpriteFacts& SpriteTable::add_box(int number, int w, int h, int xorigin, int yorigin,
                                  MaskKind kind, int frames) {
  SpriteFacts f;
  f.frames = frames;
  f.width = w;
  f.height = h;
  f.xorigin = xorigin;
  f.yorigin = yorigin;
  f.bbox_left = 0;
  f.bbox_top = 0;
  // Inclusive edge: a width of 16 gives 15.
  f.bbox_right = w - 1;
  f.bbox_bottom = h - 1;
  f.mask_kind = kind;
  // A single mask is stored whatever `frames` is; other kinds leave the list empty.
  if (kind == MaskKind::precise) {
    Mask m(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) m.set(x, y);
    f.masks.push_back(std::move(m));
  }
  return add(number, std::move(f));
}

}  // namespace eng
