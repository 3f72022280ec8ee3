// Scan conversion and blending.
//
//   blend kernels   over (straight alpha), explicit factors, replace
//   composite       picks a kernel once per run of pixels
//   attribute planes  gradients and texel coordinates as a + ax x + ay y
//   span painters   solid, gradient, texture, silhouette
//   fill_convex     rows of a convex polygon
#include "engine/gfx/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace eng::raster {
namespace {

constexpr int kChunk = 256;  // pixels painted per buffer fill

inline uint32_t ch(Pixel p, int i) { return p >> (8 * i) & 255; }
inline Pixel pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

// Source over destination with straight alpha. The destination's alpha
// weighs its colour, so drawing into a half-transparent surface and then
// drawing that surface gives what drawing directly would have given.
inline Pixel over(Pixel d, Pixel s) {
  uint32_t sa = s >> 24;
  if (sa == 0) return d;
  if (sa == 255) return s;
  uint32_t da = d >> 24;
  if (da == 0) return s;
  uint32_t inv = 255 - sa;
  if (da == 255) {
    return pack(mul255(ch(s, 0), sa) + mul255(ch(d, 0), inv), mul255(ch(s, 1), sa) + mul255(ch(d, 1), inv),
                mul255(ch(s, 2), sa) + mul255(ch(d, 2), inv), 255);
  }
  uint32_t dw = mul255(da, inv);
  uint32_t oa = sa + dw;
  auto mix = [&](int i) { return (ch(s, i) * sa + ch(d, i) * dw + oa / 2) / oa; };
  return pack(mix(0), mix(1), mix(2), oa);
}

// One blend factor for channel i (3 = alpha).
template <BlendFactor F>
inline uint32_t factor(int i, Pixel s, Pixel d) {
  uint32_t sa = s >> 24, da = d >> 24;
  if constexpr (F == BlendFactor::Zero) return 0;
  else if constexpr (F == BlendFactor::One) return 255;
  else if constexpr (F == BlendFactor::SrcColour) return ch(s, i);
  else if constexpr (F == BlendFactor::InvSrcColour) return 255 - ch(s, i);
  else if constexpr (F == BlendFactor::SrcAlpha) return sa;
  else if constexpr (F == BlendFactor::InvSrcAlpha) return 255 - sa;
  else if constexpr (F == BlendFactor::DestAlpha) return da;
  else if constexpr (F == BlendFactor::InvDestAlpha) return 255 - da;
  else if constexpr (F == BlendFactor::DestColour) return ch(d, i);
  else if constexpr (F == BlendFactor::InvDestColour) return 255 - ch(d, i);
  else return i == 3 ? 255 : std::min(sa, 255 - da);  // SrcAlphaSaturate
}

template <BlendFactor S, BlendFactor D>
void factor_kernel(Pixel* dst, const Pixel* src, int n) {
  for (int k = 0; k < n; ++k) {
    Pixel s = src[k], d = dst[k];
    uint32_t out[4];
    for (int i = 0; i < 4; ++i) {
      uint32_t v = mul255(ch(s, i), factor<S>(i, s, d)) + mul255(ch(d, i), factor<D>(i, s, d));
      out[i] = v > 255 ? 255 : v;
    }
    dst[k] = pack(out[0], out[1], out[2], out[3]);
  }
}

using Kernel = void (*)(Pixel*, const Pixel*, int);
constexpr int kFactors = 11;

template <size_t... I>
constexpr std::array<Kernel, sizeof...(I)> make_kernels(std::index_sequence<I...>) {
  return {factor_kernel<static_cast<BlendFactor>(I / kFactors), static_cast<BlendFactor>(I % kFactors)>...};
}
constexpr auto kKernels = make_kernels(std::make_index_sequence<kFactors * kFactors>{});

Kernel factor_kernel_for(const BlendState& b) {
  return kKernels[static_cast<size_t>(b.src) * kFactors + static_cast<size_t>(b.dst)];
}

// Attribute planes ------------------------------------------------------------

struct Plane {
  double a0 = 0, ax = 0, ay = 0;
  double at(double x, double y) const { return a0 + ax * x + ay * y; }
};

struct Basis {
  const Vertex *p0, *p1, *p2;
  double det;
};

// The three corners spanning the largest area give the steadiest planes.
Basis basis_of(const Vertex* v, int n) {
  Basis best{&v[0], &v[1], &v[2], 0};
  for (int i = 1; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      double det = (v[i].x - v[0].x) * (v[j].y - v[0].y) - (v[j].x - v[0].x) * (v[i].y - v[0].y);
      if (std::abs(det) > std::abs(best.det)) best = {&v[0], &v[i], &v[j], det};
    }
  }
  return best;
}

template <class Get>
Plane plane_of(const Basis& b, Get get) {
  double dx1 = b.p1->x - b.p0->x, dy1 = b.p1->y - b.p0->y;
  double dx2 = b.p2->x - b.p0->x, dy2 = b.p2->y - b.p0->y;
  double a0 = get(*b.p0), da1 = get(*b.p1) - a0, da2 = get(*b.p2) - a0;
  Plane p;
  p.ax = (da1 * dy2 - da2 * dy1) / b.det;
  p.ay = (da2 * dx1 - da1 * dx2) / b.det;
  p.a0 = a0 - p.ax * b.p0->x - p.ay * b.p0->y;
  return p;
}

// Span painters ---------------------------------------------------------------

struct Painter {
  const Fill& fill;
  Plane r, g, b, a, u, v;
  Kernel kernel = nullptr;  // explicit factors
  BlendState blend;

  void blend_run(Pixel* dst, const Pixel* src, int n) const {
    if (kernel) {
      kernel(dst, src, n);
    } else if (blend.kind == BlendState::Kind::Replace) {
      std::copy(src, src + n, dst);
    } else {
      for (int k = 0; k < n; ++k) dst[k] = over(dst[k], src[k]);
    }
  }

  // 16.16 fixed point walk of a plane along a row.
  static void start(const Plane& p, double x, double y, int64_t& at, int64_t& step) {
    at = static_cast<int64_t>(std::floor(p.at(x, y) * 65536.0));
    step = static_cast<int64_t>(std::floor(p.ax * 65536.0));
  }

  void gradient(Pixel* buf, int n, double x, double y) const {
    int64_t c[4], d[4];
    const Plane* planes[4] = {&r, &g, &b, &a};
    for (int i = 0; i < 4; ++i) start(*planes[i], x, y, c[i], d[i]);
    for (int k = 0; k < n; ++k) {
      uint32_t out[4];
      for (int i = 0; i < 4; ++i) {
        int64_t val = c[i] >> 16;
        out[i] = static_cast<uint32_t>(val < 0 ? 0 : val > 255 ? 255 : val);
        c[i] += d[i];
      }
      buf[k] = pack(out[0], out[1], out[2], out[3]);
    }
  }

  template <bool Silhouette, bool Plain>
  void texture(Pixel* buf, int n, double x, double y) const {
    int64_t uc, du, vc, dv;
    start(u, x, y, uc, du);
    start(v, x, y, vc, dv);
    const Image& t = *fill.tex;
    const int tr = fill.tint_r, tg = fill.tint_g, tb = fill.tint_b, ta = fill.alpha;
    const Pixel sil = fill.solid & 0xFFFFFF;
    for (int k = 0; k < n; ++k) {
      int tu = static_cast<int>(std::clamp<int64_t>(uc >> 16, fill.u0, fill.u1 - 1));
      int tv = static_cast<int>(std::clamp<int64_t>(vc >> 16, fill.v0, fill.v1 - 1));
      Pixel p = t.pixels[static_cast<size_t>(tv) * t.width + tu];
      if constexpr (Silhouette) {
        p = sil | static_cast<Pixel>(((p >> 24) * ta) >> 8) << 24;
      } else if constexpr (!Plain) {
        p = pack((ch(p, 0) * tr) >> 8, (ch(p, 1) * tg) >> 8, (ch(p, 2) * tb) >> 8, (ch(p, 3) * ta) >> 8);
      }
      buf[k] = p;
      uc += du;
      vc += dv;
    }
  }

  void span(Pixel* dst, int x0, int n, double yc) const {
    if (fill.paint == Paint::Solid) {
      composite_solid(dst + x0, fill.solid, n, blend);
      return;
    }
    // Unscaled, unrotated, untinted texture: blend straight from the row.
    if (fill.paint == Paint::Texture && plain_texture() && std::abs(u.ax - 1) < 1e-9 && std::abs(u.ay) < 1e-9 &&
        std::abs(v.ax) < 1e-9) {
      int tv = static_cast<int>(std::floor(v.at(x0 + 0.5, yc)));
      int tu = static_cast<int>(std::floor(u.at(x0 + 0.5, yc)));
      if (tv >= fill.v0 && tv < fill.v1 && tu >= fill.u0 && tu + n <= fill.u1) {
        blend_run(dst + x0, fill.tex->pixels.data() + static_cast<size_t>(tv) * fill.tex->width + tu, n);
        return;
      }
    }
    Pixel buf[kChunk];
    for (int done = 0; done < n; done += kChunk) {
      int m = std::min(kChunk, n - done);
      double xc = x0 + done + 0.5;
      switch (fill.paint) {
        case Paint::Gradient: gradient(buf, m, xc, yc); break;
        case Paint::Silhouette: texture<true, false>(buf, m, xc, yc); break;
        default:
          if (plain_texture()) texture<false, true>(buf, m, xc, yc);
          else texture<false, false>(buf, m, xc, yc);
      }
      blend_run(dst + x0 + done, buf, m);
    }
  }

  bool plain_texture() const {
    return fill.tint_r == 256 && fill.tint_g == 256 && fill.tint_b == 256 && fill.alpha == 256;
  }
};

// Keeps absurd coordinates (NaN, huge) from reaching integer conversions.
double tame(double c) {
  if (!(c == c)) return -1e7;
  return std::clamp(c, -1e7, 1e7);
}

}  // namespace

void composite(Pixel* dst, const Pixel* src, int n, const BlendState& blend) {
  switch (blend.kind) {
    case BlendState::Kind::Replace: std::copy(src, src + n, dst); break;
    case BlendState::Kind::Factors: factor_kernel_for(blend)(dst, src, n); break;
    case BlendState::Kind::Over:
      for (int k = 0; k < n; ++k) dst[k] = over(dst[k], src[k]);
      break;
  }
}

void composite_solid(Pixel* dst, Pixel src, int n, const BlendState& blend) {
  if (blend.kind == BlendState::Kind::Replace || (blend.kind == BlendState::Kind::Over && src >> 24 == 255)) {
    std::fill(dst, dst + n, src);
    return;
  }
  if (blend.kind == BlendState::Kind::Over) {
    if (src >> 24 == 0) return;
    for (int k = 0; k < n; ++k) dst[k] = over(dst[k], src);
    return;
  }
  Pixel buf[kChunk];
  std::fill(buf, buf + kChunk, src);
  Kernel kernel = factor_kernel_for(blend);
  for (int done = 0; done < n; done += kChunk) kernel(dst + done, buf, std::min(kChunk, n - done));
}

void fill_convex(Image& dst, const Clip& clip_in, const Vertex* in, int n, const Fill& fill,
                 const BlendState& blend) {
  if (n < 3 || dst.empty()) return;
  if ((fill.paint == Paint::Texture || fill.paint == Paint::Silhouette) &&
      (!fill.tex || fill.u1 <= fill.u0 || fill.v1 <= fill.v0))
    return;
  constexpr int kMaxCorners = 300;
  if (n > kMaxCorners) n = kMaxCorners;
  Vertex v[kMaxCorners];
  for (int i = 0; i < n; ++i) {
    v[i] = in[i];
    v[i].x = tame(v[i].x);
    v[i].y = tame(v[i].y);
  }
  Clip clip{std::max(0, clip_in.x0), std::max(0, clip_in.y0), std::min(dst.width, clip_in.x1),
            std::min(dst.height, clip_in.y1)};
  double ymin = v[0].y, ymax = v[0].y;
  for (int i = 1; i < n; ++i) {
    ymin = std::min(ymin, v[i].y);
    ymax = std::max(ymax, v[i].y);
  }
  int y0 = std::max(clip.y0, static_cast<int>(std::ceil(ymin - 0.5)));
  int y1 = std::min(clip.y1, static_cast<int>(std::ceil(ymax - 0.5)));
  if (y0 >= y1) return;

  Painter painter{fill, {}, {}, {}, {}, {}, {}, nullptr, blend};
  if (blend.kind == BlendState::Kind::Factors) painter.kernel = factor_kernel_for(blend);
  if (fill.paint != Paint::Solid) {
    Basis basis = basis_of(v, n);
    if (std::abs(basis.det) < 1e-12) return;  // no area
    if (fill.paint == Paint::Gradient) {
      painter.r = plane_of(basis, [](const Vertex& p) { return p.r; });
      painter.g = plane_of(basis, [](const Vertex& p) { return p.g; });
      painter.b = plane_of(basis, [](const Vertex& p) { return p.b; });
      painter.a = plane_of(basis, [](const Vertex& p) { return p.a; });
    } else {
      painter.u = plane_of(basis, [](const Vertex& p) { return p.u; });
      painter.v = plane_of(basis, [](const Vertex& p) { return p.v; });
    }
  }

  for (int y = y0; y < y1; ++y) {
    double yc = y + 0.5;
    double xl = 1e300, xr = -1e300;
    for (int i = 0; i < n; ++i) {
      const Vertex& p = v[i];
      const Vertex& q = v[(i + 1) % n];
      if ((p.y <= yc && q.y > yc) || (q.y <= yc && p.y > yc)) {
        double x = p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y);
        xl = std::min(xl, x);
        xr = std::max(xr, x);
      }
    }
    if (!(xl < xr)) continue;
    int x0 = std::max(clip.x0, static_cast<int>(std::ceil(xl - 0.5)));
    int x1 = std::min(clip.x1, static_cast<int>(std::ceil(xr - 0.5)));
    if (x0 >= x1) continue;
    painter.span(dst.pixels.data() + static_cast<size_t>(y) * dst.width, x0, x1 - x0, yc);
  }
}

}  // namespace eng::raster
