// The engine's drawing, text and sound layer: everything the game puts on
// the screen or through the speakers, computed in memory so that a run with
// a window and a headless run produce the same pixels.
//
//   colours and images   engine colours (0xBBGGRR), RGBA8 images, PNG in/out
//   blending             normal, additive, subtractive, explicit factors
//   sprites              frames with origin and bounding box, loaded from PNG
//   fonts                FreeType faces, a fixed-metrics test font, sprite fonts
//   renderer             drawing state, primitives, sprites, surfaces, text
//   sound                WAV loading and a voice-limited mixer with priorities
//
// Nothing here is process-wide: a Renderer (with its FontStore) and a Mixer
// hang off one runtime, so a test can run several side by side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Colours and images ---------------------------------------------------------

// An engine colour: red in the low byte, blue in the top byte (0xBBGGRR).
using Colour = uint32_t;
constexpr Colour c_black = 0x000000;
constexpr Colour c_white = 0xFFFFFF;
constexpr Colour c_grey = 0x808080;
constexpr Colour make_colour_rgb(int r, int g, int b) {
  return static_cast<Colour>((r & 255) | (g & 255) << 8 | (b & 255) << 16);
}
constexpr int colour_red(Colour c) { return static_cast<int>(c & 255); }
constexpr int colour_green(Colour c) { return static_cast<int>(c >> 8 & 255); }
constexpr int colour_blue(Colour c) { return static_cast<int>(c >> 16 & 255); }

// A pixel keeps the engine colour in its low three bytes and the alpha in the
// top one (0xAABBGGRR), straight (not premultiplied), as PNG stores it.
using Pixel = uint32_t;
constexpr Pixel make_pixel(Colour c, int alpha) {
  return (c & 0xFFFFFF) | static_cast<Pixel>(alpha & 255) << 24;
}
constexpr Colour pixel_colour(Pixel p) { return p & 0xFFFFFF; }
constexpr int pixel_alpha(Pixel p) { return static_cast<int>(p >> 24); }

struct Image {
  int width = 0, height = 0;
  std::vector<Pixel> pixels;  // row-major, width * height

  Image() = default;
  Image(int w, int h, Pixel fill = 0);
  bool empty() const { return width <= 0 || height <= 0; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // 0 (transparent black) outside the image; writes outside change nothing.
  Pixel get(int x, int y) const { return inside(x, y) ? pixels[idx(x, y)] : 0; }
  void set(int x, int y, Pixel p) { if (inside(x, y)) pixels[idx(x, y)] = p; }
  void fill(Pixel p);
  // Keeps the overlapping top-left part; new pixels are transparent.
  void resize(int w, int h);
  Image crop(int x, int y, int w, int h) const;

 private:
  size_t idx(int x, int y) const { return static_cast<size_t>(y) * width + x; }
};

// PNG files. Damaged or unsupported input gives nullopt and a reason.
std::optional<Image> decode_png(std::span<const uint8_t> bytes, std::string* error = nullptr);
std::optional<Image> load_png(const std::filesystem::path& path, std::string* error = nullptr);
bool save_png(const Image& image, const std::filesystem::path& path, std::string* error = nullptr);
std::vector<uint8_t> encode_png(const Image& image);

// Blending -------------------------------------------------------------------

enum class BlendMode {
  normal,    // source over destination, alpha composited correctly
  add,       // destination + source x source alpha
  subtract,  // every channel, alpha included: destination x (1 - source)
};

// Explicit factors, applied to colour and alpha alike: result =
// source x src_factor + destination x dst_factor, clamped to 0..1.
enum class BlendFactor {
  zero, one, src_colour, inv_src_colour, src_alpha, inv_src_alpha,
  dest_alpha, inv_dest_alpha, dest_colour, inv_dest_colour, src_alpha_saturate,
};

struct BlendState {
  enum class Kind { over, factors, replace };
  Kind kind = Kind::over;
  BlendFactor src = BlendFactor::src_alpha, dst = BlendFactor::inv_src_alpha;
  // Factors only: the source colour is weighted by its own alpha before the
  // factors apply, so the soft edge of a straight-alpha sprite adds only
  // as much colour as it covers. Where the source alpha is 0 or 1 (and a
  // clear texel is black) this gives the same bytes as without.
  bool premultiplied = false;

  static BlendState normal() { return {}; }
  static BlendState factors(BlendFactor s, BlendFactor d) { return {Kind::factors, s, d}; }
  static BlendState premultiplied_factors(BlendFactor s, BlendFactor d) { return {Kind::factors, s, d, true}; }
  static BlendState mode(BlendMode m);
  // Blending switched off: drawn pixels replace colour and alpha alike.
  static BlendState replace() { return {Kind::replace}; }
  bool operator==(const BlendState&) const = default;
};

// Sprites --------------------------------------------------------------------

struct BoundingBox {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
};

// Frames of one size, an origin (the drawing handle) and a bounding box.
struct Sprite {
  std::vector<Image> frames;
  int width = 0, height = 0;
  int xorigin = 0, yorigin = 0;
  BoundingBox bbox;

  int frame_count() const { return static_cast<int>(frames.size()); }
  // The frame for a (possibly fractional or negative) image index: the index
  // is floored and wraps around the frame count, as animation counters do.
  const Image* frame(double index) const;
  // Whether the frame's pixel at (x, y) is opaque enough to collide.
  bool opaque_at(int frame, int x, int y) const;
};

// A strip of frames laid out left to right in one PNG, or a single image
// when frames is 1. A strip whose width is not a multiple of frames is an
// error. The bounding box, when not given, is the opaque area of all frames.
struct SpriteSpec {
  std::filesystem::path path;
  int frames = 1;
  int xorigin = 0, yorigin = 0;
  std::optional<BoundingBox> bbox;
};
std::optional<Sprite> load_sprite(const SpriteSpec& sheet, std::string* error = nullptr);
Sprite sprite_from_images(std::vector<Image> frames, int xorigin, int yorigin);
// The smallest box holding every pixel with alpha above 0 in any frame.
BoundingBox opaque_bounds(const std::vector<Image>& frames);

// Sprites by number, as the registry numbers them. Numbers stay stable, so a
// sprite loaded later never moves another one.
class SpriteStore {
 public:
  // Loads and stores under `number`, replacing what was there.
  bool load(int number, const SpriteSpec& sheet, std::string* error = nullptr);
  void put(int number, Sprite sprite);
  const Sprite* find(int number) const;
  bool exists(int number) const { return find(number) != nullptr; }
  void remove(int number) { sprites_.erase(number); }
  size_t size() const { return sprites_.size(); }

 private:
  std::map<int, Sprite> sprites_;
};

// Backgrounds by number, in their own numbering (the background table's bg_
// names), apart from the sprites: background 1 is never sprite 1. A
// background is one picture whose top-left corner is its origin.
class BackgroundStore {
 public:
  // Loads the PNG and stores it under `number`, replacing what was there.
  bool load(int number, const std::filesystem::path& png, std::string* error = nullptr);
  void put(int number, Image picture);
  // The picture as a one-frame sprite, so every sprite routine can draw it.
  const Sprite* find(int number) const;
  bool exists(int number) const { return find(number) != nullptr; }
  int width(int number) const;   // 0 for none
  int height(int number) const;  // 0 for none
  void remove(int number) { pictures_.erase(number); }
  size_t size() const { return pictures_.size(); }

 private:
  std::map<int, Sprite> pictures_;
};

// Fonts ----------------------------------------------------------------------

// One glyph as drawn: a white image whose alpha is the coverage (FreeType),
// or a sprite frame (sprite fonts), tinted by the drawing colour either way;
// offsets from the pen on the line's top.
struct Glyph {
  const Image* image = nullptr;  // null: nothing to draw (blank)
  int left = 0, top = 0;
  double advance = 0;
};

class Font {
 public:
  virtual ~Font() = default;
  virtual const Glyph& glyph(char32_t c) = 0;
  virtual double line_height() const = 0;
  // The glyph rendered afresh for drawing `scale` times larger, in target
  // pixels, so scaled text stays sharp; null when the font cannot (the
  // renderer then scales the glyph above). Layout always uses glyph().
  virtual const Glyph* glyph_at_scale(char32_t, double) { return nullptr; }
};

// Where the bundled faces live on Debian; a name that maps to none of them
// falls back to DejaVu Sans.
struct FaceFiles {
  std::filesystem::path sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::filesystem::path sans_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  std::filesystem::path sans_italic = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
  std::filesystem::path sans_bold_italic = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";
  std::filesystem::path comic = "/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf";
  std::filesystem::path comic_bold = "/usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf";
};
// The face file for a font name and style: "fnt_Arial", "Arial", "Verdana"
// -> DejaVu Sans; "Arial Black" -> DejaVu Sans Bold; "fnt_Comic" and Comic
// names -> Comic Neue. Names compare without case.
std::filesystem::path face_for(const FaceFiles& files, std::string_view name, bool bold, bool italic);

class FontStore {
 public:
  static constexpr int default_font = -1;  // the engine's default font
  explicit FontStore(FaceFiles files = {});
  ~FontStore();
  FontStore(const FontStore&) = delete;
  FontStore& operator=(const FontStore&) = delete;

  // A font by name (see face_for) at a size in points (at 96 dpi). The
  // character range only says which glyphs are prepared at once: any other
  // character the face holds still draws, so a name typed in Cyrillic shows.
  // -1 when no face could be opened.
  int add_font(std::string_view name, double size, bool bold = false, bool italic = false,
               char32_t first = 32, char32_t last = 127);
  // A face file; characters it lacks come from `fallback` (DejaVu Sans when
  // none is given).
  int add_font_file(const std::filesystem::path& file, double size, const std::filesystem::path& fallback = {});
  // Every character is `advance` wide and every line `line_height` high; a
  // glyph is a solid box inset by one pixel, so layout tests know each pixel.
  int add_test_font(int advance = 8, int line_height = 16);
  // A font from a sprite's frames: frame i draws map[i]. Not proportional:
  // each character is a frame wide plus `separation`.
  int add_sprite_font(const Sprite& sprite, std::u32string_view map, bool proportional = false,
                      int separation = 0);
  bool exists(int id) const;
  void remove(int id);
  // The font for an id; an unknown id (including -1) gives the default font.
  Font& get(int id);
  // Glyph images held in all caches (for tests of the cache).
  size_t cached_glyphs() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Text layout ----------------------------------------------------------------

enum class HAlign { left, centre, right };
enum class VAlign { top, middle, bottom };

struct TextStyle {
  double line_sep = -1;     // distance between lines; -1 the font's own
  double wrap_width = -1;   // -1 no wrapping
  bool hash_breaks = true;  // "#" breaks the line ("\#" shows one); off: "#" is a character
};

struct TextLine {
  std::u32string text;
  double width = 0;
};
// The lines of a text: broken at "\n" and (with hash_breaks) "#"; wrapped at
// blanks to wrap_width, where a word wider than the width keeps a line of its own.
std::vector<TextLine> layout_text(Font& font, std::string_view text, const TextStyle& style);
double text_width(Font& font, std::string_view text, const TextStyle& style = {});
double text_height(Font& font, std::string_view text, const TextStyle& style = {});

// Renderer -------------------------------------------------------------------

// x' = a x + c y + tx, y' = b x + d y + ty.
struct Transform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  static Transform translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // A view: the room rectangle (x, y, w, h) shown on the port (px, py, pw, ph).
  static Transform view(double x, double y, double w, double h, double px, double py, double pw,
                        double ph);
  Transform then(const Transform& o) const;  // this first, then o
  void apply(double& x, double& y) const;
  bool operator==(const Transform&) const = default;
};

enum class PrimitiveKind { point_list, line_list, line_strip, triangle_list, triangle_strip, triangle_fan };

class Renderer {
 public:
  static constexpr int no_surface = -1;
  explicit Renderer(FaceFiles faces = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The frame. The application surface is the logical screen; it is made
  // (or resized) here and drawn into until a surface target is pushed.
  void begin_frame(int width, int height);
  int application_surface() const { return app_surface_; }
  const Image& frame() const;

  // Drawing state.
  void set_colour(Colour c) { colour_ = c & 0xFFFFFF; }
  Colour colour() const { return colour_; }
  void set_alpha(double a);
  double alpha() const { return alpha_; }
  void set_font(int id) { font_ = id; }
  int font() const { return font_; }
  void set_halign(HAlign h) { halign_ = h; }
  void set_valign(VAlign v) { valign_ = v; }
  HAlign halign() const { return halign_; }
  VAlign valign() const { return valign_; }
  // "#" as a line break (the default) or as itself.
  void set_hash_breaks(bool on) { hash_breaks_ = on; }
  bool hash_breaks() const { return hash_breaks_; }
  void set_blend_mode(BlendMode m) { blend_ = BlendState::mode(m); }
  void set_blend_factors(BlendFactor src, BlendFactor dst) { blend_ = BlendState::factors(src, dst); }
  void set_blend_enabled(bool on) { blend_ = on ? BlendState::normal() : BlendState::replace(); }
  void set_blend(const BlendState& b) { blend_ = b; }
  const BlendState& blend() const { return blend_; }
  // Room-to-target mapping of the current target (a view while views draw).
  void set_transform(const Transform& t) { transform_ = t; }
  const Transform& transform() const { return transform_; }
  // Drawing lands only inside this rectangle of the current target (a view's
  // port); a surface target starts unclipped and the reset restores it.
  void set_clip(int x, int y, int w, int h) { clip_ = {x, y, x + w, y + h}; }
  void reset_clip() { clip_ = no_clip; }
  // Circles and ellipses are drawn with this many segments at least.
  void set_circle_precision(int n);

  // Surfaces. Ids are never reused, so a stale id finds nothing.
  int surface_create(int width, int height);
  void surface_free(int id);
  bool surface_exists(int id) const;
  void surface_resize(int id, int width, int height);
  int surface_width(int id) const;
  int surface_height(int id) const;
  const Image* surface_image(int id) const;
  Image* surface_image(int id);
  // Pushes a target; drawing then uses the surface's own pixels as
  // coordinates (no view) until the matching reset. False for a missing id.
  bool surface_set_target(int id);
  void surface_reset_target();
  int current_target() const;
  size_t target_depth() const { return targets_.size(); }
  // Every surface but the application surface is gone, as when the platform
  // discards them; the target stack falls back to the application surface.
  void lose_surfaces();
  // Clears the current target (state alpha and blending ignored).
  void clear(Colour c, double alpha = 1);

  // Primitives, in the current colour and alpha unless a colour is given.
  void draw_point(double x, double y);
  void draw_line(double x1, double y1, double x2, double y2, double width = 1);
  void draw_line_colour(double x1, double y1, double x2, double y2, Colour c1, Colour c2, double width = 1);
  // Rectangles cover the pixels from (x1, y1) to (x2, y2), both included.
  void draw_rectangle(double x1, double y1, double x2, double y2, bool outline);
  // Corner colours: top-left, top-right, bottom-right, bottom-left.
  void draw_rectangle_colour(double x1, double y1, double x2, double y2, Colour c1, Colour c2,
                             Colour c3, Colour c4, bool outline);
  void draw_roundrect(double x1, double y1, double x2, double y2, bool outline, double radius = 6);
  void draw_circle(double x, double y, double r, bool outline);
  void draw_circle_colour(double x, double y, double r, Colour centre, Colour rim, bool outline);
  void draw_ellipse(double x1, double y1, double x2, double y2, bool outline);
  // Colour runs from the centre to the rim.
  void draw_ellipse_colour(double x1, double y1, double x2, double y2, Colour centre, Colour rim,
                           bool outline);
  void draw_triangle(double x1, double y1, double x2, double y2, double x3, double y3, bool outline);
  void draw_triangle_colour(double x1, double y1, double x2, double y2, double x3, double y3,
                            Colour c1, Colour c2, Colour c3, bool outline);
  // A line with a filled head of `size` pixels at (x2, y2).
  void draw_arrow(double x1, double y1, double x2, double y2, double size);
  // Vertex lists with a colour and alpha per vertex.
  void primitive_begin(PrimitiveKind kind);
  void vertex(double x, double y);
  void vertex_colour(double x, double y, Colour c, double alpha);
  void primitive_end();

  // Sprites. Scales may be negative (mirrored); rotation in degrees,
  // counter-clockwise on the screen; the colour tints (white: none).
  void draw_sprite(const Sprite& s, double frame, double x, double y);
  void draw_sprite_ext(const Sprite& s, double frame, double x, double y, double xscale,
                       double yscale, double rot, Colour tint, double alpha);
  // The part (left, top, w, h) of the frame with its top-left corner at (x, y).
  void draw_sprite_part(const Sprite& s, double frame, double left, double top, double w, double h,
                        double x, double y);
  void draw_sprite_part_ext(const Sprite& s, double frame, double left, double top, double w,
                            double h, double x, double y, double xscale, double yscale, Colour tint,
                            double alpha);
  void draw_sprite_stretched(const Sprite& s, double frame, double x, double y, double w, double h);
  void draw_sprite_stretched_ext(const Sprite& s, double frame, double x, double y, double w,
                                 double h, Colour tint, double alpha);
  // Tiles the frame over the whole current target, one tile's corner at (x, y).
  void draw_sprite_tiled(const Sprite& s, double frame, double x, double y);
  void draw_sprite_tiled_ext(const Sprite& s, double frame, double x, double y, double xscale,
                             double yscale, Colour tint, double alpha);
  // Backgrounds of the renderer's own store, by number; one that is not
  // there draws nothing. Like the sprite routines of the same shape, with
  // the picture's top-left corner at (x, y).
  void draw_background(int bg, double x, double y);
  void draw_background_ext(int bg, double x, double y, double xscale, double yscale, double rot,
                           Colour tint, double alpha);
  void draw_background_part(int bg, double left, double top, double w, double h, double x, double y);
  void draw_background_part_ext(int bg, double left, double top, double w, double h, double x, double y,
                                double xscale, double yscale, Colour tint, double alpha);
  void draw_background_stretched(int bg, double x, double y, double w, double h);
  void draw_background_stretched_ext(int bg, double x, double y, double w, double h, Colour tint,
                                     double alpha);
  void draw_background_tiled(int bg, double x, double y);
  void draw_background_tiled_ext(int bg, double x, double y, double xscale, double yscale, Colour tint,
                                 double alpha);
  // A room's background layer: tiled across, down, both or neither.
  void draw_room_background(int bg, double x, double y, double xscale, double yscale, Colour tint,
                            double alpha, bool tile_h, bool tile_v);
  // Every drawn pixel takes `colour`; the frame gives only the shape (its alpha).
  void draw_sprite_silhouette(const Sprite& s, double frame, double x, double y, double xscale,
                              double yscale, double rot, Colour colour, double alpha);

  // Surfaces as images. A missing surface draws nothing.
  void draw_surface(int id, double x, double y);
  void draw_surface_ext(int id, double x, double y, double xscale, double yscale, double rot,
                        Colour tint, double alpha);
  void draw_surface_part(int id, double left, double top, double w, double h, double x, double y);
  void draw_surface_part_ext(int id, double left, double top, double w, double h, double x,
                             double y, double xscale, double yscale, Colour tint, double alpha);
  void draw_surface_stretched(int id, double x, double y, double w, double h);
  void draw_surface_stretched_ext(int id, double x, double y, double w, double h, Colour tint,
                                  double alpha);
  // Any image, with its top-left corner at (x, y).
  void draw_image(const Image& img, double x, double y, double xscale = 1, double yscale = 1,
                  Colour tint = c_white, double alpha = 1);

  // Text in the current font, colour, alpha and alignment.
  void draw_text(double x, double y, std::string_view text);
  void draw_text_ext(double x, double y, std::string_view text, double sep, double w);
  void draw_text_transformed(double x, double y, std::string_view text, double xscale,
                             double yscale, double angle);
  void draw_text_ext_transformed(double x, double y, std::string_view text, double sep, double w,
                                 double xscale, double yscale, double angle);
  double string_width(std::string_view text);
  double string_height(std::string_view text);
  double string_width_ext(std::string_view text, double sep, double w);
  double string_height_ext(std::string_view text, double sep, double w);

  FontStore& fonts() { return *fonts_; }
  BackgroundStore& backgrounds() { return backgrounds_; }
  const BackgroundStore& backgrounds() const { return backgrounds_; }

  // Screenshots: the current frame or any surface as a PNG file.
  bool save_frame_png(const std::filesystem::path& path, std::string* error = nullptr) const;
  bool save_surface_png(int id, const std::filesystem::path& path, std::string* error = nullptr) const;

 private:
  struct Vertex;
  Image& target_image();
  void fill_polygon(const Vertex* v, int n);
  void fill_triangle(const Vertex& a, const Vertex& b, const Vertex& c);
  void draw_quad_image(const Image& img, double l, double t, double w, double h,
                       const double corners[8], Colour tint, double alpha, bool silhouette);
  void draw_image_ext(const Image& img, double l, double t, double w, double h, double x,
                      double y, double ox, double oy, double xscale, double yscale, double rot,
                      Colour tint, double alpha, bool silhouette);
  void draw_surface_image(int id, double l, double t, double w, double h, double x, double y,
                          double xscale, double yscale, double rot, Colour tint, double alpha);
  void thick_line(double x1, double y1, double x2, double y2, double width, Colour c1, Colour c2,
                  double a1, double a2);
  void outline_loop(const std::vector<Vertex>& v, Colour c);
  void ellipse(double cx, double cy, double rx, double ry, Colour centre, Colour rim, bool outline);
  void tiles(const Sprite& s, double frame, double x, double y, double xscale, double yscale, Colour tint,
             double alpha, bool tile_h, bool tile_v);
  void text(double x, double y, std::string_view s, double sep, double w, double xs, double ys,
            double angle);
  int segments_for(double rx, double ry) const;

  std::unique_ptr<FontStore> fonts_;
  BackgroundStore backgrounds_;
  std::map<int, Image> surfaces_;
  int next_surface_ = 0;
  int app_surface_ = no_surface;
  struct ClipRect {
    int x0, y0, x1, y1;
  };
  static constexpr ClipRect no_clip{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
  struct SavedTarget {
    int id;
    Transform transform;
    ClipRect clip;
  };
  ClipRect clip_ = no_clip;
  std::vector<SavedTarget> targets_;
  Transform transform_;
  Colour colour_ = c_white;
  double alpha_ = 1;
  int font_ = FontStore::default_font;
  HAlign halign_ = HAlign::left;
  VAlign valign_ = VAlign::top;
  bool hash_breaks_ = true;
  BlendState blend_;
  int circle_precision_ = 24;
  PrimitiveKind prim_kind_ = PrimitiveKind::triangle_list;
  std::vector<Vertex> prim_;
};

// Sound ----------------------------------------------------------------------

// Samples at the mixer's rate, 16-bit stereo interleaved.
struct SoundData {
  std::vector<int16_t> samples;
  size_t frames() const { return samples.size() / 2; }
};
constexpr int mix_rate = 44100;
// RIFF/WAVE with 8- or 16-bit PCM, mono or stereo, any rate (resampled).
std::optional<SoundData> decode_wav(std::span<const uint8_t> bytes, std::string* error = nullptr);
std::optional<SoundData> load_wav(const std::filesystem::path& path, std::string* error = nullptr);

// What a headless run records of each play request.
struct PlayRecord {
  int sound;
  int priority;
  bool loop;
  double gain;
  int instance;  // -1 when no voice was free and none could be taken
};

class Mixer {
 public:
  // Play requests answer an instance id; instance ids start here, so a
  // number below is a sound and one above is a playing instance.
  static constexpr int instance_base = 100000;
  explicit Mixer(int voices = 32);

  // Sounds are numbered in order of adding, or put under a fixed number
  // (the registry's); put_sound refuses numbers outside [0, instance_base).
  int add_sound(SoundData data);
  bool put_sound(int number, SoundData data);
  bool sound_exists(int sound) const;
  // Another mixer's sounds under the same numbers, none playing here (a
  // test's many clients share what one of them decoded).
  void copy_sounds(const Mixer& other) { sounds_ = other.sounds_; }
  // Starts the sound on a free voice; when none is free it takes the voice of
  // the lowest priority below `priority` (the oldest of those). -1 when the
  // sound is unknown or every voice plays at this priority or above.
  int play(int sound, int priority, bool loop, double gain = 1);
  // Sound or instance: stops every instance of a sound, or that one instance.
  void stop(int sound_or_instance);
  void stop_all();
  bool is_playing(int sound_or_instance) const;
  void set_gain(int sound_or_instance, double gain);
  double gain_of(int instance) const;
  void set_master_gain(double g) { master_ = g < 0 ? 0 : g; }
  int playing_count() const;

  // Mixes `frames` stereo frames into out (2 x frames samples), moving every
  // voice on; a voice that reaches its end without looping is freed.
  void mix(int16_t* out, size_t frames);
  // Moves the voices on without producing samples (headless runs).
  void advance(size_t frames);
  const std::vector<PlayRecord>& played() const { return played_; }
  void clear_record() { played_.clear(); }

 private:
  struct Voice {
    int instance = -1;  // -1 free
    int sound = -1;
    int priority = 0;
    bool loop = false;
    double gain = 1;
    size_t pos = 0;
    uint64_t started = 0;
  };
  Voice* find_instance(int instance);
  const Voice* find_instance(int instance) const;

  std::vector<SoundData> sounds_;
  std::vector<Voice> voices_;
  std::vector<PlayRecord> played_;
  int next_instance_ = instance_base;
  uint64_t starts_ = 0;
  double master_ = 1;
};

}  // namespace eng
