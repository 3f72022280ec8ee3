// The software rasteriser under the Renderer (internal to engine/gfx).
//
//   Vertex / Fill   a convex polygon's corners and what paints its pixels
//   fill_convex     scan-converts one convex polygon into an image
//   composite       blends a run of source pixels into a run of destination
//
// A pixel is covered when its centre lies inside the polygon (left and top
// edges in, right and bottom out), so polygons that share an edge never
// cover a pixel twice. Painting works a span at a time: the span's source
// pixels go into a small buffer, then one blend kernel, chosen once per span,
// runs over the whole run.
#pragma once

#include "engine/gfx/gfx.h"

namespace eng::raster {

struct Vertex {
  double x = 0, y = 0;
  float r = 255, g = 255, b = 255, a = 255;  // 0..255, for gradients
  double u = 0, v = 0;                       // texel coordinates
};

// Radial: from `solid` at the centre to `rim` at the ellipse's edge, by the
// distance from (cx, cy) scaled by the inverse radii (target pixels).
enum class Paint { solid, gradient, texture, silhouette, radial };

struct Fill {
  Paint paint = Paint::solid;
  Pixel solid = 0;  // Solid: the pixel; Silhouette: its colour (alpha ignored)
  const Image* tex = nullptr;
  int u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // texels that may be read, [u0, u1) x [v0, v1)
  // Texture multipliers, 256 = 1.
  int tint_r = 256, tint_g = 256, tint_b = 256, alpha = 256;
  Pixel rim = 0;
  double cx = 0, cy = 0, inv_rx = 0, inv_ry = 0;
};

struct Clip {
  int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
};

void fill_convex(Image& dst, const Clip& clip, const Vertex* v, int n, const Fill& fill,
                 const BlendState& blend);
// The texels of fill.tex in [u0, u1) x [v0, v1), unscaled and unrotated,
// with the corner of texel (u0, v0) at (x, y): the same pixels fill_convex
// would give the matching quad, without its per-row edge work.
void blit(Image& dst, const Clip& clip, double x, double y, const Fill& fill, const BlendState& blend);
void composite(Pixel* dst, const Pixel* src, int n, const BlendState& blend);
// The same with explicit factors always through the per-channel formula,
// none of the fast paths: what every fast path must match byte for byte.
void composite_general(Pixel* dst, const Pixel* src, int n, const BlendState& blend);
void composite_solid(Pixel* dst, Pixel src, int n, const BlendState& blend);

// 0..255 x 0..255 / 255, rounded.
inline uint32_t mul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}
// A 0..1 fraction as a 0..256 multiplier.
inline int unit256(double f) {
  if (!(f > 0)) return 0;
  if (f >= 1) return 256;
  return static_cast<int>(f * 256 + 0.5);
}
inline int byte_of(double f) {
  if (!(f > 0)) return 0;
  if (f >= 1) return 255;
  return static_cast<int>(f * 255 + 0.5);
}

}  // namespace eng::raster
