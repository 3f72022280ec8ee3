// The files the build generates: one PNG per sprite (frames side by side)
// and per background at the registered size, one WAV per sound of the
// registered length, and the contact sheet.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <fstream>
#include <vector>

#include "engine/gfx/gfx.h"
#include "engine/resources/resources.h"

namespace {

// The other fields mean something only when ok is true.
struct PngHeader {
  bool ok = false;
  int width = 0, height = 0, depth = 0, colour_type = 0;
};

// Reads just the first 26 bytes: the 8-byte signature, the length and type of the IHDR chunk, then
// width at 16, height at 20, bit depth at 24 and colour type at 25. No pixels are decoded, so a
// file damaged further on still passes.
PngHeader read_png_header(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[26] = {};
  PngHeader out;
  // A missing file and one shorter than 26 bytes both end here with ok false.
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return out;
  const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (int i = 0; i < 8; ++i)
    if (h[i] != sig[i]) return out;
  // PNG stores numbers with the high byte first: the bytes 0, 0, 1, 44 give 256 + 44 = 300.
  auto be32 = [&](int at) { return int(h[at]) << 24 | int(h[at + 1]) << 16 | int(h[at + 2]) << 8 | h[at + 3]; };
  out = {true, be32(16), be32(20), h[24], h[25]};
  return out;
}

struct WavInfo {
  bool ok = false;
  int channels = 0, rate = 0, bits = 0;
  uint32_t data_bytes = 0;
};

// Expects the plain 44-byte header with the samples right behind it. The fields are read at fixed
// offsets, so a WAV with another chunk before its data would be misread.
WavInfo read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  WavInfo w;
  // The size test comes first: it keeps the comparisons here and the reads up to byte 43 below
  // inside the buffer.
  if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt ")
    return w;
  // WAV stores the low byte first, so the loop starts at the last byte: 0x44 0xAC becomes 0xAC,
  // then 0xAC44, which is 44100.
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
  };
  w = {true, int(le(22, 2)), int(le(24, 4)), int(le(34, 2)), le(40, 4)};
  // The announced data size must match the rest of the file exactly. A truncated file or one with
  // bytes after the samples is not ok.
  if (w.data_bytes + 44 != b.size()) w.ok = false;
  return w;
}

// The alpha channel of an RGBA PNG, row by row; empty when unreadable.
std::vector<uint8_t> read_alpha(const std::string& path, int* w, int* h) {
  // libpng's simplified interface wants the struct zeroed and the version set before the first
  // call.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
  // Set after the header is read, which fills in the file's own format, and before the buffer is
  // sized. libpng then converts to four 8-bit channels, so alpha is every fourth byte, starting at
  // byte 3.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) return {};
  *w = int(img.width);
  *h = int(img.height);
  std::vector<uint8_t> alpha(rgba.size() / 4);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = rgba[i * 4 + 3];
  return alpha;
}

// Skips the 44 header bytes without checking them and joins byte pairs, low byte first. A missing
// or short file gives an empty list, so callers must check the size before using front() or
// back().
std::vector<int16_t> read_samples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
  std::vector<int16_t> out;
  for (size_t i = 44; i + 1 < b.size(); i += 2)
    out.push_back(int16_t(uint8_t(b[i]) | uint8_t(b[i + 1]) << 8));
  return out;
}

class Generated : public ::testing::Test {
 protected:
  // Runs before each test. A failed ASSERT here keeps the test body from running on an empty
  // registry.
  void SetUp() override {
    std::string error;
    auto r = eng::ResourceRegistry::load(eng::built_assets_dir(), &error);
    ASSERT_TRUE(r) << error;
    reg = std::move(*r);
  }
  eng::ResourceRegistry reg;
};

TEST_F(Generated, EverySpriteHasItsFramesAtItsSize) {
  for (const auto& s : reg.sprites()) {
    PngHeader h = read_png_header(reg.sprite_png_path(s.number));
    ASSERT_TRUE(h.ok) << s.name;
    // Frames lie side by side: 4 frames of 32 px need a picture 128 px wide.
    EXPECT_EQ(h.width, s.width * s.frames) << s.name;
    EXPECT_EQ(h.height, s.height) << s.name;
    EXPECT_EQ(h.depth, 8) << s.name;
    // Colour type 6 is RGB with an alpha channel.
    EXPECT_EQ(h.colour_type, 6) << s.name << " must carry alpha";
  }
}

TEST_F(Generated, EveryBackgroundHasItsSize) {
  for (const auto& b : reg.backgrounds()) {
    PngHeader h = read_png_header(reg.background_png_path(b.number));
    ASSERT_TRUE(h.ok) << b.name;
    EXPECT_EQ(h.width, b.width) << b.name;
    EXPECT_EQ(h.height, b.height) << b.name;
  }
}

// The program's path: each background of the table into the renderer's
// background store under its own number, drawn from there.
TEST_F(Generated, EveryBackgroundLoadsUnderItsOwnNumberAndDraws) {
  eng::Renderer r;
  for (const auto& b : reg.backgrounds()) {
    std::string error;
    ASSERT_TRUE(r.backgrounds().load(b.number, reg.background_png_path(b.number), &error)) << b.name << ": " << error;
    EXPECT_EQ(r.backgrounds().width(b.number), b.width) << b.name;
    EXPECT_EQ(r.backgrounds().height(b.number), b.height) << b.name;
  }
  const eng::BackgroundInfo* space = reg.background("bg_space");
  ASSERT_TRUE(space);
  r.begin_frame(64, 32);
  // Drawn 8 px left of and 4 px above the frame's corner, so screen pixel (0, 0) shows picture
  // pixel (8, 4). An ignored offset would show up in the comparison below.
  r.draw_room_background(space->number, -8, -4, 1, 1, eng::c_white, 1, true, true);
  const eng::Image& picture = r.backgrounds().find(space->number)->frames[0];
  for (int y = 0; y < 32; y += 7)
    for (int x = 0; x < 64; x += 9) ASSERT_EQ(r.frame().get(x, y), picture.get(x + 8, y + 4)) << x << "," << y;
}

TEST_F(Generated, EverySoundIsMonoPcmOfItsLength) {
  for (const auto& s : reg.sounds()) {
    WavInfo w = read_wav(reg.sound_wav_path(s.number));
    ASSERT_TRUE(w.ok) << s.name;
    EXPECT_EQ(w.channels, 1) << s.name;
    EXPECT_EQ(w.rate, eng::sound_sample_rate) << s.name;
    EXPECT_EQ(w.bits, 16) << s.name;
    // Two bytes per sample and one channel: 88200 bytes at a rate of 44100 last one second.
    double seconds = w.data_bytes / 2.0 / w.rate;
    // A loop is rounded to whole bars; effects are exactly as long as listed.
    EXPECT_NEAR(seconds, s.seconds, s.loop ? s.seconds * 0.2 : 0.01) << s.name;
  }
}

// A recipe that draws nothing would pass every size check; only these
// frames are meant to be empty.
bool meant_empty(const eng::SpriteInfo& s, int frame, const eng::ResourceRegistry& reg) {
  if (s.name == "spr_nomask") return true;
  // The length test comes first, because size() - 5 would wrap around for a shorter name.
  if (s.name.size() > 5 && s.name.compare(s.name.size() - 5, 5, "_vent") == 0 && frame == 5) return true;
  const auto* pixel = reg.font("font_pixel");
  // Frame n of the pixel font shows character n of its map, so the space, at index 62 after 26 +
  // 26 + 10 letters and digits, is an empty frame.
  return pixel && s.name == pixel->source && pixel->map[frame] == U' ';
}

TEST_F(Generated, EveryFrameShowsSomethingUnlessItIsMeantToBeEmpty) {
  for (const auto& s : reg.sprites()) {
    int w = 0, h = 0;
    auto alpha = read_alpha(reg.sprite_png_path(s.number), &w, &h);
    ASSERT_FALSE(alpha.empty()) << s.name;
    ASSERT_EQ(w, s.width * s.frames);
    for (int f = 0; f < s.frames; ++f) {
      // Counts pixels with alpha above 16 in this frame's own columns: with a width of 32, frame 2
      // covers 64 to 95. Fainter pixels count as empty, both for frames that must show something
      // and for those that must not.
      int opaque = 0;
      for (int y = 0; y < h; ++y)
        for (int x = f * s.width; x < (f + 1) * s.width; ++x) opaque += alpha[size_t(y) * w + x] > 16;
      if (meant_empty(s, f, reg)) EXPECT_EQ(opaque, 0) << s.name << " frame " << f;
      else EXPECT_GT(opaque, 0) << s.name << " frame " << f;
    }
  }
}

TEST_F(Generated, SoundsAreAudibleWithoutClippingAndTheLoopHasNoSeam) {
  for (const auto& s : reg.sounds()) {
    auto v = read_samples(reg.sound_wav_path(s.number));
    ASSERT_GT(v.size(), 100u) << s.name;
    int peak = 0;
    // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
    for (int16_t x : v) peak = std::max(peak, std::abs(int(x)));
    EXPECT_GT(peak, 8000) << s.name;
    EXPECT_LT(peak, 32000) << s.name;
    // The jump from the last sample back to the first must look like any
    // other step of the wave, or the loop clicks once per round.
    if (s.loop) EXPECT_LT(std::abs(int(v.front()) - int(v.back())), 3000) << s.name;
    else EXPECT_LT(std::abs(int(v.back())), 500) << s.name << " ends in a click";
  }
}

TEST_F(Generated, TheContactSheetIsWritten) {
  EXPECT_TRUE(read_png_header(eng::built_assets_dir() + "/contact_sheet.png").ok);
}

}  // namespace
