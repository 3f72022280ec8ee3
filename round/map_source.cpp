// The map sources: reading the text format, the wall raster, the pieces
// that cover the outlines and the room file written from them.
//
//   reading     the line parser, one handler per statement
//   geometry    inside_outline, signed_area2, WallRaster
//   pieces      straight runs, 45 degree steps, turned pieces, partitions
//   writing     the room JSON and the outline table; compile_map
#include "round/map_source.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace world {

namespace {

// Reading ---------------------------------------------------------------------

[[noreturn]] void fail(const std::string& file, int line, const std::string& why) {
  throw MapSourceError(file + ":" + std::to_string(line) + ": " + why);
}

std::vector<std::string> tokens_of(const std::string& line) {
  std::vector<std::string> out;
  // Everything from the first '#' on is dropped, also inside a label or a value. Without one, find
  // gives npos and substr keeps the whole line. "wall 0 0 40 10 # note" leaves five tokens.
  std::istringstream in(line.substr(0, line.find('#')));
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

struct Reader {
  const std::string& file;
  int line = 0;
  const std::vector<std::string>* t = nullptr;

  [[noreturn]] void bad(const std::string& why) const { fail(file, line, why); }
  void need(size_t n, const char* form) const {
    if (t->size() < n) bad(std::string("expected ") + form);
  }
  double num(size_t i) const {
    if (i >= t->size()) bad("a number is missing");
    const std::string& s = (*t)[i];
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The whole token must be a number: "12px" stops at the p and fails. strtod also takes "nan"
    // and "inf", hence the finite test, and the limit of 1e6 keeps later casts to int in range.
    if (end == s.c_str() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e6) bad("\"" + s + "\" is not a number");
    return v;
  }
  int whole(size_t i, int lo, int hi) const {
    double v = num(i);
    if (v != std::floor(v) || v < lo || v > hi)
      bad("\"" + (*t)[i] + "\" must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(v);
  }
};

void read_view(Reader& r, MapSource& m) {
  r.need(6, "view INDEX X Y WIDTH HEIGHT [visible] [follow KIND] [border H V]");
  RoomView v;
  v.index = r.whole(1, 0, 7);
  v.x = r.num(2);
  v.y = r.num(3);
  v.w = r.whole(4, 1, 8192);
  v.h = r.whole(5, 1, 8192);
  const auto& t = *r.t;
  for (size_t i = 6; i < t.size(); ++i) {
    if (t[i] == "visible") v.visible = true;
    else if (t[i] == "follow" && i + 1 < t.size()) v.follow = t[++i];
    else if (t[i] == "border" && i + 2 < t.size()) {
      v.hborder = r.whole(i + 1, 0, 8192);
      v.vborder = r.whole(i + 2, 0, 8192);
      i += 2;
    } else r.bad("unknown view option \"" + t[i] + "\"");
  }
  for (const RoomView& o : m.views)
    if (o.index == v.index) r.bad("view " + std::to_string(v.index) + " given twice");
  m.views.push_back(v);
}

void read_background(Reader& r, MapSource& m) {
  r.need(4, "background NAME X Y [tiled] [floor|hull]");
  RoomBackground b;
  b.name = (*r.t)[1];
  b.x = r.num(2);
  b.y = r.num(3);
  // Kept because the name is only resolved in write_room_json, whose error then points back to
  // this line.
  b.line = r.line;
  for (size_t i = 4; i < r.t->size(); ++i) {
    const std::string& w = (*r.t)[i];
    if (w == "tiled") b.tiled = true;
    else if (w == "floor" || w == "hull") b.role = w;
    else r.bad("unknown background option \"" + w + "\"");
  }
  m.backgrounds.push_back(b);
}

void read_outline_head(Reader& r, MapSource& m) {
  r.need(4, "outline NAME walls inside|outside");
  Outline o;
  o.name = (*r.t)[1];
  o.line = r.line;
  if ((*r.t)[2] != "walls") r.bad("expected \"walls inside\" or \"walls outside\"");
  if ((*r.t)[3] == "inside") o.walls = WallSide::inside;
  else if ((*r.t)[3] == "outside") o.walls = WallSide::outside;
  else r.bad("walls are \"inside\" or \"outside\", not \"" + (*r.t)[3] + "\"");
  // Names must differ because parse_outlines_tsv tells outlines apart by name alone, and pieces
  // record the outline they cover by name.
  for (const Outline& e : m.outlines)
    if (e.name == o.name) r.bad("outline " + o.name + " given twice");
  m.outlines.push_back(o);
}

void read_floor(Reader& r, MapSource& m) {
  // Only exactly three tokens set the default, so a style that is itself called "default" can
  // still be given an area.
  if (r.t->size() == 3 && (*r.t)[1] == "default") {
    m.floor_default = (*r.t)[2];
    return;
  }
  r.need(6, "floor STYLE X1 Y1 X2 Y2 or floor default STYLE");
  FloorArea f{(*r.t)[1], r.num(2), r.num(3), r.num(4), r.num(5), r.line};
  if (f.x2 <= f.x1 || f.y2 <= f.y1) r.bad("a floor area needs x1 < x2 and y1 < y2");
  m.floors.push_back(f);
}

void read_partition(Reader& r, MapSource& m, bool corner) {
  Partition p;
  p.corner = corner;
  p.line = r.line;
  if (corner) {
    r.need(3, "wallcorner X Y [XSCALE YSCALE]");
    p.x = r.num(1);
    p.y = r.num(2);
    if (r.t->size() >= 5) {
      p.xscale = r.num(3);
      p.yscale = r.num(4);
      if (std::fabs(p.xscale) != 1 || std::fabs(p.yscale) != 1) r.bad("a corner's scales are 1 or -1");
    }
  } else {
    r.need(5, "wall X Y WIDTH HEIGHT");
    p.x = r.num(1);
    p.y = r.num(2);
    p.w = r.num(3);
    p.h = r.num(4);
    if (p.w <= 0 || p.h <= 0) r.bad("a wall needs a positive width and height");
  }
  m.partitions.push_back(p);
}

void read_place(Reader& r, MapSource& m) {
  r.need(5, "place ID KIND X Y [name=value ...]");
  Placement p;
  p.id = r.whole(1, 1, 199999);
  p.kind = (*r.t)[2];
  p.x = r.num(3);
  p.y = r.num(4);
  p.line = r.line;
  for (size_t i = 5; i < r.t->size(); ++i) {
    const std::string& kv = (*r.t)[i];
    size_t eq = kv.find('=');
    // Name and value must both be non-empty. The split is at the first '=', so "a=b=c" gives the
    // name a and the value "b=c".
    if (eq == std::string::npos || eq == 0 || eq + 1 == kv.size()) r.bad("expected name=value, not \"" + kv + "\"");
    p.values.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
  }
  // Covers placements only; compile_map compares these ids with those of the generated pieces.
  for (const Placement& o : m.placements)
    if (o.id == p.id) r.bad("id " + std::to_string(p.id) + " is used twice");
  m.placements.push_back(p);
}

}  // namespace

MapSource parse_map_source(const std::string& text, const std::string& file) {
  MapSource m;
  m.file = file;
  Reader r{file};
  std::istringstream in(text);
  std::string raw;
  // Points into m.outlines. That holds because no other statement is read while an outline is
  // open, so the vector cannot grow and move its elements until "end" clears the pointer.
  Outline* open = nullptr;
  int open_line = 0;
  while (std::getline(in, raw)) {
    ++r.line;
    const std::vector<std::string> t = tokens_of(raw);
    if (t.empty()) continue;
    r.t = &t;
    if (open) {
      if (t[0] == "end") {
        if (open->points.size() < 3) r.bad("outline " + open->name + " needs at least three vertices");
        open = nullptr;
        continue;
      }
      if (t.size() != 2) r.bad("expected a vertex \"X Y\" or \"end\"");
      open->points.push_back({r.num(0), r.num(1)});
      continue;
    }
    const std::string& w = t[0];
    if (w == "room") {
      r.need(4, "room NAME WIDTH HEIGHT");
      m.name = t[1];
      m.width = r.whole(2, 1, 8192);
      m.height = r.whole(3, 1, 8192);
    } else if (w == "speed") {
      r.need(2, "speed FPS");
      m.speed = r.whole(1, 1, 1000);
    } else if (w == "colour") {
      r.need(2, "colour NUMBER");
      m.colour = r.whole(1, 0, 0xFFFFFF);
    } else if (w == "pieces") {
      r.need(2, "pieces FIRST_ID");
      m.piece_ids = r.whole(1, 1, 199999);
    } else if (w == "view") read_view(r, m);
    else if (w == "background") read_background(r, m);
    else if (w == "outline") {
      read_outline_head(r, m);
      open = &m.outlines.back();
      open_line = r.line;
    } else if (w == "floor") read_floor(r, m);
    else if (w == "wall") read_partition(r, m, false);
    else if (w == "wallcorner") read_partition(r, m, true);
    else if (w == "place") read_place(r, m);
    else if (w == "label") {
      r.need(4, "label X Y TEXT");
      std::string text;
      for (size_t i = 3; i < t.size(); ++i) text += (i > 3 ? " " : "") + t[i];
      m.labels.push_back({r.num(1), r.num(2), text});
    }
    else r.bad("unknown statement \"" + w + "\"");
  }
  if (open) fail(file, open_line, "outline " + open->name + " has no \"end\"");
  if (m.name.empty()) fail(file, 1, "no \"room NAME WIDTH HEIGHT\" line");
  return m;
}

MapSource load_map_source(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MapSourceError(path + ": cannot be read");
  std::ostringstream s;
  s << in.rdbuf();
  return parse_map_source(s.str(), path);
}

// Geometry --------------------------------------------------------------------

bool inside_outline(const std::vector<Point>& pts, double x, double y) {
  bool in = false;
  // j trails i by one and starts at the last vertex, which closes the outline. With no points the
  // loop never runs, so the wrapped size() - 1 is not used.
  for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const Point& a = pts[i];
    const Point& b = pts[j];
    // Even-odd rule: each edge crossed to the right of the point flips the answer. Counting an end
    // only when its y is greater makes a shared vertex count once and keeps horizontal edges out,
    // so the division never meets zero. In a square from 0 to 40, the point (20, 20) crosses only
    // the edge at x 40 and is inside.
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// Twice the area by the shoelace sum, with the sign giving the direction. As y grows downwards,
// (0, 0), (40, 0), (40, 40), (0, 40) runs clockwise on the screen and gives +3200; the reverse
// order gives -3200.
double signed_area2(const std::vector<Point>& pts) {
  double s = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % pts.size()];
    s += a.x * b.y - b.x * a.y;
  }
  return s;
}

// Each row is filled span by span from the crossings of the pixel centres'
// line with every outline: a pixel is wall when an outer boundary leaves it
// outside or a block holds it.
WallRaster::WallRaster(const std::vector<Outline>& outlines, int width, int height)
    : w_(width), h_(height), wall_(size_t(width) * height, 0), sat_(size_t(width + 1) * (height + 1), 0) {
  std::vector<uint8_t> inside(static_cast<size_t>(width));
  std::vector<double> xs;
  for (int y = 0; y < h_; ++y) {
    const double cy = y + 0.5;
    std::fill(inside.begin(), inside.end(), 0);
    bool any_outer = false;
    for (const Outline& o : outlines) {
      xs.clear();
      const auto& p = o.points;
      for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].y > cy) != (p[j].y > cy)) xs.push_back((p[j].x - p[i].x) * (cy - p[i].y) / (p[j].y - p[i].y) + p[i].x);
      std::sort(xs.begin(), xs.end());
      // Outer boundaries and blocks get a bit each, so overlapping outlines of one sort simply
      // merge and the two can be weighed afterwards.
      const uint8_t bit = o.walls == WallSide::outside ? 2 : 1;
      if (o.walls == WallSide::outside) any_outer = true;
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        // Centres x + 0.5 with xs[k] <= x + 0.5 < xs[k + 1].
        int x0 = std::max(0, int(std::ceil(xs[k] - 0.5)));
        // Crossings at 40 and 80 give ceil(39.5) = 40 and ceil(79.5) = 80, so pixels 40 to 79 are
        // filled and a neighbour that starts at 80 neither overlaps nor leaves a gap.
        int x1 = std::min(w_, int(std::ceil(xs[k + 1] - 0.5)));
        for (int x = x0; x < x1; ++x) inside[size_t(x)] |= bit;
      }
    }
    for (int x = 0; x < w_; ++x) {
      const uint8_t f = inside[size_t(x)];
      // Without any outer boundary the whole room counts as inside, and only the blocks are wall.
      const bool in_outer = !any_outer || (f & 2);
      wall_[size_t(y) * w_ + x] = (!in_outer || (f & 1)) ? 1 : 0;
    }
  }
  for (int y = 0; y < h_; ++y) {
    int64_t row = 0;
    for (int x = 0; x < w_; ++x) {
      // row counts the free pixels of this line so far. Adding the entry above gives the free
      // pixels in the rectangle from the room's corner to here; row 0 and column 0 of sat_ stay 0,
      // so free_in needs no special case at the border.
      row += wall_[size_t(y) * w_ + x] ? 0 : 1;
      sat_[size_t(y + 1) * (w_ + 1) + x + 1] = sat_[size_t(y) * (w_ + 1) + x + 1] + row;
    }
  }
}

bool WallRaster::wall(int x, int y) const {
  // Beyond the room everything is wall, so an edge on the room's border can have its piece
  // outside. free_in agrees, as clamping drops that part and counts no free pixel there.
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return true;
  return wall_[size_t(y) * w_ + x] != 0;
}

int64_t WallRaster::free_in(int x0, int y0, int x1, int y1) const {
  x0 = std::clamp(x0, 0, w_);
  x1 = std::clamp(x1, 0, w_);
  y0 = std::clamp(y0, 0, h_);
  y1 = std::clamp(y1, 0, h_);
  if (x1 <= x0 || y1 <= y0) return 0;
  auto at = [&](int x, int y) { return sat_[size_t(y) * (w_ + 1) + x]; };
  // The strips to the left and above are taken away, and the corner they share, taken away twice,
  // is added back once. Four reads, whatever the rectangle's size.
  return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
}

// Pieces ------------------------------------------------------------------------

namespace {

constexpr double cell_size = light_piece_size;

struct Edge {
  Point a, b;
  int index;  // row of its first vertex
};

// Consecutive edges that run on in the same direction become one edge, so
// a straight run of wall gets one stretched piece.
std::vector<Edge> merged_edges(const Outline& o) {
  std::vector<Edge> out;
  const auto& p = o.points;
  const size_t n = p.size();
  auto same_way = [](Point a, Point b, Point c) {
    // The cross product is 0 for edges on one line and the dot product is positive when they do
    // not turn back. From (0, 0) over (40, 0) to (120, 0) they are 0 and 3200, so the two become
    // one edge.
    const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    const double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
    return cross == 0 && dot > 0;
  };
  for (size_t i = 0; i < n; ++i) out.push_back({p[i], p[(i + 1) % n], int(i)});
  // i stays after a merge, so a run of several edges folds into its first, whose index is kept.
  // The last edge is not compared with the first: a run through the first vertex stays two edges.
  for (size_t i = 0; i + 1 < out.size();) {
    if (same_way(out[i].a, out[i].b, out[i + 1].b)) {
      out[i].b = out[i + 1].b;
      out.erase(out.begin() + long(i) + 1);
    } else ++i;
  }
  return out;
}

// The unit normal of the edge pointing to its wall side. Outlines run
// counter-clockwise on the screen, so their inside lies to the left of
// the direction of travel as the screen shows it.
Point wall_normal(const Edge& e, WallSide walls) {
  // Needs an edge with length, which compile_map ensures by refusing repeated vertices. Going down
  // the screen from (0, 0) to (0, 40) gives the left normal (1, 0), towards larger x.
  const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y, len = std::hypot(dx, dy);
  Point left{dy / len, -dx / len};
  return walls == WallSide::inside ? left : Point{-left.x, -left.y};
}

// A straight horizontal or vertical run: one Light piece, as thick as the
// wall behind it allows up to a cell.
Piece straight_piece(const Edge& e, Point n, const WallRaster& r, const std::string& where) {
  const int x0 = int(std::min(e.a.x, e.b.x)), x1 = int(std::max(e.a.x, e.b.x));
  const int y0 = int(std::min(e.a.y, e.b.y)), y1 = int(std::max(e.a.y, e.b.y));
  // The thickest piece is tried first. With a cell of 40 and 10 px of wall behind the edge, the
  // tries above 10 cover free pixels, so t stops at 10 and the scale across is 10 / 40 = 0.25.
  for (int t = int(cell_size); t >= 1; --t) {
    int rx0 = x0, ry0 = y0, rx1 = x1, ry1 = y1;
    if (n.x > 0.5) rx1 = x0 + t;
    else if (n.x < -0.5) rx0 = x0 - t;
    else if (n.y > 0.5) ry1 = y0 + t;
    else ry0 = y0 - t;
    if (r.free_in(rx0, ry0, rx1, ry1) != 0) continue;
    Piece p;
    p.kind = "Light";
    p.x = rx0;
    p.y = ry0;
    p.xscale = (rx1 - rx0) / cell_size;
    p.yscale = (ry1 - ry0) / cell_size;
    return p;
  }
  throw MapSourceError(where + ": no wall behind this edge");
}

// Every pixel centre in the half cell (below the "\" diagonal of the
// corner sprite, after its scales) must be wall.
bool half_cell_is_wall(double cx, double cy, double xs, double ys, const WallRaster& r) {
  const int left = int(cx - cell_size / 2), top = int(cy - cell_size / 2);
  for (int py = 0; py < int(cell_size); ++py)
    for (int px = 0; px < int(cell_size); ++px) {
      // A mirrored axis reads the cell backwards, so in a cell of 40 with a scale of -1 pixel 0
      // stands for 39. Then one test, sx < sy, serves all four turns; pixels on the diagonal
      // itself are not tested, as the outline runs through them.
      const int sx = xs > 0 ? px : int(cell_size) - 1 - px;
      const int sy = ys > 0 ? py : int(cell_size) - 1 - py;
      if (sx < sy && !r.wall(left + px, top + py)) return false;
    }
  return true;
}

// A 45 degree edge on the grid: one LightCorner per cell it crosses, turned
// by its scales so that its half cell lies on the wall side.
void diagonal_pieces(const Edge& e, Point n, const WallRaster& r, const std::string& where, std::vector<Piece>& out) {
  const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
  const int steps = int(std::lround(std::fabs(dx) / cell_size));
  if (steps < 1 || std::fabs(std::fabs(dx) - steps * cell_size) > 1e-9)
    throw MapSourceError(where + ": a diagonal edge must cross whole 40 px cells");
  const bool backslash = dx * dy > 0;  // "\" as the screen shows it
  double xs, ys;
  if (backslash) {
    // The unscaled corner fills the lower left half. Both scales at -1 turn it to the upper right.
    const bool lower_left = n.x < 0;  // the half towards (-1, +1)
    xs = lower_left ? 1 : -1;
    ys = lower_left ? 1 : -1;
  } else {
    const bool lower_right = n.x > 0;  // the half towards (+1, +1)
    // One scale at -1 mirrors the corner: in x to the lower right, in y to the upper left.
    xs = lower_right ? -1 : 1;
    ys = lower_right ? 1 : -1;
  }
  for (int k = 0; k < steps; ++k) {
    // The piece sits at the cell's centre: from (0, 0) to (80, 80) there are two steps, with
    // centres (20, 20) and (60, 60).
    const double cx = e.a.x + (k + 0.5) * (dx / steps), cy = e.a.y + (k + 0.5) * (dy / steps);
    if (!half_cell_is_wall(cx, cy, xs, ys, r)) throw MapSourceError(where + ": the half cell behind this diagonal is not all wall");
    Piece p;
    p.kind = "LightCorner";
    p.x = cx;
    p.y = cy;
    p.xscale = xs;
    p.yscale = ys;
    out.push_back(p);
  }
}

// Does the band [s0, s1] along the edge and [0, t] towards the wall hold a
// free pixel centre? The test is closed at every side, so a band that
// passes is wall under every pixel the runtime's half-open rule covers.
bool band_free(Point a, Point d, Point n, double s0, double s1, double t, const WallRaster& r) {
  Point c[4] = {{a.x + d.x * s0, a.y + d.y * s0}, {a.x + d.x * s1, a.y + d.y * s1},
                {a.x + d.x * s1 + n.x * t, a.y + d.y * s1 + n.y * t}, {a.x + d.x * s0 + n.x * t, a.y + d.y * s0 + n.y * t}};
  double lx = 1e18, ly = 1e18, hx = -1e18, hy = -1e18;
  for (const Point& p : c) lx = std::min(lx, p.x), ly = std::min(ly, p.y), hx = std::max(hx, p.x), hy = std::max(hy, p.y);
  for (int y = int(std::floor(ly - 1)); y <= int(std::ceil(hy + 1)); ++y)
    for (int x = int(std::floor(lx - 1)); x <= int(std::ceil(hx + 1)); ++x) {
      const double px = x + 0.5 - a.x, py = y + 0.5 - a.y;
      // Turns the pixel centre into distances along the edge (s) and towards the wall (u), so that
      // a turned band becomes a plain range test. Pixels outside the room pass as wall.
      const double s = px * d.x + py * d.y, u = px * n.x + py * n.y;
      if (s >= s0 - 1e-9 && s <= s1 + 1e-9 && u >= -1e-9 && u <= t + 1e-9 && !r.wall(x, y)) return true;
    }
  return false;
}

// Any other edge: a straight piece turned to its angle, as thick as the
// wall allows; where even a 1 px band would stick out (a sharp spike), the
// piece gives up a little of its ends.
std::optional<Piece> turned_piece(const Edge& e, Point n, const WallRaster& r) {
  const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y, len = std::hypot(dx, dy);
  const Point d{dx / len, dy / len};
  // dy is negated because y grows downwards while the angle turns counter-clockwise: an edge going
  // straight up the screen has 90 degrees.
  const double angle = std::atan2(-dy, dx) * 180 / std::numbers::pi;
  // The left of travel is the sprite's negative y after turning.
  const bool left = n.x * d.y - n.y * d.x >= 0;
  // Every thickness is tried before the ends give way by another pixel, so a thin piece of full
  // length wins over a thicker short one. The limit of a third of the length leaves at least a
  // third to draw.
  for (double trim = 0; trim <= std::min(len / 3, 8.0); trim += 1) {
    for (int t = int(cell_size); t >= 1; --t) {
      if (band_free(e.a, d, n, trim, len - trim, t, r)) continue;
      Piece p;
      p.kind = "Light";
      p.x = e.a.x + d.x * trim;
      p.y = e.a.y + d.y * trim;
      p.xscale = (len - 2 * trim) / cell_size;
      p.yscale = (left ? -t : t) / cell_size;
      p.angle = angle < 0 ? angle + 360 : angle;
      return p;
    }
  }
  // make_pieces takes this as an edge without a piece, whereas the straight and diagonal cases
  // throw.
  return std::nullopt;
}

bool on_grid(Point p) { return std::fmod(p.x, cell_size) == 0 && std::fmod(p.y, cell_size) == 0; }

}  // namespace

std::vector<Piece> make_pieces(const MapSource& src, const WallRaster& raster) {
  std::vector<Piece> out;
  for (const Outline& o : src.outlines) {
    // Zero is refused along with clockwise, since wall_normal relies on the direction to know
    // which side is inside.
    if (signed_area2(o.points) >= 0)
      fail(src.file, o.line, "outline " + o.name + " must run counter-clockwise as the screen shows it");
    for (const Edge& e : merged_edges(o)) {
      const std::string where = src.file + ":" + std::to_string(o.line) + ": " + o.name + " edge " +
                                std::to_string(e.index);
      const Point n = wall_normal(e, o.walls);
      const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
      // A diagonal may add several pieces and turned_piece none, so the new ones are marked by
      // range from here.
      const size_t before = out.size();
      // Only edges with both ends on the grid get the plain pieces; a level edge at y 35 goes to
      // turned_piece like a slanted one.
      if ((dx == 0 || dy == 0) && on_grid(e.a) && on_grid(e.b)) out.push_back(straight_piece(e, n, raster, where));
      else if (std::fabs(dx) == std::fabs(dy) && on_grid(e.a) && on_grid(e.b)) diagonal_pieces(e, n, raster, where, out);
      else if (auto p = turned_piece(e, n, raster)) out.push_back(*p);
      for (size_t i = before; i < out.size(); ++i) {
        out[i].outline = o.name;
        out[i].edge = e.index;
      }
    }
  }
  for (const Partition& w : src.partitions) {
    Piece p;
    p.kind = w.corner ? "WallCorner" : "Wall";
    p.x = w.x;
    p.y = w.y;
    p.xscale = w.corner ? w.xscale : w.w / partition_size;
    p.yscale = w.corner ? w.yscale : w.h / partition_size;
    out.push_back(p);
  }
  // Numbers run in the order of out, outlines first and partitions after, so adding an outline or
  // changing its edges can shift the ids of the pieces after it.
  int id = src.piece_ids;
  for (Piece& p : out) {
    if (id > 199999) fail(src.file, 1, "the generated pieces run past id 199999");
    p.id = id++;
  }
  return out;
}

// Writing -----------------------------------------------------------------------

namespace {

using json = nlohmann::ordered_json;

json value_of(const std::string& raw) {
  // Quotes force text: 12 becomes a number, "12" in quotes stays a string. A lone quote is too
  // short to be a pair and is kept as it is.
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') return raw.substr(1, raw.size() - 2);
  char* end = nullptr;
  double v = std::strtod(raw.c_str(), &end);
  // The whole text must be read as a finite number; "12a" and "nan" stay text.
  if (end != raw.c_str() && *end == '\0' && std::isfinite(v)) return v;
  return raw;
}

json piece_json(const Piece& p) {
  json j = {{"id", p.id}, {"kind", p.kind}, {"x", p.x}, {"y", p.y}};
  json v = json::object();
  if (p.xscale != 1) v["image_xscale"] = p.xscale;
  if (p.yscale != 1) v["image_yscale"] = p.yscale;
  if (p.angle != 0) v["image_angle"] = p.angle;
  if (!v.empty()) j["values"] = v;
  return j;
}

}  // namespace

std::string write_room_json(const MapSource& src, const std::vector<Piece>& pieces, const BackgroundNumbers& backgrounds) {
  json room = {{"name", src.name}, {"width", src.width}, {"height", src.height}, {"speed", src.speed},
               {"colour", src.colour}, {"views_enabled", !src.views.empty()}};
  json views = json::array();
  for (const RoomView& v : src.views) {
    json j = {{"index", v.index}, {"visible", v.visible}, {"x", v.x}, {"y", v.y}, {"width", v.w}, {"height", v.h},
              {"port", {0, 0, v.w, v.h}}, {"border", {v.hborder, v.vborder}}};
    if (!v.follow.empty()) j["follow"] = v.follow;
    views.push_back(j);
  }
  room["views"] = views;
  json bgs = json::array();
  for (const RoomBackground& b : src.backgrounds) {
    const int number = backgrounds ? backgrounds(b.name) : -1;
    if (number < 0) fail(src.file, b.line, "unknown background " + b.name);
    bgs.push_back({{"image", number}, {"visible", true}, {"tile_h", b.tiled}, {"tile_v", b.tiled}, {"x", b.x}, {"y", b.y}});
  }
  room["backgrounds"] = bgs;
  json inst = json::array();
  // Pieces first: every wall stands before the objects' create events run.
  for (const Piece& p : pieces) inst.push_back(piece_json(p));
  for (const Placement& p : src.placements) {
    json j = {{"id", p.id}, {"kind", p.kind}, {"x", p.x}, {"y", p.y}};
    if (!p.values.empty()) {
      json v = json::object();
      for (const auto& [k, raw] : p.values) v[k] = value_of(raw);
      j["values"] = v;
    }
    inst.push_back(j);
  }
  room["instances"] = inst;
  // Replaces broken UTF-8 rather than throwing: the names come from a file.
  return room.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

CompiledRoom compile_map(const MapSource& src, const BackgroundNumbers& backgrounds) {
  CompiledRoom c;
  c.source = src;
  for (const Outline& o : src.outlines)
    for (const Point& p : o.points)
      if (p.x < 0 || p.y < 0 || p.x > src.width || p.y > src.height)
        fail(src.file, o.line, o.name + " has vertex (" + std::to_string(int(p.x)) + ", " + std::to_string(int(p.y)) +
                                   ") outside the room");
  // Compares each pair of vertices, not only neighbours. Equal neighbours would make an edge of
  // length 0, and wall_normal divides by the length.
  for (const Outline& o : src.outlines)
    for (size_t i = 0; i < o.points.size(); ++i)
      for (size_t j = i + 1; j < o.points.size(); ++j)
        if (o.points[i] == o.points[j])
          fail(src.file, o.line, o.name + " passes vertex (" + std::to_string(int(o.points[i].x)) + ", " +
                                     std::to_string(int(o.points[i].y)) + ") twice");
  std::set<int> ids;
  for (const Placement& p : src.placements) ids.insert(p.id);
  WallRaster raster(src.outlines, src.width, src.height);
  c.pieces = make_pieces(src, raster);
  // Placement ids and piece ids share one range in the instances list, so a clash is refused
  // before the JSON is written.
  for (const Piece& p : c.pieces)
    if (ids.count(p.id)) fail(src.file, 1, "piece id " + std::to_string(p.id) + " is also a placement's id");

  c.room_json = write_room_json(src, c.pieces, backgrounds);

  // This is the table parse_outlines_tsv reads back: the heading starts with '#' and is skipped
  // there, and rows count from 0 in each outline.
  std::ostringstream tsv;
  tsv << "# outline\trow\tx\ty\twalls\n";
  for (const Outline& o : src.outlines)
    for (size_t i = 0; i < o.points.size(); ++i)
      tsv << o.name << '\t' << i << '\t' << o.points[i].x << '\t' << o.points[i].y << '\t'
          << (o.walls == WallSide::outside ? "outside" : "inside") << '\n';
  c.outlines_tsv = tsv.str();
  return c;
}

std::vector<Outline> parse_outlines_tsv(const std::string& text, const std::string& file) {
  std::vector<Outline> out;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (raw.empty() || raw[0] == '#') continue;
    std::istringstream f(raw);
    std::string name, walls;
    long row = -1;
    double x = 0, y = 0;
    if (!(f >> name >> row >> x >> y >> walls) || !std::isfinite(x) || !std::isfinite(y) ||
        (walls != "inside" && walls != "outside"))
      fail(file, line, "expected outline, row, x, y, walls (inside or outside)");
    const WallSide side = walls == "outside" ? WallSide::outside : WallSide::inside;
    // A new name opens an outline; if that name was seen before, its rows are not together and the
    // table is refused.
    if (out.empty() || out.back().name != name) {
      for (const Outline& o : out)
        if (o.name == name) fail(file, line, "outline " + name + " is split");
      out.push_back({name, side, {}, line});
    }
    if (side != out.back().walls) fail(file, line, "outline " + name + " changes its wall side");
    // The row must equal the number of points read so far, so a missing, repeated or swapped row
    // is caught at once.
    if (row != long(out.back().points.size())) fail(file, line, "rows of " + name + " out of order");
    out.back().points.push_back({x, y});
  }
  return out;
}

}  // namespace world
