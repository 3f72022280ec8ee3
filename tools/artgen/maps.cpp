// The rooms from their sources: the room files and outline tables, the
// floor and hull pictures drawn from the same outlines, and the overview
// of the map for people.
//
// Sections: building the rooms; floor styles; the floor and hull
// pictures; the overview; the map's own sprites (wall pieces, props).
#include "tools/artgen/maps.h"

#include <cmath>
#include <fstream>
#include <map>

#include "tools/artgen/art.h"

namespace artgen {

namespace fs = std::filesystem;

// Building the rooms -----------------------------------------------------------

bool build_rooms(const fs::path& maps_dir, const eng::ResourceRegistry& reg, const fs::path& out,
                 std::vector<world::CompiledRoom>* rooms, std::string* error) {
  std::error_code ec;
  // The error_code overload makes a missing directory read as false instead of throwing. The call
  // then succeeds with `rooms` left as it was, so a background with the recipe "map" will find no
  // room to draw it from.
  if (!fs::is_directory(maps_dir, ec)) return true;  // a table set without rooms
  std::vector<fs::path> sources;
  for (const auto& e : fs::directory_iterator(maps_dir))
    if (e.path().extension() == ".map") sources.push_back(e.path());
  // Directory iteration has no defined order. Sorting fixes the order of `rooms`, which matters
  // because draw_map_background uses the first room that names a picture.
  std::sort(sources.begin(), sources.end());
  fs::create_directories(out / "rooms");
  // Lets the map compiler turn a background's name into its registry number; a name the registry
  // lacks becomes -1.
  auto numbers = [&](const std::string& name) {
    const eng::BackgroundInfo* b = reg.background(name);
    return b ? b->number : -1;
  };
  for (const fs::path& p : sources) {
    try {
      // Loading and compiling report mistakes by throwing MapSourceError, which the catch below
      // turns into `error` and false. Rooms compiled before the bad one keep their files in `out`
      // and their entries in `rooms`.
      world::CompiledRoom c = world::compile_map(world::load_map_source(p.string()), numbers);
      std::ofstream(out / "rooms" / (c.source.name + ".json")) << c.room_json;
      if (!c.source.outlines.empty()) std::ofstream(out / "rooms" / (c.source.name + ".outlines.tsv")) << c.outlines_tsv;
      // The move comes last because the file names and texts above are still read from `c`.
      rooms->push_back(std::move(c));
    } catch (const world::MapSourceError& e) {
      *error = e.what();
      return false;
    }
  }
  return true;
}

namespace {

// Floor styles ----------------------------------------------------------------------

float noise(int x, int y, int seed) {
  // A hash of the position and seed, so the same pixel gets the same value on every build. The
  // arithmetic is unsigned, so overflow wraps and negative coordinates are fine. The low 24 bits
  // are scaled to 0..1, both ends included.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xffffff) / float(0xffffff);
}

// The % operator keeps the sign of `v`, which would mirror patterns left of or above zero. Adding
// `m` keeps the result in 0..m-1: mod(-3, 40) is 37.
int mod(int v, int m) { return ((v % m) + m) % m; }

// Adds `by` to each channel, clamped to 0..1, and makes the result opaque whatever alpha came in.
Rgba shade(Rgba c, float by) { return {std::clamp(c.r + by, 0.f, 1.f), std::clamp(c.g + by, 0.f, 1.f), std::clamp(c.b + by, 0.f, 1.f), 1}; }

// Plates of `size` px with dark seams, a lit bevel and corner rivets.
Rgba plates(int x, int y, int size, Rgba base) {
  const int u = mod(x, size), v = mod(y, size);
  // The seam is tested before the bevel, so it stays unbroken where the two cross.
  if (u == 0 || v == 0) return shade(base, -0.14f);
  if (u == 1 || v == 1) return shade(base, 0.07f);
  const int r = 6;
  auto rivet = [&](int a, int b) { return (u - a) * (u - b) <= 0 && std::abs(u - a) <= 1 && std::abs(v - b) <= 1; };
  if (rivet(r, r) || rivet(size - r, r) || rivet(r, size - r) || rivet(size - r, size - r)) return shade(base, -0.1f);
  // Dividing by the size gives one noise value for a whole plate, so each plate gets a single tint
  // between -0.02 and +0.02 rather than grain.
  return shade(base, 0.04f * noise(x / size, y / size, 5) - 0.02f);
}

// The coordinates are room pixels, not picture pixels. Patterns therefore run on unbroken between
// floor areas of the same style, and the overview samples the same colours as the floor picture.
Rgba floor_colour(const std::string& style, int x, int y) {
  const float n = noise(x, y, 11) * 0.025f;
  if (style == "hazard") {
    Rgba p = plates(x, y, 40, hex(0x5b4038));
    // Adding x and y makes 45-degree stripes, 40 px yellow then 40 px dark, shown only in a band
    // 12 px high at the top of every 160 px.
    const int d = mod(x + y, 80);
    if (mod(y, 160) < 12) return d < 40 ? hex(0xd8a92e) : hex(0x2a2422);
    return p;
  }
  if (style == "grating") {
    const bool hole = mod(x, 8) < 5 && mod(y, 8) < 5;
    return shade(hole ? hex(0x262b35) : hex(0x59637a), n);
  }
  if (style == "tiles") {
    if (mod(x, 40) < 2 || mod(y, 40) < 2) return hex(0x8e9bab);
    return shade(hex(0xd6dee8), n - 0.01f);
  }
  if (style == "carpet") {
    // Distances from the centre of a 32 px cell. Their sum is constant along a diamond, so the
    // sums 10 and 11 draw an outline that meets the axes 10 and 11 px from the centre.
    const int u = std::abs(mod(x, 32) - 16), v = std::abs(mod(y, 32) - 16);
    if (u + v == 10 || u + v == 11) return hex(0x4a63a3);
    return shade(hex(0x2c3b66), n);
  }
  if (style == "wood") {
    // Each 20 px row of boards shifts its end joints by a further 53 px, modulo the 120 px board
    // length: rows 0 to 3 get 0, 53, 106 and 39, so joints in neighbouring rows do not line up.
    const int row = y / 20, off = mod(row * 53, 120);
    if (mod(y, 20) == 0 || mod(x + off, 120) == 0) return hex(0x4e3020);
    return shade(hex(0x8a5a36), 0.05f * std::sin(x * 0.09f + row) + n);
  }
  if (style == "circuit") {
    const int u = mod(x, 40), v = mod(y, 40);
    // A vertical trace runs through every 40 px cell, a horizontal one through alternate cells in
    // a checkerboard. This test precedes the pad's, so traces cross over the 9 px square pad.
    if ((u >= 19 && u <= 21) || (v >= 19 && v <= 21 && mod(x / 40 + y / 40, 2) == 0)) return hex(0x4fa36e);
    if (std::abs(u - 20) <= 4 && std::abs(v - 20) <= 4) return hex(0xc9b45a);
    return shade(hex(0x1d3a2b), n);
  }
  if (style == "concrete") return shade(hex(0x6e6c66), 0.08f * noise(x / 3, y / 3, 2) - 0.04f);
  if (style == "checker") {
    const bool dark = mod(x / 40 + y / 40, 2) == 1;
    return shade(dark ? hex(0x9a8f80) : hex(0xd9d1c2), n);
  }
  if (style == "blue") return plates(x, y, 80, hex(0x27446f));
  if (style == "green") return plates(x, y, 80, hex(0x2e5d55));
  if (style == "dark") return plates(x, y, 40, hex(0x2e3240));
  if (style == "stripes") {
    if (mod(y, 40) < 6) return hex(0x6d5a9c);
    return plates(x, y, 80, hex(0x474c5e));
  }
  if (style == "lobby") return plates(x, y, 80, hex(0x5a4d6e));
  return plates(x, y, 80, hex(0x4b566e));  // "deck" and anything unnamed
}

// The style of the room pixel: the last floor area holding it, else the
// default.
const std::string& style_at(const world::MapSource& m, int x, int y) {
  // Walking backwards lets a later area override an earlier one. The bounds are half open: an area
  // from 0 to 100 holds pixels 0 to 99, so two areas sharing an edge never both claim a pixel. The
  // result refers into `m`, which must outlive it.
  for (auto it = m.floors.rbegin(); it != m.floors.rend(); ++it)
    if (x >= it->x1 && x < it->x2 && y >= it->y1 && y < it->y2) return it->style;
  return m.floor_default;
}

// The floor and hull pictures ----------------------------------------------------------

// Distance in pixels (chamfer 3-4, divided by 3) from each wall pixel of
// the area to the nearest free pixel, capped: the hull's rim follows it.
std::vector<float> distance_to_floor(const world::WallRaster& r, int x0, int y0, int w, int h, float cap) {
  std::vector<float> d(size_t(w) * h);
  // The starting value must still exceed the cap after the division by 3, or walls far from any
  // floor would come out too near. With a cap of 60 it is 190, which gives 63.3 and is then cut to
  // 60.
  const float big = cap * 3 + 10;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d[size_t(y) * w + x] = r.wall(x0 + x, y0 + y) ? big : 0;
  auto at = [&](int x, int y) -> float& { return d[size_t(y) * w + x]; };
  // This pass carries distances right and down, from neighbours already visited. Alone it would
  // miss floor lying to the right or below, which the reverse pass supplies.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A straight step costs 3 and a diagonal one 4, close to 3 times the square root of 2. A
      // wall pixel two across and one down from the floor costs 4 + 3 = 7, or 2.33 px after the
      // division, against a true 2.24.
      float& v = at(x, y);
      if (x > 0) v = std::min(v, at(x - 1, y) + 3);
      if (y > 0) v = std::min(v, at(x, y - 1) + 3);
      if (x > 0 && y > 0) v = std::min(v, at(x - 1, y - 1) + 4);
      if (x + 1 < w && y > 0) v = std::min(v, at(x + 1, y - 1) + 4);
    }
  for (int y = h - 1; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x) {
      float& v = at(x, y);
      if (x + 1 < w) v = std::min(v, at(x + 1, y) + 3);
      if (y + 1 < h) v = std::min(v, at(x, y + 1) + 3);
      if (x + 1 < w && y + 1 < h) v = std::min(v, at(x + 1, y + 1) + 4);
      if (x > 0 && y + 1 < h) v = std::min(v, at(x - 1, y + 1) + 4);
    }
  for (float& v : d) v = std::min(v / 3, cap);
  return d;
}

// From the floor's edge inwards: a dark line, a light rim, a dark groove, then panels that darken
// from distance 8 to 48. At 28 the mix is half and half. The caller's cap of 60 lies beyond 48, so
// capping does not cut the gradient short.
Rgba hull_colour(int x, int y, float dist) {
  if (dist <= 2) return hex(0x14161f);
  if (dist <= 5) return hex(0x9aa8c0);
  if (dist <= 7) return hex(0x3a4357);
  Rgba base = mix(hex(0x6b7891), hex(0x4a556b), std::clamp((dist - 8) / 40, 0.f, 1.f));
  const int u = mod(x, 80), v = mod(y, 40);
  if (u == 0 || v == 0) return shade(base, -0.12f);
  if ((u == 8 || u == 72) && (v == 8 || v == 32)) return shade(base, -0.18f);
  return shade(base, 0.03f * noise(x / 80, y / 40, 9));
}

}  // namespace

// The first room background with this name and a non-empty role decides the picture; later ones
// are not looked at. The canvas must already have the picture's size, since its width and height
// set the area drawn.
bool draw_map_background(Canvas& c, const eng::BackgroundInfo& b, const std::vector<world::CompiledRoom>& rooms) {
  for (const world::CompiledRoom& room : rooms)
    for (const world::RoomBackground& rb : room.source.backgrounds) {
      if (rb.name != b.name || rb.role.empty()) continue;
      const world::MapSource& m = room.source;
      world::WallRaster raster(m.outlines, m.width, m.height);
      // The picture's place in the room. Adding it to each canvas pixel gives the room pixel to
      // test and colour.
      const int ox = int(rb.x), oy = int(rb.y);
      // Binary alpha and black under every clear pixel: the lighting adds
      // the source colour unscaled.
      const Rgba clear{0, 0, 0, 0};
      // The two roles complement each other: the floor picture is clear on walls, and any other
      // role draws the hull, clear on floor.
      if (rb.role == "floor") {
        for (int y = 0; y < c.height(); ++y)
          for (int x = 0; x < c.width(); ++x)
            c.put(x, y, raster.wall(ox + x, oy + y) ? clear : floor_colour(style_at(m, ox + x, oy + y), ox + x, oy + y));
      } else {
        auto d = distance_to_floor(raster, ox, oy, c.width(), c.height(), 60);
        for (int y = 0; y < c.height(); ++y)
          for (int x = 0; x < c.width(); ++x) {
            if (!raster.wall(ox + x, oy + y)) {
              c.put(x, y, clear);
              continue;
            }
            // Where the picture ends the hull has no floor to face.
            float dist = d[size_t(y) * c.width() + x];
            c.put(x, y, hull_colour(ox + x, oy + y, dist));
          }
      }
      return true;
    }
  return false;
}

// The overview ----------------------------------------------------------------------------

namespace {

constexpr float scale = 0.5f;  // overview pixels per room pixel

// Position and radius are in overview pixels. Distance is measured to pixel centres, and pixels
// outside the canvas are skipped, so marks may hang over the edge.
void dot(Canvas& c, float x, float y, Rgba col, float r) {
  for (int py = int(y - r - 1); py <= int(y + r + 1); ++py)
    for (int px = int(x - r - 1); px <= int(x + r + 1); ++px) {
      if (px < 0 || py < 0 || px >= c.width() || py >= c.height()) continue;
      float d = std::hypot(px + 0.5f - x, py + 0.5f - y);
      if (d <= r) c.blend(px, py, col, col.a);
    }
}

// The end points are room coordinates and are scaled here, while the width is already in overview
// pixels.
void line(Canvas& c, world::Point a, world::Point b, Rgba col, float width) {
  const float ax = float(a.x) * scale, ay = float(a.y) * scale, bx = float(b.x) * scale, by = float(b.y) * scale;
  // Two dots per overview pixel leave no gaps. The minimum of one step avoids dividing by zero
  // when both ends coincide.
  const int steps = std::max(1, int(std::hypot(bx - ax, by - ay) * 2));
  for (int i = 0; i <= steps; ++i) dot(c, ax + (bx - ax) * i / steps, ay + (by - ay) * i / steps, col, width / 2);
}

void rect(Canvas& c, double x1, double y1, double x2, double y2, Rgba col, float width) {
  line(c, {x1, y1}, {x2, y1}, col, width);
  line(c, {x2, y1}, {x2, y2}, col, width);
  line(c, {x2, y2}, {x1, y2}, col, width);
  line(c, {x1, y2}, {x1, y1}, col, width);
}

// The corners of a piece as the runtime places it (origin, scales, angle).
std::vector<world::Point> piece_corners(const world::Piece& p) {
  const double size = p.kind.rfind("Light", 0) == 0 ? world::light_piece_size : world::partition_size;
  // Light corners are scaled and turned about their centre, the other pieces about their top left
  // corner.
  const double o = p.kind == "LightCorner" ? size / 2 : 0;
  std::vector<world::Point> local;
  if (p.kind == "LightCorner") local = {{0, 0}, {size, size}, {0, size}};  // the masked half
  else local = {{0, 0}, {size, 0}, {size, size}, {0, size}};
  // With y pointing down, these signs turn a positive angle anticlockwise on screen: at 90 degrees
  // a corner `lx` to the right of the origin moves to `lx` above it.
  const double a = p.angle * 3.14159265358979 / 180, ca = std::cos(a), sa = std::sin(a);
  std::vector<world::Point> out;
  for (const world::Point& l : local) {
    const double lx = (l.x - o) * p.xscale, ly = (l.y - o) * p.yscale;
    out.push_back({p.x + lx * ca + ly * sa, p.y - lx * sa + ly * ca});
  }
  return out;
}

// How one kind of placement is marked on the overview; the radius is in overview pixels. A kind
// without an entry in the table below gets no dot.
struct Style {
  const char* kind;
  uint32_t colour;
  float radius;
};

constexpr Style kMarks[] = {
    {"Doors", 0xff5a5a, 6}, {"Doors2", 0xff5a5a, 6}, {"Vent", 0x9a6bff, 7}, {"Console", 0x4fe3a0, 6},
    {"Console2", 0x4fb8ff, 6}, {"Console3", 0xffc84f, 6}, {"Console4", 0xff7ab8, 6},
    {"SecurityCameras", 0xffffff, 7}, {"Customise", 0xffffff, 7}, {"Player", 0xff3030, 8},
    {"LargeFlame", 0xff8a2a, 4}, {"SmallFlame", 0xff8a2a, 3}, {"Storage", 0xc98a52, 4}, {"Table", 0xd9d1c2, 4},
    {"Plant", 0x5ad17a, 4}, {"Barrel", 0x4fb8ff, 4}, {"Spawn", 0x8fb4ff, 5},
};

// Each vent's and console's partner: the nearest other of its group.
void partner_lines(Canvas& c, const world::MapSource& m, bool consoles, Rgba col) {
  // All four console kinds form one group, so a console's partner may be of another kind. Vents
  // pair only with vents.
  auto in_group = [&](const std::string& k) {
    return consoles ? (k == "Console" || k == "Console2" || k == "Console3" || k == "Console4") : k == "Vent";
  };
  for (const world::Placement& a : m.placements) {
    if (!in_group(a.kind)) continue;
    // Stays null when a placement is alone in its group, and then no line is drawn. On equal
    // distances the first in the source wins. The relation need not be mutual: A's nearest may be
    // B while B's nearest is C.
    const world::Placement* best = nullptr;
    double bd = 1e18;
    for (const world::Placement& b : m.placements) {
      if (&a == &b || !in_group(b.kind)) continue;
      double d = std::hypot(a.x - b.x, a.y - b.y);
      if (d < bd) bd = d, best = &b;
    }
    if (best) line(c, {a.x, a.y}, {best->x, best->y}, col, 2);
  }
}

}  // namespace

Canvas map_overview(const world::CompiledRoom& room) {
  const world::MapSource& m = room.source;
  Canvas c(int(m.width * scale), int(m.height * scale));
  world::WallRaster raster(m.outlines, m.width, m.height);
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      // Each overview pixel samples a single room pixel, without averaging: (10, 7) reads (20,
      // 14).
      const int rx = int(x / scale), ry = int(y / scale);
      c.put(x, y, raster.wall(rx, ry) ? hex(0x1a1d28) : darker(floor_colour(style_at(m, rx, ry), rx, ry), 0.35f));
    }
  // From here on, drawing order decides what stays visible: the placement dots come last, so they
  // cover the ends of the partner lines.
  for (const world::Piece& p : room.pieces) {
    auto pts = piece_corners(p);
    const Rgba col = p.kind.rfind("Wall", 0) == 0 ? hex(0xffd24a) : hex(0x4a6fa0);
    for (size_t i = 0; i < pts.size(); ++i) line(c, pts[i], pts[(i + 1) % pts.size()], col, 1);
  }
  const uint32_t outline_colours[] = {0x4fe3a0, 0x8fb4ff, 0xffc84f, 0xff7ab8};
  int oi = 0;
  for (const world::Outline& o : m.outlines) {
    const Rgba col = hex(outline_colours[oi++ % 4]);
    for (size_t i = 0; i < o.points.size(); ++i) line(c, o.points[i], o.points[(i + 1) % o.points.size()], col, 2);
  }
  // Only views with an index above zero are framed and labelled.
  for (const world::RoomView& v : m.views)
    if (v.index > 0) {
      rect(c, v.x, v.y, v.x + v.w, v.y + v.h, hex(0xffffff, 0.7f), 2);
      draw_label(c, "camera " + std::to_string(v.index), {float(v.x * scale) + 4, float(v.y * scale) + 12}, hex(0xffffff));
    }
  for (const world::Label& l : m.labels) {
    // Drawn on a throwaway canvas just to learn the text's width, so that the real label can be
    // centred on its point.
    Canvas probe(1, 1);
    const float w = float(draw_label(probe, l.text, {0, 10}, {}, true));
    draw_label(c, l.text, {float(l.x * scale) - w / 2, float(l.y * scale)}, hex(0xffffff));
  }
  partner_lines(c, m, false, hex(0x9a6bff));
  partner_lines(c, m, true, hex(0x4fe3a0, 0.8f));
  // What the marks mean, in the empty corner above the map.
  const std::pair<uint32_t, const char*> legend[] = {
      {0xff5a5a, "door"}, {0x9a6bff, "vent (line: its partner)"}, {0x4fe3a0, "console, by kind (line: its partner)"},
      {0xffffff, "security cameras; white frames: camera views"}, {0x8fb4ff, "spawn point and its number"},
      {0xff3030, "the player's start"}, {0xffd24a, "partition"}, {0x4a6fa0, "wall piece"}};
  // The legend repeats its colours as literals. They must be kept in step with kMarks and with the
  // piece colours above, or the key will no longer match the map.
  float ly = 14;
  for (const auto& [colour, text] : legend) {
    dot(c, 14, ly - 4, hex(colour), 4);
    draw_label(c, text, {24, ly}, hex(0xd0d6e2));
    ly += 13;
  }
  // Spawn points are numbered from 0 in the order the source lists them, so reordering them there
  // changes the numbers shown.
  int spawn = 0;
  for (const world::Placement& p : m.placements) {
    for (const Style& s : kMarks)
      if (p.kind == s.kind) dot(c, float(p.x * scale), float(p.y * scale), hex(s.colour), s.radius);
    if (p.kind == "Spawn") {
      draw_label(c, std::to_string(spawn++), {float(p.x * scale) - 3, float(p.y * scale) + 4}, hex(0x000000));
    } else if (p.kind == "Player") {
      draw_label(c, "start", {float(p.x * scale) + 9, float(p.y * scale) + 4}, hex(0xffffff));
    }
  }
  return c;
}

}  // namespace artgen

namespace artgen {

// The map's own sprites -----------------------------------------------------------------

namespace {

// Wall pieces stand under the hull, which shows the walls: they only need
// masks. The block is solid; the half cell holds exactly the pixels whose
// centres lie below its "\" diagonal, so a diagonal's mask never reaches
// the floor side (no smoothing: the mask is the picture's alpha).
void piece(Canvas& c, const FrameJob& j) {
  const Rgba ink = hex(0x4a6fa0);
  // In the half cell, row y fills x from 0 to y - 1: row 0 stays empty and row 3 has three pixels.
  // A pixel with x equal to y has its centre exactly on the diagonal and is left out.
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x)
      if (j.arg == "block" || x < y) c.put(x, y, ink);
}

// A big flame on eight frames, for the engines and the reactor.
void large_flame(Canvas& c, const FrameJob& j) {
  Xform xf;
  xf.origin = {float(j.sprite.xorigin), float(j.sprite.yorigin)};
  // The frames share one full turn, so the last leads back into the first; with eight, frame 2 is
  // a quarter turn and sways by the full 3. The height below uses twice this angle, which also
  // closes over the loop.
  const float t = j.frame * 6.2831853f / std::max(1, j.sprite.frames);
  const float sway = 3 * std::sin(t), tall = 1 + 0.1f * std::sin(2 * t + 0.7f);
  // The circle's lowest point is at y = 0 for every `s`, so tongues of different sizes stand on
  // the same base at the sprite's origin. Upwards is negative y.
  auto tongue = [&](float s) {
    return unite(circle({0, -11 * s}, 11 * s), polygon({{-11 * s, -11 * s}, {sway * 2, -46 * s * tall}, {11 * s, -11 * s}}));
  };
  // Painted from back to front: the base ellipse, a grown tongue whose edge remains as an outline,
  // then ever smaller and paler tongues.
  c.fill(xf, ellipse({0, -2}, 16, 4), hex(0x2a2f3c), 0.8f);
  c.fill(xf, grow(tongue(1), 1.5f), hex(0xb83a12), 0.9f);
  c.fill(xf, tongue(1), hex(0xff7a2a));
  c.fill(xf, tongue(0.65f), hex(0xffd24a));
  c.fill(xf, tongue(0.3f), hex(0xfff7d0));
}

// A round mess table with two stools.
void map_prop(Canvas& c, const FrameJob& j) {
  Xform xf;
  xf.origin = {float(j.sprite.xorigin), float(j.sprite.yorigin)};
  // The stools come before the leg and the top, so the table covers them where they overlap.
  for (float sx : {-24.f, 24.f}) {
    c.fill(xf, grow(ellipse({sx, 8}, 6, 4), 1.2f), palette::ink);
    c.fill(xf, ellipse({sx, 8}, 6, 4), hex(0x8d99ae));
  }
  c.fill(xf, rbox({0, 6}, {3, 9}, 1), hex(0x4a5568));
  c.fill(xf, grow(ellipse({0, -4}, 22, 11), 1.4f), palette::ink);
  // The gradient runs from -15 to 7, exactly the top and bottom of this ellipse (-4 plus or minus
  // 11).
  c.fill(xf, ellipse({0, -4}, 22, 11), linear({0, -15}, {0, 7}, hex(0xe8eef6), hex(0xa9b6c8)));
  c.fill(xf, ellipse({-6, -7}, 8, 3), hex(0xffffff), 0.35f);
}

}  // namespace

// False means the key is none of these. draw_frame asks this function last, so a key that an
// earlier drawer accepts never reaches it, and a false here makes the whole run fail with an
// unknown recipe.
bool draw_map_sprite(Canvas& c, const FrameJob& job) {
  constexpr Recipe recipes[] = {{"piece", piece}, {"large_flame", large_flame}, {"map_prop", map_prop}};
  return draw_recipe(recipes, c, job);
}

}  // namespace artgen
