// Scan conversion and blending.
//
//   blend kernels   over (straight alpha), explicit factors (straight or
//                   premultiplied source) with their fast paths, replace
//   composite       picks a kernel once per run of pixels
//   attribute planes  gradients and texel coordinates as a + ax x + ay y
//   span painters   solid, gradient, texture, silhouette
//   fill_convex     rows of a convex polygon
#include "engine/gfx/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng::raster {
namespace {

constexpr int chunk = 256;  // pixels painted per buffer fill

inline uint32_t ch(Pixel p, int i) { return p >> (8 * i) & 255; }
inline Pixel pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

// Coordinates are tamed to +-1e7 first, so they fit an int.
inline int ceil_int(double v) {
  int i = static_cast<int>(v);
  return i + (v > i ? 1 : 0);
}
inline int64_t floor_i64(double v) {
  if (!(v == v)) return static_cast<int64_t>(-4e18);  // NaN: std::clamp would pass it through
  v = std::clamp(v, -4e18, 4e18);
  int64_t i = static_cast<int64_t>(v);
  return i - (v < static_cast<double>(i) ? 1 : 0);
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
    // Red and blue side by side in one word, green alone: the weights add
    // to 255, so no lane overflows into the next.
    uint32_t rb = (s & 0xFF00FF) * sa + (d & 0xFF00FF) * inv + 0x800080;
    rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
    uint32_t g = ((s >> 8) & 255) * sa + ((d >> 8) & 255) * inv + 128;
    g = (g + (g >> 8)) >> 8;
    return rb | g << 8 | 0xFF000000u;
  }
  uint32_t dw = mul255(da, inv);
  uint32_t oa = sa + dw;
  auto mix = [&](int i) { return (ch(s, i) * sa + ch(d, i) * dw + oa / 2) / oa; };
  return pack(mix(0), mix(1), mix(2), oa);
}

// Runs of four whose pixels are each opaque or clear, the bulk of sprites,
// floors and overlays, skip the per-pixel arithmetic: an opaque source
// pixel replaces, a clear one leaves the destination.
#if defined(__SSE2__)
// Four sources of any alpha over four opaque destinations, in 16-bit lanes:
// over()'s opaque branch to the byte (c * a + d * (255 - a) + 128, then the
// exact division by 255), so text edges and soft sprites on the screen skip
// the pixel-by-pixel loop.
inline __m128i over_opaque4(__m128i d, __m128i s) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
  auto half_of = [&](__m128i s16, __m128i d16) {
    __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(full, a)));
    t = _mm_add_epi16(t, half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  const __m128i lo = half_of(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
  const __m128i hi = half_of(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
  return _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}
#endif

inline void over_run(Pixel* dst, const Pixel* src, int n) {
  int k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; k + 4 <= n; k += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    const __m128i a = _mm_and_si128(s, opaque);
    const __m128i full = _mm_cmpeq_epi32(a, opaque), none = _mm_cmpeq_epi32(a, zero);
    const int full_bits = _mm_movemask_epi8(full), none_bits = _mm_movemask_epi8(none);
    if (full_bits == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), s);
    } else if (none_bits == 0xFFFF) {
      continue;
    } else if ((full_bits | none_bits) == 0xFFFF) {
      __m128i* d = reinterpret_cast<__m128i*>(dst + k);
      _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(full, s), _mm_andnot_si128(full, _mm_loadu_si128(d))));
    } else {
      __m128i* d = reinterpret_cast<__m128i*>(dst + k);
      const __m128i dv = _mm_loadu_si128(d);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(dv, opaque), opaque)) == 0xFFFF)
        _mm_storeu_si128(d, over_opaque4(dv, s));
      else
        for (int j = k; j < k + 4; ++j) dst[j] = over(dst[j], src[j]);
    }
  }
#endif
  for (; k + 4 <= n; k += 4) {
    Pixel a = src[k], b = src[k + 1], c = src[k + 2], d = src[k + 3];
    if ((a & b & c & d) >> 24 == 255) {
      dst[k] = a;
      dst[k + 1] = b;
      dst[k + 2] = c;
      dst[k + 3] = d;
    } else if ((a | b | c | d) >> 24 != 0) {
      dst[k] = over(dst[k], a);
      dst[k + 1] = over(dst[k + 1], b);
      dst[k + 2] = over(dst[k + 2], c);
      dst[k + 3] = over(dst[k + 3], d);
    }
  }
  for (; k < n; ++k) dst[k] = over(dst[k], src[k]);
}

// One blend factor for channel i (3 = alpha).
template <BlendFactor F>
inline uint32_t factor(int i, Pixel s, Pixel d) {
  uint32_t sa = s >> 24, da = d >> 24;
  if constexpr (F == BlendFactor::zero) return 0;
  else if constexpr (F == BlendFactor::one) return 255;
  else if constexpr (F == BlendFactor::src_colour) return ch(s, i);
  else if constexpr (F == BlendFactor::inv_src_colour) return 255 - ch(s, i);
  else if constexpr (F == BlendFactor::src_alpha) return sa;
  else if constexpr (F == BlendFactor::inv_src_alpha) return 255 - sa;
  else if constexpr (F == BlendFactor::dest_alpha) return da;
  else if constexpr (F == BlendFactor::inv_dest_alpha) return 255 - da;
  else if constexpr (F == BlendFactor::dest_colour) return ch(d, i);
  else if constexpr (F == BlendFactor::inv_dest_colour) return 255 - ch(d, i);
  else return i == 3 ? 255 : std::min(sa, 255 - da);  // SrcAlphaSaturate
}

// The source colour weighted by its own alpha.
inline Pixel premultiply(Pixel s) {
  uint32_t a = s >> 24;
  if (a == 255) return s;
  return pack(mul255(ch(s, 0), a), mul255(ch(s, 1), a), mul255(ch(s, 2), a), a);
}

// The general kernel: the factors' formula, channel by channel, for any
// pair. Every fast path below must give exactly its bytes.
template <BlendFactor S, BlendFactor D, bool Pre>
void general_kernel(Pixel* dst, const Pixel* src, int n) {
  for (int k = 0; k < n; ++k) {
    Pixel s = Pre ? premultiply(src[k]) : src[k], d = dst[k];
    uint32_t out[4];
    for (int i = 0; i < 4; ++i) {
      uint32_t v = mul255(ch(s, i), factor<S>(i, s, d)) + mul255(ch(d, i), factor<D>(i, s, d));
      out[i] = v > 255 ? 255 : v;
    }
    dst[k] = pack(out[0], out[1], out[2], out[3]);
  }
}

// (dest alpha, inverse source alpha): the overlay passes draw whole scenes
// this way into surfaces that are either clear or opaque.
template <bool Pre>
inline Pixel dest_alpha_over(Pixel s, Pixel d) {
  if constexpr (Pre) s = premultiply(s);
  uint32_t sa = s >> 24, da = d >> 24;
  if (sa == 255) return da == 255 ? s : da == 0 ? 0 : pack(mul255(ch(s, 0), da), mul255(ch(s, 1), da), mul255(ch(s, 2), da), da);
  uint32_t inv = 255 - sa;
  auto mix = [&](int i) { return std::min<uint32_t>(255, mul255(ch(s, i), da) + mul255(ch(d, i), inv)); };
  return pack(mix(0), mix(1), mix(2), std::min<uint32_t>(255, mul255(sa, da) + mul255(da, inv)));
}

// Eight pixels at a time, with no arithmetic where the answer is known:
//   destination clear black: anything times 0 plus 0 leaves it so;
//   source clear (and black, unless premultiplied): the destination stays;
//   opaque source over opaque destination: the source; over clear: 0.
// `shade` turns a texel into the source pixel (a tint), and is skipped
// wherever the destination decides alone. The tests of a block and the
// copies run four pixels to a vector register where the machine has them.
struct Unshaded {
  Pixel operator()(Pixel p) const { return p; }
#if defined(__SSE2__)
  __m128i four(__m128i p) const { return p; }
#endif
};

// One grey multiplier (0..256) for the three colours, alpha kept.
struct GreyTint {
  uint32_t t;
  Pixel operator()(Pixel p) const {
    return (((p & 0xFF00FF) * t >> 8) & 0xFF00FF) | (((p & 0xFF00) * t >> 8) & 0xFF00) | (p & 0xFF000000u);
  }
#if defined(__SSE2__)
  __m128i four(__m128i p) const {
    const __m128i zero = _mm_setzero_si128();
    const short m = static_cast<short>(t);
    const __m128i mul = _mm_set_epi16(256, m, m, m, 256, m, m, m);
    __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), mul), 8);
    __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), mul), 8);
    return _mm_packus_epi16(lo, hi);
  }
#endif
};

template <bool Pre, class Shade>
inline void dest_alpha_run(Pixel* dst, const Pixel* src, int n, Shade shade) {
  constexpr int block_kind = 8;
  int k = 0;
  for (; k + block_kind <= n; k += block_kind) {
    Pixel* d = dst + k;
    const Pixel* s = src + k;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto all_equal = [](__m128i a, __m128i b) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF; };
    const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4));
    const __m128i d_any = _mm_or_si128(d0, d1);
    if (all_equal(d_any, zero)) continue;
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4));
    const __m128i s_any = _mm_or_si128(s0, s1);
    if (all_equal(Pre ? _mm_and_si128(s_any, alpha) : s_any, zero)) continue;
    const bool s_opaque = all_equal(_mm_and_si128(_mm_and_si128(s0, s1), alpha), alpha);
    if (s_opaque) {
      if (all_equal(_mm_and_si128(_mm_and_si128(d0, d1), alpha), alpha)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), shade.four(s0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4), shade.four(s1));
        continue;
      }
      if (all_equal(_mm_and_si128(d_any, alpha), zero)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4), zero);
        continue;
      }
    }
    // Overlays are opaque or clear pixel by pixel, and so is most art. Over
    // such a destination an opaque source pixel stays where it is opaque
    // and turns it 0 where it is clear; a premultiplied clear one leaves it.
    const __m128i ones = _mm_cmpeq_epi32(zero, zero);
    const __m128i da0 = _mm_and_si128(d0, alpha), da1 = _mm_and_si128(d1, alpha);
    const __m128i dfull0 = _mm_cmpeq_epi32(da0, alpha), dfull1 = _mm_cmpeq_epi32(da1, alpha);
    if (!all_equal(_mm_and_si128(_mm_or_si128(dfull0, _mm_cmpeq_epi32(da0, zero)),
                                 _mm_or_si128(dfull1, _mm_cmpeq_epi32(da1, zero))),
                   ones)) {
      for (int j = 0; j < block_kind; ++j) d[j] = dest_alpha_over<Pre>(shade(s[j]), d[j]);
      continue;
    }
    if (s_opaque) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_and_si128(shade.four(s0), dfull0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4), _mm_and_si128(shade.four(s1), dfull1));
      continue;
    }
    const __m128i sa0 = _mm_and_si128(s0, alpha), sa1 = _mm_and_si128(s1, alpha);
    const __m128i sfull0 = _mm_cmpeq_epi32(sa0, alpha), sfull1 = _mm_cmpeq_epi32(sa1, alpha);
    if (Pre && all_equal(_mm_and_si128(_mm_or_si128(sfull0, _mm_cmpeq_epi32(sa0, zero)),
                                       _mm_or_si128(sfull1, _mm_cmpeq_epi32(sa1, zero))),
                         ones)) {
      auto pick = [&](__m128i sv, __m128i sf, __m128i df, __m128i dv) {
        return _mm_or_si128(_mm_and_si128(_mm_and_si128(sf, df), shade.four(sv)), _mm_andnot_si128(sf, dv));
      };
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), pick(s0, sfull0, dfull0, d0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4), pick(s1, sfull1, dfull1, d1));
      continue;
    }
#else
    uint32_t d_any = 0, d_all = ~0u, s_any = 0, s_all = ~0u;
    for (int j = 0; j < block_kind; ++j) {
      d_any |= d[j];
      d_all &= d[j];
      s_any |= s[j];
      s_all &= s[j];
    }
    if (d_any == 0) continue;
    if (Pre ? s_any >> 24 == 0 : s_any == 0) continue;
    if (s_all >> 24 == 255) {
      if (d_all >> 24 == 255) {
        for (int j = 0; j < block_kind; ++j) d[j] = shade(s[j]);
        continue;
      }
      if (d_any >> 24 == 0) {
        std::fill(d, d + block_kind, 0);
        continue;
      }
    }
#endif
    for (int j = 0; j < block_kind; ++j) d[j] = dest_alpha_over<Pre>(shade(s[j]), d[j]);
  }
  for (; k < n; ++k)
    if (dst[k] != 0) dst[k] = dest_alpha_over<Pre>(shade(src[k]), dst[k]);
}

// Subtractive: every channel times (1 - source).
inline void subtract_run(Pixel* dst, const Pixel* src, int n) {
  int k = 0;
#if defined(__SSE2__)
  // mul255 in sixteen-bit lanes, two pixels to a register: the products
  // and the rounding stay below 65536.
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
  auto times_inverse = [&](__m128i d, __m128i s) {
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(full, s)), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  for (; k + 4 <= n; k += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    __m128i* out = reinterpret_cast<__m128i*>(dst + k);
    const __m128i d = _mm_loadu_si128(out);
    const __m128i lo = times_inverse(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
    const __m128i hi = times_inverse(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
    _mm_storeu_si128(out, _mm_packus_epi16(lo, hi));
  }
#endif
  for (; k < n; ++k) {
    Pixel s = src[k], d = dst[k];
    dst[k] = pack(mul255(ch(d, 0), 255 - ch(s, 0)), mul255(ch(d, 1), 255 - ch(s, 1)), mul255(ch(d, 2), 255 - ch(s, 2)),
                  mul255(ch(d, 3), 255 - ch(s, 3)));
  }
}

template <BlendFactor S, BlendFactor D, bool Pre>
void factor_kernel(Pixel* dst, const Pixel* src, int n) {
  if constexpr (S == BlendFactor::dest_alpha && D == BlendFactor::inv_src_alpha) dest_alpha_run<Pre>(dst, src, n, Unshaded{});
  else if constexpr (S == BlendFactor::zero && D == BlendFactor::inv_src_colour && !Pre) subtract_run(dst, src, n);
  else general_kernel<S, D, Pre>(dst, src, n);
}

using Kernel = void (*)(Pixel*, const Pixel*, int);
constexpr size_t factor_steps = 11;
constexpr size_t kPairs = factor_steps * factor_steps;
constexpr BlendFactor src_of(size_t i) { return static_cast<BlendFactor>(i % kPairs / factor_steps); }
constexpr BlendFactor dst_of(size_t i) { return static_cast<BlendFactor>(i % factor_steps); }

// Straight pairs first, then the premultiplied ones.
template <size_t... I>
constexpr std::array<Kernel, sizeof...(I)> make_kernels(std::index_sequence<I...>) {
  return {factor_kernel<src_of(I), dst_of(I), (I >= kPairs)>...};
}
template <size_t... I>
constexpr std::array<Kernel, sizeof...(I)> make_general_kernels(std::index_sequence<I...>) {
  return {general_kernel<src_of(I), dst_of(I), (I >= kPairs)>...};
}
constexpr auto kernel_table = make_kernels(std::make_index_sequence<2 * kPairs>{});
constexpr auto general_kernels = make_general_kernels(std::make_index_sequence<2 * kPairs>{});

size_t kernel_index(const BlendState& b) {
  return (b.premultiplied ? kPairs : 0) + static_cast<size_t>(b.src) * factor_steps + static_cast<size_t>(b.dst);
}
Kernel factor_kernel_for(const BlendState& b) { return kernel_table[kernel_index(b)]; }

bool is_dest_alpha_pair(const BlendState& b) {
  return b.kind == BlendState::Kind::factors && b.src == BlendFactor::dest_alpha && b.dst == BlendFactor::inv_src_alpha;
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
  BlendState blend;
  bool grey_tint;

  // Radial paint reads its colour from a table by distance, 0 to 1.
  static constexpr int radial_steps = 256;
  std::vector<Pixel> radial_table;

  void make_radial_table() {
    radial_table.resize(radial_steps + 1);
    for (int k = 0; k <= radial_steps; ++k) {
      double t = static_cast<double>(k) / radial_steps;
      uint32_t c[4];
      for (int i = 0; i < 4; ++i)
        c[i] = static_cast<uint32_t>(ch(fill.solid, i) + (static_cast<double>(ch(fill.rim, i)) - ch(fill.solid, i)) * t + 0.5);
      radial_table[static_cast<size_t>(k)] = pack(c[0], c[1], c[2], c[3]);
    }
  }

  void radial(Pixel* buf, int n, double x, double y) const {
    float dy = static_cast<float>((y - fill.cy) * fill.inv_ry);
    float dy2 = dy * dy;
    float dx = static_cast<float>((x - fill.cx) * fill.inv_rx), step = static_cast<float>(fill.inv_rx);
    int k = 0;
#if defined(__SSE2__)
    // Four distances at a time, each operation rounded as the single-pixel
    // loop below rounds it; the offsets are still summed one by one.
    const __m128 dy2_4 = _mm_set1_ps(dy2), one = _mm_set1_ps(1.0f), steps = _mm_set1_ps(radial_steps),
                 half = _mm_set1_ps(0.5f);
    for (; k + 4 <= n; k += 4) {
      alignas(16) float d[4];
      for (float& v : d) {
        v = dx;
        dx += step;
      }
      const __m128 v = _mm_load_ps(d);
      const __m128 t = _mm_min_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(v, v), dy2_4)), one);
      alignas(16) int32_t at[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(t, steps), half)));
      for (int j = 0; j < 4; ++j) buf[k + j] = radial_table[static_cast<size_t>(at[j])];
    }
#endif
    for (; k < n; ++k, dx += step) {
      float t = std::min(1.0f, std::sqrt(dx * dx + dy2));
      buf[k] = radial_table[static_cast<size_t>(t * radial_steps + 0.5f)];
    }
  }

  void blend_run(Pixel* dst, const Pixel* src, int n) const { composite(dst, src, n, blend); }

  // Texels tinted one grey at full alpha, drawn with (dest alpha, inverse
  // source alpha): the tint is folded into the kernel's runs, so texels the
  // destination alone decides are never tinted. Untinted ones (white) go
  // to the kernel as they are.
  bool dest_alpha_grey() const {
    return fill.paint == Paint::texture && is_dest_alpha_pair(blend) && grey_tint && fill.alpha == 256 &&
           fill.tint_r != 256;
  }
  void grey_run(Pixel* dst, const Pixel* texels, int n) const {
    GreyTint grey{static_cast<uint32_t>(fill.tint_r)};
    if (blend.premultiplied) dest_alpha_run<true>(dst, texels, n, grey);
    else dest_alpha_run<false>(dst, texels, n, grey);
  }

  // 16.16 fixed point walk of a plane along a row.
  static void start(const Plane& p, double x, double y, int64_t& at, int64_t& step) {
    at = floor_i64(p.at(x, y) * 65536.0);
    double st = p.ax * 65536.0;
    step = floor_i64(st + 0.5);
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
  Pixel shade(Pixel p) const {
    if constexpr (Silhouette) {
      return (fill.solid & 0xFFFFFF) | static_cast<Pixel>(((p >> 24) * fill.alpha) >> 8) << 24;
    } else if constexpr (!Plain) {
      if (grey_tint) {
        // One multiplier for all three colours: two of them per multiply.
        uint32_t t = static_cast<uint32_t>(fill.tint_r);
        return (((p & 0xFF00FF) * t >> 8) & 0xFF00FF) | (((p & 0xFF00) * t >> 8) & 0xFF00) |
               ((p >> 24) * static_cast<uint32_t>(fill.alpha) >> 8) << 24;
      }
      return pack((ch(p, 0) * fill.tint_r) >> 8, (ch(p, 1) * fill.tint_g) >> 8, (ch(p, 2) * fill.tint_b) >> 8,
                  (ch(p, 3) * fill.alpha) >> 8);
    } else {
      return p;
    }
  }

  template <bool Silhouette, bool Plain>
  void texture(Pixel* buf, int n, double x, double y) const {
    int64_t uc, du, vc, dv;
    start(u, x, y, uc, du);
    start(v, x, y, vc, dv);
    const Image& t = *fill.tex;
    auto clamp_u = [&](int64_t c) { return static_cast<int>(std::clamp<int64_t>(c >> 16, fill.u0, fill.u1 - 1)); };
    auto clamp_v = [&](int64_t c) { return static_cast<int>(std::clamp<int64_t>(c >> 16, fill.v0, fill.v1 - 1)); };
    if (dv == 0) {
      // Not rotated: the whole span reads one texel row.
      const Pixel* row = t.pixels.data() + static_cast<size_t>(clamp_v(vc)) * t.width;
      int64_t tu = uc >> 16;
      if (du == 65536 && tu >= fill.u0 && tu + n <= fill.u1) {
        for (int k = 0; k < n; ++k) buf[k] = shade<Silhouette, Plain>(row[tu + k]);
        return;
      }
      for (int k = 0; k < n; ++k, uc += du) buf[k] = shade<Silhouette, Plain>(row[clamp_u(uc)]);
      return;
    }
    for (int k = 0; k < n; ++k, uc += du, vc += dv)
      buf[k] = shade<Silhouette, Plain>(t.pixels[static_cast<size_t>(clamp_v(vc)) * t.width + clamp_u(uc)]);
  }

  void span(Pixel* dst, int x0, int n, double yc) const {
    if (fill.paint == Paint::solid) {
      composite_solid(dst + x0, fill.solid, n, blend);
      return;
    }
    // Unscaled, unrotated, untinted (or grey into an overlay) texture:
    // blend straight from the row.
    bool grey = dest_alpha_grey();
    if (fill.paint == Paint::texture && (plain_texture() || grey) && std::abs(u.ax - 1) < 1e-9 &&
        std::abs(u.ay) < 1e-9 && std::abs(v.ax) < 1e-9) {
      int64_t tv = floor_i64(v.at(x0 + 0.5, yc));
      int64_t tu = floor_i64(u.at(x0 + 0.5, yc));
      if (tv >= fill.v0 && tv < fill.v1 && tu >= fill.u0 && tu + n <= fill.u1) {
        const Pixel* row = fill.tex->pixels.data() + static_cast<size_t>(tv) * fill.tex->width + tu;
        if (grey) grey_run(dst + x0, row, n);
        else blend_run(dst + x0, row, n);
        return;
      }
    }
    Pixel buf[chunk];
    for (int done = 0; done < n; done += chunk) {
      int m = std::min(chunk, n - done);
      double xc = x0 + done + 0.5;
      switch (fill.paint) {
        case Paint::gradient: gradient(buf, m, xc, yc); break;
        case Paint::radial: radial(buf, m, xc, yc); break;
        case Paint::silhouette: texture<true, false>(buf, m, xc, yc); break;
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

Painter painter_for(const Fill& fill, const BlendState& blend) {
  return Painter{fill, {}, {}, {}, {}, {}, {}, blend, fill.tint_r == fill.tint_g && fill.tint_g == fill.tint_b, {}};
}

// Quads and triangles, the usual case, keep their corners on the stack.
template <class T>
class SmallBuffer {
 public:
  explicit SmallBuffer(int n) {
    if (n > 8) big_.resize(static_cast<size_t>(n));
  }
  T* data() { return big_.empty() ? small_ : big_.data(); }

 private:
  T small_[8];
  std::vector<T> big_;
};

// Keeps absurd coordinates (NaN, huge) from reaching integer conversions.
double tame(double c) {
  if (!(c == c)) return -1e7;
  return std::clamp(c, -1e7, 1e7);
}

}  // namespace

void composite(Pixel* dst, const Pixel* src, int n, const BlendState& blend) {
  switch (blend.kind) {
    case BlendState::Kind::replace: std::copy(src, src + n, dst); break;
    case BlendState::Kind::factors: factor_kernel_for(blend)(dst, src, n); break;
    case BlendState::Kind::over:
      over_run(dst, src, n);
      break;
  }
}

void composite_general(Pixel* dst, const Pixel* src, int n, const BlendState& blend) {
  if (blend.kind == BlendState::Kind::factors) general_kernels[kernel_index(blend)](dst, src, n);
  else composite(dst, src, n, blend);
}

void composite_solid(Pixel* dst, Pixel src, int n, const BlendState& blend) {
  if (blend.kind == BlendState::Kind::replace || (blend.kind == BlendState::Kind::over && src >> 24 == 255)) {
    std::fill(dst, dst + n, src);
    return;
  }
  if (blend.kind == BlendState::Kind::over) {
    if (src >> 24 == 0) return;
    for (int k = 0; k < n; ++k) dst[k] = over(dst[k], src);
    return;
  }
  Pixel buf[chunk];
  std::fill(buf, buf + chunk, src);
  Kernel kernel = factor_kernel_for(blend);
  for (int done = 0; done < n; done += chunk) kernel(dst + done, buf, std::min(chunk, n - done));
}

void fill_convex(Image& dst, const Clip& clip_in, const Vertex* in, int n, const Fill& fill,
                 const BlendState& blend) {
  if (n < 3 || dst.empty()) return;
  if ((fill.paint == Paint::texture || fill.paint == Paint::silhouette) &&
      (!fill.tex || fill.u1 <= fill.u0 || fill.v1 <= fill.v0))
    return;
  SmallBuffer<Vertex> corners(n);
  Vertex* v = corners.data();
  for (int i = 0; i < n; ++i) {
    v[i] = in[i];
    v[i].x = tame(v[i].x);
    v[i].y = tame(v[i].y);
  }
  Clip clip{std::max(0, clip_in.x0), std::max(0, clip_in.y0), std::min(dst.width, clip_in.x1),
            std::min(dst.height, clip_in.y1)};
  double xmin = v[0].x, xmax = v[0].x, ymin = v[0].y, ymax = v[0].y;
  for (int i = 1; i < n; ++i) {
    xmin = std::min(xmin, v[i].x);
    xmax = std::max(xmax, v[i].x);
    ymin = std::min(ymin, v[i].y);
    ymax = std::max(ymax, v[i].y);
  }
  int y0 = std::max(clip.y0, ceil_int(ymin - 0.5));
  int y1 = std::min(clip.y1, ceil_int(ymax - 0.5));
  if (y0 >= y1) return;
  // Wholly beside the clip: no row could give a span (long shadow wedges
  // mostly pass the view by).
  if (std::max(clip.x0, ceil_int(xmin - 0.5)) >= std::min(clip.x1, ceil_int(xmax - 0.5))) return;

  // Edges as x = xtop + (y - ylo) * slope over [ylo, yhi), always walked
  // from their top end: two shapes sharing an edge then compute the same x
  // for every row, bit for bit, whichever way round each lists it, so they
  // meet without a gap or a doubly covered pixel. Horizontal edges cover no row.
  struct Edge {
    double ylo, yhi, xtop, slope;
  };
  SmallBuffer<Edge> edge_store(n);
  Edge* edges = edge_store.data();
  int ne = 0;
  bool upright = true;  // every edge vertical or horizontal: one span for all rows
  for (int i = 0; i < n; ++i) {
    const Vertex& p = v[i];
    const Vertex& q = v[i + 1 == n ? 0 : i + 1];
    if (p.y == q.y) continue;
    if (p.x != q.x) upright = false;
    const Vertex& top = p.y < q.y ? p : q;
    const Vertex& bottom = p.y < q.y ? q : p;
    edges[ne++] = {top.y, bottom.y, top.x, (bottom.x - top.x) / (bottom.y - top.y)};
  }

  Painter painter = painter_for(fill, blend);
  if (fill.paint == Paint::radial) painter.make_radial_table();
  if (fill.paint != Paint::solid && fill.paint != Paint::radial) {
    Basis basis = basis_of(v, n);
    if (std::abs(basis.det) < 1e-12) return;  // no area
    if (fill.paint == Paint::gradient) {
      painter.r = plane_of(basis, [](const Vertex& p) { return p.r; });
      painter.g = plane_of(basis, [](const Vertex& p) { return p.g; });
      painter.b = plane_of(basis, [](const Vertex& p) { return p.b; });
      painter.a = plane_of(basis, [](const Vertex& p) { return p.a; });
    } else {
      painter.u = plane_of(basis, [](const Vertex& p) { return p.u; });
      painter.v = plane_of(basis, [](const Vertex& p) { return p.v; });
    }
  }

  // Rows go downward, so with many edges (ellipses) only those whose rows
  // have begun and not ended are looked at: the edges in order of their
  // top, and the ones still crossing. The same edges give the same x.
  constexpr int few_edges = 8;
  std::vector<const Edge*> by_top, crossing;
  size_t next_top = 0;
  if (ne > few_edges) {
    for (int i = 0; i < ne; ++i) by_top.push_back(&edges[i]);
    std::sort(by_top.begin(), by_top.end(), [](const Edge* a, const Edge* b) { return a->ylo < b->ylo; });
  }
  auto row_span = [&](double yc, int& x0, int& x1) {
    double xl = 1e300, xr = -1e300;
    auto take = [&](const Edge& e) {
      double x = e.xtop + (yc - e.ylo) * e.slope;
      xl = std::min(xl, x);
      xr = std::max(xr, x);
    };
    if (ne <= few_edges) {
      for (int i = 0; i < ne; ++i)
        if (edges[i].ylo <= yc && yc < edges[i].yhi) take(edges[i]);
    } else {
      while (next_top < by_top.size() && by_top[next_top]->ylo <= yc) crossing.push_back(by_top[next_top++]);
      for (size_t i = 0; i < crossing.size();) {
        if (!(yc < crossing[i]->yhi)) {
          crossing[i] = crossing.back();
          crossing.pop_back();
          continue;
        }
        take(*crossing[i++]);
      }
    }
    if (!(xl < xr)) return false;
    x0 = std::max(clip.x0, ceil_int(xl - 0.5));
    x1 = std::min(clip.x1, ceil_int(xr - 0.5));
    return x0 < x1;
  };
  int fx0 = 0, fx1 = 0;
  if (upright && !row_span(y0 + 0.5, fx0, fx1)) return;
  for (int y = y0; y < y1; ++y) {
    double yc = y + 0.5;
    int x0 = fx0, x1 = fx1;
    if (!upright && !row_span(yc, x0, x1)) continue;
    painter.span(dst.pixels.data() + static_cast<size_t>(y) * dst.width, x0, x1 - x0, yc);
  }
}

void blit(Image& dst, const Clip& clip_in, double x, double y, const Fill& fill, const BlendState& blend) {
  if (dst.empty() || !fill.tex || fill.u1 <= fill.u0 || fill.v1 <= fill.v0) return;
  Clip clip{std::max(0, clip_in.x0), std::max(0, clip_in.y0), std::min(dst.width, clip_in.x1),
            std::min(dst.height, clip_in.y1)};
  // The same pixels fill_convex covers: those whose centres lie inside.
  int px0 = ceil_int(tame(x) - 0.5), py0 = ceil_int(tame(y) - 0.5);
  int x0 = std::max(clip.x0, px0), x1 = std::min(clip.x1, px0 + (fill.u1 - fill.u0));
  int y0 = std::max(clip.y0, py0), y1 = std::min(clip.y1, py0 + (fill.v1 - fill.v0));
  if (x0 >= x1 || y0 >= y1) return;
  const Painter painter = painter_for(fill, blend);
  const Image& t = *fill.tex;
  bool silhouette = fill.paint == Paint::silhouette, plain = !silhouette && painter.plain_texture();
  for (int y = y0; y < y1; ++y) {
    const Pixel* src = t.pixels.data() + static_cast<size_t>(fill.v0 + y - py0) * t.width + fill.u0 + (x0 - px0);
    Pixel* out = dst.pixels.data() + static_cast<size_t>(y) * dst.width + x0;
    int n = x1 - x0;
    if (painter.dest_alpha_grey()) {
      painter.grey_run(out, src, n);
      continue;
    }
    if (plain) {
      painter.blend_run(out, src, n);
      continue;
    }
    Pixel buf[chunk];
    for (int done = 0; done < n; done += chunk) {
      int m = std::min(chunk, n - done);
      if (silhouette) {
        for (int k = 0; k < m; ++k) buf[k] = painter.shade<true, false>(src[done + k]);
      } else {
        for (int k = 0; k < m; ++k) buf[k] = painter.shade<false, false>(src[done + k]);
      }
      painter.blend_run(out + done, buf, m);
    }
  }
}

}  // namespace eng::raster
