// artgen: draws every sprite and background of the registry and synthesises
// every sound, into the build's asset directory, plus a contact sheet of all
// sprites for people to look at.
//
//   artgen <assets dir with the tables> <output dir>
//
// Sections: sprites; backgrounds; sounds; the contact sheet; main.
#include <cstdio>
#include <filesystem>

#include "tools/artgen/art.h"
#include "tools/artgen/sound.h"

namespace {

using namespace artgen;

// Sprites --------------------------------------------------------------------

bool draw_frame(Canvas& c, const FrameJob& job) {
  return draw_figure(c, job) || draw_hat(c, job) || draw_interface(c, job) ||
         draw_world(c, job) || draw_lettering(c, job);
}

// A sprite's frames side by side, or nothing when its recipe is unknown.
std::optional<Canvas> draw_sprite(const eng::ResourceRegistry& reg, const eng::SpriteInfo& s) {
  std::string_view recipe = s.recipe;
  size_t colon = recipe.find(':');
  std::string_view key = recipe.substr(0, colon);
  std::string_view arg = colon == std::string_view::npos ? "" : recipe.substr(colon + 1);
  Canvas strip(s.width * s.frames, s.height);
  for (int f = 0; f < s.frames; ++f) {
    Canvas frame(s.width, s.height);
    Xform at;
    at.origin = {float(s.xorigin), float(s.yorigin)};
    if (!draw_frame(frame, {reg, s, key, arg, f, at})) return std::nullopt;
    strip.draw(frame, f * s.width, 0);
  }
  return strip;
}

// The contact sheet ------------------------------------------------------------

// Every sprite with all its frames, in number order, on a checked backdrop
// so that white and black art both show; rows wrap at a fixed width.
Canvas contact_sheet(const std::vector<std::pair<const eng::SpriteInfo*, Canvas>>& all) {
  const int width = 1400, pad = 6;
  int x = pad, y = pad, row_h = 0;
  struct Place { int x, y; };
  std::vector<Place> places;
  for (const auto& [info, strip] : all) {
    int w = std::min(strip.width(), width - 2 * pad), h = strip.height();
    if (x + w + pad > width) x = pad, y += row_h + pad, row_h = 0;
    places.push_back({x, y});
    x += w + pad;
    row_h = std::max(row_h, h);
  }
  Canvas sheet(width, y + row_h + pad);
  for (int py = 0; py < sheet.height(); ++py)
    for (int px = 0; px < sheet.width(); ++px)
      sheet.put(px, py, ((px / 8 + py / 8) % 2) ? hex(0x5d6475) : hex(0x6a7284));
  for (size_t i = 0; i < all.size(); ++i) {
    const Canvas& strip = all[i].second;
    for (int f = 0; f < all[i].first->frames; ++f)
      for (int yy = 0; yy < strip.height(); ++yy)
        sheet.put(places[i].x + f * all[i].first->width, places[i].y + yy, hex(0x464c5a));
    sheet.draw(strip, places[i].x, places[i].y);
  }
  // Shown at twice the size: the walk figures are 40 pixels tall.
  Canvas zoomed(sheet.width() * 2, sheet.height() * 2);
  for (int y = 0; y < zoomed.height(); ++y)
    for (int x = 0; x < zoomed.width(); ++x) zoomed.put(x, y, sheet.at(x / 2, y / 2));
  return zoomed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: artgen <tables dir> <output dir>\n");
    return 2;
  }
  std::string error;
  auto reg = eng::ResourceRegistry::load(argv[1], &error);
  if (!reg) {
    std::fprintf(stderr, "artgen: %s\n", error.c_str());
    return 1;
  }
  namespace fs = std::filesystem;
  const fs::path out = argv[2];
  for (const char* sub : {"sprites", "backgrounds", "sounds"}) fs::create_directories(out / sub);

  std::vector<std::pair<const eng::SpriteInfo*, Canvas>> drawn;
  for (const auto& s : reg->sprites()) {
    auto strip = draw_sprite(*reg, s);
    if (!strip) {
      std::fprintf(stderr, "artgen: %s has the unknown recipe %s\n", s.name.c_str(), s.recipe.c_str());
      return 1;
    }
    if (!write_png((out / "sprites" / (s.name + ".png")).string(), *strip, &error)) {
      std::fprintf(stderr, "artgen: %s\n", error.c_str());
      return 1;
    }
    drawn.emplace_back(&s, std::move(*strip));
  }
  for (const auto& b : reg->backgrounds()) {
    Canvas c(b.width, b.height);
    if (!draw_background(c, b.recipe)) {
      std::fprintf(stderr, "artgen: %s has the unknown recipe %s\n", b.name.c_str(), b.recipe.c_str());
      return 1;
    }
    if (!write_png((out / "backgrounds" / (b.name + ".png")).string(), c, &error)) {
      std::fprintf(stderr, "artgen: %s\n", error.c_str());
      return 1;
    }
  }
  for (const auto& s : reg->sounds()) {
    auto samples = synthesise(s);
    if (samples.empty()) {
      std::fprintf(stderr, "artgen: %s has the unknown recipe %s\n", s.name.c_str(), s.recipe.c_str());
      return 1;
    }
    if (!write_wav((out / "sounds" / (s.name + ".wav")).string(), samples, &error)) {
      std::fprintf(stderr, "artgen: %s\n", error.c_str());
      return 1;
    }
  }
  if (!write_png((out / "contact_sheet.png").string(), contact_sheet(drawn), &error)) {
    std::fprintf(stderr, "artgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
