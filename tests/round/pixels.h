// Pixel counts over a rectangle of a drawn frame, for the round's checks
// on what the screen shows.
#pragma once

#include <cstdlib>

#include "engine/gfx/gfx.h"

namespace world::testing {

// Pixels of the rectangle whose channels are all within 40 of (r, g, b).
inline int count_near(const eng::Image& img, int x, int y, int w, int h, int r, int g, int b) {
  int n = 0;
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) {
      const eng::Pixel p = img.get(xx, yy);
      if (std::abs(int(p & 255) - r) < 40 && std::abs(int(p >> 8 & 255) - g) < 40 &&
          std::abs(int(p >> 16 & 255) - b) < 40)
        ++n;
    }
  return n;
}

// Pixels with at least two bright channels: a figure or a text in white,
// never a glow that fades one channel to black.
inline int mixed_pixels(const eng::Image& img, int x, int y, int w, int h) {
  int n = 0;
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) {
      const eng::Pixel p = img.get(xx, yy);
      n += (int(p & 255) > 90) + (int(p >> 8 & 255) > 90) + (int(p >> 16 & 255) > 90) >= 2;
    }
  return n;
}

}  // namespace world::testing
