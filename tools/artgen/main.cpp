// artgen: draws every sprite and background of the registry and synthesises
// every sound, into the build's asset directory, plus a contact sheet of all
// sprites for people to look at.
//
//   artgen <assets dir with the tables> <output dir>
//
// The rooms come from <assets dir>/maps (see assets/rooms/README.md).
//
// Sections: the recipe lookup; failures; sprites; the contact sheet; main
// (sprites, backgrounds, sounds, the sheet).
#include <cstdio>
#include <filesystem>

#include "tools/artgen/art.h"
#include "tools/artgen/maps.h"
#include "tools/artgen/sound.h"

namespace artgen {

bool draw_recipe(std::span<const Recipe> recipes, Canvas& c, const FrameJob& job) {
  for (const auto& [key, draw] : recipes)
    if (key == job.key) {
      draw(c, job);
      return true;
    }
  return false;
}

}  // namespace artgen

namespace {

using namespace artgen;

// Exit code 1 with the reason: the build stops at the first piece it cannot
// make rather than leaving the game a gap.
int failed(const std::string& why) {
  std::fprintf(stderr, "artgen: %s\n", why.c_str());
  return 1;
}

int unknown_recipe(const std::string& name, const std::string& recipe) {
  return failed(name + " has the unknown recipe " + recipe);
}

// Sprites --------------------------------------------------------------------

bool draw_frame(Canvas& c, const FrameJob& job) {
  return draw_figure(c, job) || draw_hat(c, job) || draw_interface(c, job) ||
         draw_world(c, job) || draw_lettering(c, job) ||
         draw_map_sprite(c, job);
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

// Every sprite with all its frames and its name, in number order, on a
// checked backdrop so that white and black art both show; rows wrap at a
// fixed width, and the sheet is shown at twice the size.
Canvas contact_sheet(const std::vector<std::pair<const eng::SpriteInfo*, Canvas>>& all) {
  const int width = 1400, pad = 6, label_h = 13;
  Canvas probe(1, 1);
  int x = pad, y = pad, row_h = 0;
  struct Place {
    int x, y;
    std::string label;
  };
  std::vector<Place> places;
  for (const auto& [info, strip] : all) {
    std::string label = std::to_string(info->number) + " " + info->name;
    int w = std::max(strip.width(), draw_label(probe, label, {0, 10}, {}, true));
    w = std::min(w, width - 2 * pad);
    int h = strip.height() + label_h;
    if (x + w + pad > width) x = pad, y += row_h + pad, row_h = 0;
    places.push_back({x, y, std::move(label)});
    x += w + pad;
    row_h = std::max(row_h, h);
  }
  Canvas sheet(width, y + row_h + pad);
  for (int py = 0; py < sheet.height(); ++py)
    for (int px = 0; px < sheet.width(); ++px)
      sheet.put(px, py, ((px / 8 + py / 8) % 2) ? hex(0x5d6475) : hex(0x6a7284));
  for (size_t i = 0; i < all.size(); ++i) {
    const auto& [info, strip] = all[i];
    // Every other frame a little darker, so frame edges show.
    for (int f = 1; f < info->frames; f += 2)
      for (int yy = 0; yy < strip.height(); ++yy)
        for (int xx = 0; xx < info->width; ++xx)
          sheet.blend(std::min(width - 1, places[i].x + f * info->width + xx), places[i].y + yy,
                      hex(0x000000), 0.12f);
    sheet.draw(strip, places[i].x, places[i].y);
    Vec at{float(places[i].x), float(places[i].y + strip.height() + 10)};
    draw_label(sheet, places[i].label, at, hex(0xffffff));
  }
  Canvas zoomed(sheet.width() * 2, sheet.height() * 2);
  for (int yy = 0; yy < zoomed.height(); ++yy)
    for (int xx = 0; xx < zoomed.width(); ++xx) zoomed.put(xx, yy, sheet.at(xx / 2, yy / 2));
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
  if (!reg) return failed(error);
  namespace fs = std::filesystem;
  const fs::path out = argv[2];
  for (const char* sub : {"sprites", "backgrounds", "sounds"}) fs::create_directories(out / sub);

  std::vector<std::pair<const eng::SpriteInfo*, Canvas>> drawn;
  for (const auto& s : reg->sprites()) {
    auto strip = draw_sprite(*reg, s);
    if (!strip) return unknown_recipe(s.name, s.recipe);
    if (!write_png((out / "sprites" / (s.name + ".png")).string(), *strip, &error)) return failed(error);
    drawn.emplace_back(&s, std::move(*strip));
  }
  std::vector<world::CompiledRoom> rooms;
  if (!build_rooms(fs::path(argv[1]) / "maps", *reg, out, &rooms, &error)) return failed(error);
  for (const auto& b : reg->backgrounds()) {
    Canvas c(b.width, b.height);
    const bool drawn = b.recipe == "map" ? draw_map_background(c, b, rooms) : draw_background(c, b.recipe);
    if (!drawn) return unknown_recipe(b.name, b.recipe);
    if (!write_png((out / "backgrounds" / (b.name + ".png")).string(), c, &error)) return failed(error);
  }
  for (const auto& s : reg->sounds()) {
    auto samples = synthesise(s);
    if (samples.empty()) return unknown_recipe(s.name, s.recipe);
    if (!write_wav((out / "sounds" / (s.name + ".wav")).string(), samples, &error)) return failed(error);
  }
  if (!write_png((out / "contact_sheet.png").string(), contact_sheet(drawn), &error)) return failed(error);
  for (const auto& r : rooms)
    if (r.source.name == "rm_map1" && !write_png((out / "map_overview.png").string(), map_overview(r), &error))
      return failed(error);
  return 0;
}
