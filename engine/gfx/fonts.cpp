// Fonts and text layout.
//
//   face names     the font names the game uses, mapped to bundled faces
//   FreeType fonts glyphs rendered once per face and size, then cached
//   test font      fixed metrics, no face
//   sprite fonts   one sprite frame per character
//   FontStore      fonts by id, the default font
//   layout         line breaks, wrapping, measuring
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <tuple>
#include <unordered_map>

#include "engine/base/text.h"
#include "engine/gfx/gfx.h"

namespace eng {

// Face names ------------------------------------------------------------------

std::filesystem::path face_for(const FaceFiles& files, std::string_view name, bool bold, bool italic) {
  std::string n = to_lower(name);
  if (n.find("comic") != std::string::npos) return bold ? files.comic_bold : files.comic;
  // Arial Black is a heavy face: the bold sans stands in for it.
  if (n.find("black") != std::string::npos) bold = true;
  if (bold && italic) return files.sans_bold_italic;
  if (bold) return files.sans_bold;
  if (italic) return files.sans_italic;
  return files.sans;
}

namespace {

constexpr double dpi = 96;

// FreeType fonts ----------------------------------------------------------------

// The glyphs of one face at one size. Glyph images live in a deque so the
// pointers handed out stay valid while the cache grows.
class GlyphCache {
 public:
  GlyphCache(FT_Library lib, const std::filesystem::path& face, const std::filesystem::path& fallback,
             double size)
      : lib_(lib), fallback_path_(fallback), size_(size) {
    face_ = open(face);
  }
  ~GlyphCache() {
    if (face_) FT_Done_Face(face_);
    if (fallback_) FT_Done_Face(fallback_);
  }
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  bool ok() const { return face_ != nullptr; }
  double line_height() const { return face_ ? face_->size->metrics.height / 64.0 : 0; }

  const Glyph& glyph(char32_t c) {
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return it->second;
    return glyphs_[c] = render(c);
  }
  size_t images() const { return images_.size(); }

 private:
  FT_Face open(const std::filesystem::path& path) {
    FT_Face f = nullptr;
    if (FT_New_Face(lib_, path.c_str(), 0, &f) != 0) return nullptr;
    FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(size_ * 64), static_cast<FT_UInt>(dpi),
                     static_cast<FT_UInt>(dpi));
    return f;
  }

  // A character missing from the face comes from the fallback face (DejaVu
  // Sans covers Latin-1 and Cyrillic), and only then as the missing-glyph box.
  Glyph render(char32_t c) {
    FT_Face face = face_;
    FT_UInt index = FT_Get_Char_Index(face, c);
    if (index == 0 && !fallback_path_.empty()) {
      if (!fallback_) fallback_ = open(fallback_path_);
      if (fallback_) {
        FT_UInt alt = FT_Get_Char_Index(fallback_, c);
        if (alt != 0) {
          face = fallback_;
          index = alt;
        }
      }
    }
    Glyph g;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return g;
    FT_GlyphSlot slot = face->glyph;
    g.advance = slot->advance.x / 64.0;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
    Image img(static_cast<int>(bm.width), static_cast<int>(bm.rows));
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        img.pixels[static_cast<size_t>(y) * img.width + x] = make_pixel(c_white, bm.buffer[y * bm.pitch + x]);
    g.left = slot->bitmap_left;
    // Glyphs hang from the line's top: the face's ascender of this size.
    int ascender = static_cast<int>(std::lround(face_->size->metrics.ascender / 64.0));
    g.top = ascender - slot->bitmap_top;
    images_.push_back(std::move(img));
    g.image = &images_.back();
    return g;
  }

  FT_Library lib_;
  FT_Face face_ = nullptr;
  FT_Face fallback_ = nullptr;
  std::filesystem::path fallback_path_;
  double size_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::deque<Image> images_;
};

// Caches of one face by size, shared by every font of that face.
using CacheMaker = std::function<std::shared_ptr<GlyphCache>(double size)>;

class FaceFont : public Font {
 public:
  FaceFont(std::shared_ptr<GlyphCache> cache, double size, CacheMaker make)
      : cache_(std::move(cache)), size_(size), make_(std::move(make)) {}
  const Glyph& glyph(char32_t c) override { return cache_->glyph(c); }
  double line_height() const override { return cache_->line_height(); }
  const Glyph* glyph_at_scale(char32_t c, double scale) override {
    if (!make_ || !(scale > 0.05 && scale < 8) || std::abs(scale - 1) < 1e-6) return nullptr;
    long key = std::lround(scale * 256);
    auto it = scaled_.find(key);
    if (it == scaled_.end()) it = scaled_.emplace(key, make_(size_ * key / 256.0)).first;
    return it->second ? &it->second->glyph(c) : nullptr;
  }

 private:
  std::shared_ptr<GlyphCache> cache_;
  double size_;
  CacheMaker make_;
  std::map<long, std::shared_ptr<GlyphCache>> scaled_;
};

// Test font -----------------------------------------------------------------------

class TestFont : public Font {
 public:
  TestFont(int advance, int line_height) : line_(std::max(1, line_height)) {
    int w = std::max(1, advance - 2), h = std::max(1, line_ - 4);
    box_ = Image(w, h, make_pixel(c_white, 255));
    glyph_ = {&box_, 1, 2, static_cast<double>(advance)};
    blank_ = {nullptr, 0, 0, static_cast<double>(advance)};
  }
  const Glyph& glyph(char32_t c) override { return c == U' ' ? blank_ : glyph_; }
  double line_height() const override { return line_; }

 private:
  int line_;
  Image box_;
  Glyph glyph_, blank_;
};

// Sprite fonts --------------------------------------------------------------------

class SpriteFont : public Font {
 public:
  SpriteFont(const Sprite& sprite, std::u32string_view map, bool proportional, int separation)
      : frames_(sprite.frames.begin(), sprite.frames.end()), line_(std::max(1, sprite.height)) {
    blank_ = {nullptr, 0, 0, static_cast<double>(sprite.width + separation)};
    size_t n = std::min(map.size(), frames_.size());
    for (size_t i = 0; i < n; ++i) {
      const Image& f = frames_[i];
      Glyph g{&f, 0, 0, static_cast<double>(f.width + separation)};
      if (proportional) {
        BoundingBox b = opaque_bounds({f});
        if (b.right >= b.left) {
          g.left = -b.left;
          g.advance = b.right - b.left + 1 + separation;
        }
      }
      glyphs_[map[i]] = g;
    }
  }
  const Glyph& glyph(char32_t c) override {
    auto it = glyphs_.find(c);
    return it == glyphs_.end() ? blank_ : it->second;
  }
  double line_height() const override { return line_; }

 private:
  std::deque<Image> frames_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  Glyph blank_;
  double line_;
};

}  // namespace

// FontStore -----------------------------------------------------------------------

struct FontStore::Impl {
  FT_Library lib = nullptr;
  FaceFiles files;
  // By face, fallback face and size.
  std::map<std::tuple<std::string, std::string, long>, std::shared_ptr<GlyphCache>> caches;
  std::map<int, std::unique_ptr<Font>> fonts;
  std::unique_ptr<Font> fallback;  // the default font
  int next_id = 0;

  std::shared_ptr<GlyphCache> cache_for(const std::filesystem::path& face, const std::filesystem::path& fallback,
                                        double size) {
    if (!lib) return nullptr;
    auto key = std::make_tuple(face.string(), fallback.string(), std::lround(size * 64));
    auto it = caches.find(key);
    if (it != caches.end()) return it->second;
    auto cache = std::make_shared<GlyphCache>(lib, face, fallback, size);
    if (!cache->ok()) return nullptr;
    caches[key] = cache;
    return cache;
  }

  // A face font that finds its other sizes through this store's caches;
  // null when the face cannot be opened. The store owns the font, so the
  // font never outlives `this`.
  std::unique_ptr<Font> face_font(const std::filesystem::path& face, const std::filesystem::path& fallback,
                                  double size) {
    auto cache = cache_for(face, fallback, size);
    if (!cache) return nullptr;
    return std::make_unique<FaceFont>(std::move(cache), size,
                                      [this, face, fallback](double s) { return cache_for(face, fallback, s); });
  }

  int add(std::unique_ptr<Font> f) {
    int id = next_id++;
    fonts[id] = std::move(f);
    return id;
  }
};

FontStore::FontStore(FaceFiles files) : impl_(std::make_unique<Impl>()) {
  impl_->files = std::move(files);
  if (FT_Init_FreeType(&impl_->lib) != 0) impl_->lib = nullptr;
}

FontStore::~FontStore() {
  impl_->fonts.clear();
  impl_->fallback.reset();
  impl_->caches.clear();
  if (impl_->lib) FT_Done_FreeType(impl_->lib);
}

int FontStore::add_font(std::string_view name, double size, bool bold, bool italic, char32_t first,
                        char32_t last) {
  // Missing characters come from DejaVu Sans of the same weight.
  int id = add_font_file(face_for(impl_->files, name, bold, italic), size,
                         bold ? impl_->files.sans_bold : impl_->files.sans);
  if (id < 0) return id;
  Font& f = get(id);
  for (char32_t c = first; c <= last && c - first < 512; ++c) f.glyph(c);
  return id;
}

int FontStore::add_font_file(const std::filesystem::path& file, double size, const std::filesystem::path& fallback) {
  if (!(size > 0 && size < 1000)) return -1;
  auto font = impl_->face_font(file, fallback.empty() ? impl_->files.sans : fallback, size);
  if (!font) return -1;
  return impl_->add(std::move(font));
}

int FontStore::add_test_font(int advance, int line_height) {
  return impl_->add(std::make_unique<TestFont>(advance, line_height));
}

int FontStore::add_sprite_font(const Sprite& sprite, std::u32string_view map, bool proportional, int separation) {
  return impl_->add(std::make_unique<SpriteFont>(sprite, map, proportional, separation));
}

bool FontStore::exists(int id) const { return impl_->fonts.count(id) != 0; }

void FontStore::remove(int id) { impl_->fonts.erase(id); }

Font& FontStore::get(int id) {
  auto it = impl_->fonts.find(id);
  if (it != impl_->fonts.end()) return *it->second;
  if (!impl_->fallback) {
    // The default font is DejaVu Sans at 12 points; without the face, the
    // test font keeps text measurable rather than failing.
    impl_->fallback = impl_->face_font(impl_->files.sans, impl_->files.sans, 12);
    if (!impl_->fallback) impl_->fallback = std::make_unique<TestFont>(8, 16);
  }
  return *impl_->fallback;
}

size_t FontStore::cached_glyphs() const {
  size_t n = 0;
  for (const auto& [key, cache] : impl_->caches) n += cache->images();
  return n;
}

// Layout ------------------------------------------------------------------------

namespace {

double width_of(Font& font, std::u32string_view s) {
  double w = 0;
  for (char32_t c : s) w += font.glyph(c).advance;
  return w;
}

std::vector<std::u32string> paragraphs(std::string_view text, bool hash_breaks) {
  std::u32string s = utf8_decode(text);
  std::vector<std::u32string> out(1);
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c == U'\r') continue;
    if (hash_breaks && c == U'\\' && i + 1 < s.size() && s[i + 1] == U'#') {
      out.back() += U'#';
      ++i;
    } else if (c == U'\n' || (hash_breaks && c == U'#')) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

}  // namespace

std::vector<TextLine> layout_text(Font& font, std::string_view text, const TextStyle& style) {
  std::vector<TextLine> lines;
  for (const std::u32string& para : paragraphs(text, style.hash_breaks)) {
    if (style.wrap_width < 0) {
      lines.push_back({para, width_of(font, para)});
      continue;
    }
    // Greedy wrapping at blanks; a word wider than the width keeps a line of its own.
    // A line's width is the sum of its advances, so it grows word by word
    // instead of being measured again for every word tried.
    const double space = font.glyph(U' ').advance;
    std::u32string line;
    double line_width = 0;
    bool started = false;
    size_t pos = 0;
    while (pos <= para.size()) {
      size_t end = para.find(U' ', pos);
      if (end == std::u32string::npos) end = para.size();
      std::u32string word = para.substr(pos, end - pos);
      const double word_width = width_of(font, word);
      if (!started) {
        line = word;
        line_width = word_width;
        started = true;
      } else if (line_width + space + word_width > style.wrap_width) {
        lines.push_back({line, line_width});
        line = word;
        line_width = word_width;
      } else {
        line += U' ';
        line += word;
        line_width += space + word_width;
      }
      pos = end + 1;
    }
    lines.push_back({line, line_width});
  }
  return lines;
}

double text_width(Font& font, std::string_view text, const TextStyle& style) {
  double w = 0;
  for (const TextLine& l : layout_text(font, text, style)) w = std::max(w, l.width);
  return w;
}

double text_height(Font& font, std::string_view text, const TextStyle& style) {
  double lh = style.line_sep >= 0 ? style.line_sep : font.line_height();
  return lh * static_cast<double>(layout_text(font, text, style).size());
}

}  // namespace eng
