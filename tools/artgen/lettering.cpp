// Lettering: the pixel font's glyphs and the logo, from the free faces the
// game already uses for its text.
//
// Sections: glyph masks from FreeType; the pixel font; the logo.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

#include "tools/artgen/art.h"

namespace artgen {

namespace {

const char* const mono_face = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
const char* const display_face = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Glyph masks from FreeType ------------------------------------------------------

// Coverage 0..1 per pixel of a w x h area.
struct Mask {
  int w, h;
  std::vector<float> v;
  Mask(int w_, int h_) : w(w_), h(h_), v(size_t(w_) * h_, 0.f) {}
  float at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : v[size_t(y) * w + x]; }
};

struct FaceDeleter {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};

// Renders `text` with its baseline at (x, baseline) into the mask; `mono`
// renders without antialiasing for the pixel font. Returns the pen's end x,
// or -1 when the face cannot be read.
float render_text(Mask& m, const char* face_path, int px, std::u32string_view text, float x,
                  int baseline, bool mono) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib)) return -1;
  std::unique_ptr<FT_LibraryRec_, FaceDeleter> keep(lib);
  FT_Face face = nullptr;
  if (FT_New_Face(lib, face_path, 0, &face)) return -1;
  FT_Set_Pixel_Sizes(face, 0, px);
  for (char32_t ch : text) {
    FT_Int32 flags = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME : 0);
    if (FT_Load_Char(face, ch, flags)) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    for (unsigned row = 0; row < b.rows; ++row)
      for (unsigned col = 0; col < b.width; ++col) {
        const unsigned char* line = b.buffer + row * b.pitch;
        float cov = b.pixel_mode == FT_PIXEL_MODE_MONO ? ((line[col / 8] >> (7 - col % 8)) & 1)
                                                       : line[col] / 255.f;
        int tx = int(std::lround(x)) + g->bitmap_left + int(col);
        int ty = baseline - g->bitmap_top + int(row);
        if (tx >= 0 && ty >= 0 && tx < m.w && ty < m.h) {
          float& d = m.v[size_t(ty) * m.w + tx];
          d = std::max(d, cov);
        }
      }
    x += g->advance.x / 64.f;
  }
  FT_Done_Face(face);
  return x;
}

void paint_mask(Canvas& c, const Mask& m, int ox, int oy, const Paint& paint) {
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      int tx = ox + x, ty = oy + y;
      if (m.at(x, y) <= 0 || tx < 0 || ty < 0 || tx >= c.width() || ty >= c.height()) continue;
      c.blend(tx, ty, paint({float(tx), float(ty)}), m.at(x, y));
    }
}

// The mask grown by r pixels (the largest coverage within a disc).
Mask dilate(const Mask& m, int r) {
  Mask out(m.w, m.h);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      float best = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          if (dx * dx + dy * dy <= r * r + r) best = std::max(best, m.at(x + dx, y + dy));
      out.v[size_t(y) * m.w + x] = best;
    }
  return out;
}

// The pixel font ---------------------------------------------------------------

// One glyph per frame: the character of the font map at this frame, drawn
// as 2 x 2 blocks in white with a dark drop shadow, so a tint colours the
// letter and keeps it readable on any backdrop.
bool pixel_glyph(Canvas& c, const FrameJob& j, const eng::FontInfo* font) {
  if (!font || j.frame >= int(font->map.size())) return false;
  const int cell_w = j.sprite.width / 2, cell_h = j.sprite.height / 2;
  Mask m(cell_w, cell_h);
  char32_t ch = font->map[j.frame];
  if (ch != U' ') {
    // Centre the glyph in its cell: render once to measure, then place.
    Mask probe(cell_w * 3, cell_h);
    if (render_text(probe, mono_face, cell_h - 1, std::u32string(1, ch), float(cell_w), cell_h - 3, true) < 0)
      return false;
    int lo = probe.w, hi = -1;
    for (int y = 0; y < probe.h; ++y)
      for (int x = 0; x < probe.w; ++x)
        if (probe.at(x, y) > 0) lo = std::min(lo, x), hi = std::max(hi, x);
    int shift = hi < 0 ? 0 : (cell_w - 1 - (hi - lo + 2)) / 2 - lo;
    // Each stroke is widened by one pixel to the right, unless that would
    // close a one-pixel gap (the stems of m and w): thin strokes vanish when
    // the banner is scaled down on small screens.
    for (int y = 0; y < cell_h; ++y)
      for (int x = 0; x < cell_w; ++x) {
        float here = probe.at(x - shift, y), left = probe.at(x - shift - 1, y);
        float right = probe.at(x - shift + 1, y);
        m.v[size_t(y) * cell_w + x] = here > 0.5f || (left > 0.5f && right <= 0.5f) ? 1.f : 0.f;
      }
  }
  for (int pass = 0; pass < 2; ++pass)
    for (int y = 0; y < cell_h; ++y)
      for (int x = 0; x < cell_w; ++x) {
        if (m.at(x, y) <= 0.5f) continue;
        int off = pass == 0 ? 1 : 0;
        Rgba col = pass == 0 ? with_alpha(palette::ink, 0.85f) : hex(0xffffff);
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            int tx = (x + off) * 2 + dx, ty = (y + off) * 2 + dy;
            if (tx < c.width() && ty < c.height()) c.blend(tx, ty, col, 1);
          }
      }
  return true;
}

// The logo ---------------------------------------------------------------------

// The game's name with a thick outline and a warm gradient, and a crew
// figure peeking over the last letter.
bool logo(Canvas& c) {
  Mask m(c.width(), c.height());
  const std::u32string name = U"AIRLOCK";
  Mask probe(c.width() * 2, c.height());
  float end = render_text(probe, display_face, 44, name, 0, 48, false);
  if (end < 0) return false;
  float x0 = (c.width() - 34 - end) / 2;
  render_text(m, display_face, 44, name, x0, 48, false);
  paint_mask(c, dilate(m, 4), 0, 2, solid(palette::ink));
  paint_mask(c, dilate(m, 4), 0, 0, solid(palette::ink));
  paint_mask(c, m, 0, 0, linear({0, 12}, {0, 50}, hex(0xfff1a8), hex(0xff8a3d)));
  Mask shine(c.width(), c.height());
  for (int y = 0; y < 26; ++y)
    for (int x = 0; x < c.width(); ++x) shine.v[size_t(y) * c.width() + x] = m.at(x, y) * 0.35f;
  paint_mask(c, shine, 0, 0, solid(hex(0xffffff)));
  Xform fig;
  fig.origin = {x0 + end + 20, 36};
  draw_crew(c, fig.then({0, 0}, 1.2f), "red", Pose{});
  return true;
}

}  // namespace

bool draw_lettering(Canvas& c, const FrameJob& j) {
  if (j.key == "logo") return logo(c);
  if (j.key != "pixel_font") return false;
  // The glyph order is the font table's character map, read from the same
  // registry, so the sprite and the font can never disagree.
  for (const auto& f : j.reg.fonts())
    if (f.kind == eng::FontKind::sprite && f.source == j.sprite.name) return pixel_glyph(c, j, &f);
  return false;
}

}  // namespace artgen
