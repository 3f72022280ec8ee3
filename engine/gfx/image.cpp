// Images, PNG files, sprites and the sprite store.
//
//   Image        fill, resize, crop
//   PNG          decode and encode through libpng's whole-image interface
//   blend modes  the named modes as factor pairs
//   sprites      strips cut into frames, opaque bounds, the store by number
#include <png.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/gfx/gfx.h"

namespace eng {

// Image ----------------------------------------------------------------------

Image::Image(int w, int h, Pixel fill_with) {
  // Negative sizes become 0, so the pixel count matches width * height from the start.
  width = std::max(0, w);
  height = std::max(0, h);
  pixels.assign(static_cast<size_t>(width) * height, fill_with);
}

void Image::fill(Pixel p) { std::fill(pixels.begin(), pixels.end(), p); }

// A new width moves the start of each row, so the top-left overlap is copied row by row into a new
// image. Going from 10x4 to 6x8 keeps 6 columns of 4 rows; the rest holds the constructor's
// default fill.
void Image::resize(int w, int h) {
  Image out(w, h);
  int cw = std::min(width, out.width), chh = std::min(height, out.height);
  for (int y = 0; y < chh; ++y)
    std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(y) * width, cw,
                out.pixels.begin() + static_cast<ptrdiff_t>(y) * out.width);
  *this = std::move(out);
}

// The result has the requested size even where the rectangle runs past the source; get() decides
// what those pixels hold.
Image Image::crop(int x, int y, int w, int h) const {
  Image out(w, h);
  for (int j = 0; j < out.height; ++j)
    for (int i = 0; i < out.width; ++i) out.pixels[static_cast<size_t>(j) * out.width + i] = get(x + i, y + j);
  return out;
}

// PNG ------------------------------------------------------------------------

namespace {

// Images beyond this many pixels are refused rather than allocated.
constexpr uint64_t max_pixels = 1ull << 26;

void set_error(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Only a failed open gives nullopt. An empty file gives an empty vector, which the decoder then
// refuses.
std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::optional<Image> decode_png(std::span<const uint8_t> bytes, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    set_error(error, std::string("not a readable PNG: ") + png.message);
    return std::nullopt;
  }
  // Only the header has been read so far, so this check precedes the large allocations. The
  // product is taken in 64 bits because two 32-bit sides could wrap; 8192 x 8192 is exactly the
  // limit and passes. The limit also keeps both sides within int for the casts below.
  if (static_cast<uint64_t>(png.width) * png.height > max_pixels) {
    png_image_free(&png);
    set_error(error, "PNG too large");
    return std::nullopt;
  }
  // libpng converts palette, grey and 16-bit files to this layout. It must be set before
  // PNG_IMAGE_SIZE, which computes the buffer size from it.
  png.format = PNG_FORMAT_RGBA;
  Image img(static_cast<int>(png.width), static_cast<int>(png.height));
  std::vector<uint8_t> raw(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, raw.data(), 0, nullptr)) {
    set_error(error, std::string("damaged PNG: ") + png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  for (size_t i = 0; i < img.pixels.size(); ++i) {
    const uint8_t* p = &raw[i * 4];
    // Red goes in the low byte: bytes 10 20 30 FF (hex) become 0xFF302010. Alpha is cast first
    // because shifting it by 24 as a signed int could overflow.
    img.pixels[i] = p[0] | p[1] << 8 | p[2] << 16 | static_cast<Pixel>(p[3]) << 24;
  }
  return img;
}

std::optional<Image> load_png(const std::filesystem::path& path, std::string* error) {
  auto bytes = read_file(path);
  if (!bytes) {
    set_error(error, "cannot read " + path.string());
    return std::nullopt;
  }
  auto img = decode_png(*bytes, error);
  // decode_png has already set the text on failure, so the path is put in front of it.
  if (!img && error) *error = path.string() + ": " + *error;
  return img;
}

// An empty vector stands for both an empty image and a libpng failure, which is why save_png tests
// only for that.
std::vector<uint8_t> encode_png(const Image& image) {
  if (image.empty()) return {};
  std::vector<uint8_t> raw(image.pixels.size() * 4);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    Pixel p = image.pixels[i];
    for (int c = 0; c < 4; ++c) raw[i * 4 + c] = static_cast<uint8_t>(p >> (8 * c));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer, this call only reports the size needed; the second one writes the data and
  // updates size to the bytes used.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, raw.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, raw.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

bool save_png(const Image& image, const std::filesystem::path& path, std::string* error) {
  // Encoding comes before the file is opened, because opening truncates: an image that cannot be
  // encoded leaves an existing file as it was.
  std::vector<uint8_t> bytes = encode_png(image);
  if (bytes.empty()) {
    set_error(error, "nothing to write");
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    set_error(error, "cannot write " + path.string());
    return false;
  }
  return true;
}

// Blend modes ----------------------------------------------------------------

BlendState BlendState::mode(BlendMode m) {
  switch (m) {
    case BlendMode::add: return factors(BlendFactor::src_alpha, BlendFactor::one);
    // The source adds nothing itself: a source channel of 255 takes the destination channel to 0,
    // and one of 0 leaves it unchanged.
    case BlendMode::subtract: return factors(BlendFactor::zero, BlendFactor::inv_src_colour);
    case BlendMode::normal: break;
  }
  return normal();
}

// Sprites --------------------------------------------------------------------

const Image* Sprite::frame(double index) const {
  if (frames.empty()) return nullptr;
  double f = std::floor(index);
  // NaN and infinity must go before fmod, which would give NaN for them and make the integer cast
  // undefined.
  if (!std::isfinite(f)) f = 0;
  long long n = static_cast<long long>(frames.size());
  // The index wraps both ways. With 4 frames, 5.7 floors to 5 and gives 1; -0.5 floors to -1 and
  // gives 3 after the correction below. Reducing it as a double keeps huge indexes within the
  // cast's range.
  long long i = static_cast<long long>(std::fmod(f, static_cast<double>(n)));
  if (i < 0) i += n;
  return &frames[static_cast<size_t>(i)];
}

bool Sprite::opaque_at(int frame_index, int x, int y) const {
  const Image* img = frame(frame_index);
  return img && pixel_alpha(img->get(x, y)) > 0;
}

BoundingBox opaque_bounds(const std::vector<Image>& frames) {
  // The box starts inside out, so the first opaque pixel sets all four sides. Sides are inclusive:
  // a lone pixel at (3, 2) gives {3, 2, 3, 2}.
  BoundingBox b{INT32_MAX, INT32_MAX, -1, -1};
  for (const Image& f : frames)
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        if (pixel_alpha(f.get(x, y)) > 0) {
          b.left = std::min(b.left, x);
          b.top = std::min(b.top, y);
          b.right = std::max(b.right, x);
          b.bottom = std::max(b.bottom, y);
        }
  // With no opaque pixel right is still -1; the box returned has right - left + 1 equal to 0.
  if (b.right < 0) return {0, 0, -1, -1};
  return b;
}

Sprite sprite_from_images(std::vector<Image> frames, int xorigin, int yorigin) {
  Sprite s;
  if (!frames.empty()) {
    s.width = frames[0].width;
    s.height = frames[0].height;
  }
  // The bounds span all frames and must be taken before the move below empties the vector.
  s.bbox = opaque_bounds(frames);
  s.frames = std::move(frames);
  s.xorigin = xorigin;
  s.yorigin = yorigin;
  return s;
}

std::optional<Sprite> load_sprite(const SpriteSpec& sheet, std::string* error) {
  // This also keeps a zero count from reaching the remainder and division below.
  if (sheet.frames < 1) {
    set_error(error, sheet.path.string() + ": a sprite needs at least one frame");
    return std::nullopt;
  }
  auto strip = load_png(sheet.path, error);
  if (!strip) return std::nullopt;
  if (strip->width % sheet.frames != 0) {
    set_error(error, sheet.path.string() + ": width " + std::to_string(strip->width) +
                         " is not a multiple of " + std::to_string(sheet.frames) + " frames");
    return std::nullopt;
  }
  int fw = strip->width / sheet.frames;
  std::vector<Image> frames;
  // A strip 96 wide with 4 frames gives fw = 24, so frame 2 starts at x = 48.
  for (int i = 0; i < sheet.frames; ++i) frames.push_back(strip->crop(i * fw, 0, fw, strip->height));
  Sprite s = sprite_from_images(std::move(frames), sheet.xorigin, sheet.yorigin);
  // A box given in the spec replaces the one scanned from the pixels.
  if (sheet.bbox) s.bbox = *sheet.bbox;
  return s;
}

bool SpriteStore::load(int number, const SpriteSpec& sheet, std::string* error) {
  auto s = load_sprite(sheet, error);
  // A failed load returns before put, so a sprite already under this number stays.
  if (!s) return false;
  put(number, std::move(*s));
  return true;
}

void SpriteStore::put(int number, Sprite sprite) { sprites_[number] = std::move(sprite); }

const Sprite* SpriteStore::find(int number) const {
  auto it = sprites_.find(number);
  return it == sprites_.end() ? nullptr : &it->second;
}

bool BackgroundStore::load(int number, const std::filesystem::path& png, std::string* error) {
  auto picture = load_png(png, error);
  if (!picture) return false;
  put(number, std::move(*picture));
  return true;
}

// A background is kept as a one-frame sprite with its origin at 0, 0, so find can hand it out as a
// Sprite.
void BackgroundStore::put(int number, Image picture) {
  std::vector<Image> one;
  one.push_back(std::move(picture));
  pictures_[number] = sprite_from_images(std::move(one), 0, 0);
}

const Sprite* BackgroundStore::find(int number) const {
  auto it = pictures_.find(number);
  return it == pictures_.end() ? nullptr : &it->second;
}

// An unknown number gives 0, the same as a picture of no width.
int BackgroundStore::width(int number) const {
  const Sprite* s = find(number);
  return s ? s->width : 0;
}

int BackgroundStore::height(int number) const {
  const Sprite* s = find(number);
  return s ? s->height : 0;
}

}  // namespace eng
