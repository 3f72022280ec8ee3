// The room validator's checks, in the order of validator.h.
#include "tests/maps/validator.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <queue>
#include <random>
#include <set>

namespace maptest {

using world::Outline;
using world::Point;
namespace k = world::kinds;

// The index is the number the messages give. check_spawns and check_reach loop to a literal 12, so
// a change of size has to be made there too. check_spawns wants a Spawn marker within half a pixel
// of each entry.
const SpawnPoint spawn_points[12] = {{360, 800},  {880, 760},  {1160, 720}, {1120, 955}, {1520, 480},  {1440, 1360},
                                     {1800, 920}, {1760, 1400}, {1800, 720}, {1960, 440}, {2000, 1200}, {2400, 760}};

namespace {

// Rounds to whole pixels for the messages, so a vertex that is off by a fraction can print like
// the expected one.
std::string at(double x, double y) {
  return "(" + std::to_string(int(std::lround(x))) + ", " + std::to_string(int(std::lround(y))) + ")";
}

// The pointer leads into the caller's vector and holds only while that vector is unchanged. Null
// means no outline has the name.
const Outline* find_outline(const std::vector<Outline>& all, const std::string& name) {
  for (const Outline& o : all)
    if (o.name == name) return &o;
  return nullptr;
}

// Inside every outer boundary and outside every block.
bool walkable(const std::vector<Outline>& all, double x, double y) {
  // One comparison serves both sorts of outline: with the walls outside, the point has to be
  // inside; with the walls inside, it must not be. A single outline that disagrees settles it.
  for (const Outline& o : all)
    if (world::inside_outline(o.points, x, y) != (o.walls == world::WallSide::outside)) return false;
  // Without outlines nothing counts as floor; otherwise a room that lost them all would look open
  // everywhere.
  return !all.empty();
}

// The sign tells on which side of the line o-a the point b lies, and 0 means it is on the line.
// For o (0, 0), a (1, 0), b (0, 1) it gives 1.
double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Tests only the box around ab, so it is right only for a p already known to lie on the line
// through a and b. segments_meet calls it just when the matching cross product is 0.
bool on_segment(Point a, Point b, Point p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

// Whether segments ab and cd meet (touching counts).
bool segments_meet(Point a, Point b, Point c, Point d) {
  const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  // A proper crossing: a and b lie strictly on opposite sides of cd, and c and d on opposite sides
  // of ab.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  // Ends that touch and segments that overlap on one line. With ab from (0, 0) to (4, 0) and cd
  // from (2, 0) to (2, 3), d3 is 0 and c lies within ab, so they meet. The exact comparison with 0
  // suits whole-number coordinates, whose products are exact in a double.
  return (d1 == 0 && on_segment(c, d, a)) || (d2 == 0 && on_segment(c, d, b)) || (d3 == 0 && on_segment(a, b, c)) ||
         (d4 == 0 && on_segment(a, b, d));
}

double point_segment_distance(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  // t is how far along ab the foot of the perpendicular falls. A segment of length 0 takes t = 0,
  // which gives the distance to a and avoids dividing by zero. Clamping keeps the foot on the
  // segment: for a (0, 0), b (4, 0), p (7, 4), t is 1.75, becomes 1, and the distance is 5.
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool crosses_any(const std::vector<Outline>& all, Point a, Point b) {
  for (const Outline& o : all)
    for (size_t i = 0; i < o.points.size(); ++i)
      if (segments_meet(a, b, o.points[i], o.points[(i + 1) % o.points.size()])) return true;
  return false;
}

eng::Instance* the_player(MapRun& m) { return m.rt.first(k::Player); }

// Solid for the own player: everything it slides along or bounces off,
// and doors (which have a mask only while they close or stay closed).
const int solids[] = {k::LightParent, k::WallParent, k::Storage, k::Console, k::Console2, k::Console3, k::Console4, k::Doors};

}  // namespace

// Asks whether the player's own mask would touch a solid at x, y, without moving the player. It
// knows nothing of the outlines: a spot beyond the walls is free too if no solid touches the mask
// there. Callers that need real floor pair it with walkable, while the lobby check relies on the
// difference to notice a leak. Without a player no spot is free.
bool player_free(MapRun& m, double x, double y) {
  eng::Instance* p = the_player(m);
  if (!p) return false;
  for (int kind : solids)
    if (m.rt.place_meeting(*p, x, y, kind)) return false;
  return true;
}

// Outlines ---------------------------------------------------------------------

namespace {

// What one outline has to look like: vertex count, exact bounds and the first six vertices, in
// that order of rows. A changed room drawing needs this table changed with it.
struct Expected {
  const char* name;
  size_t count;
  double x0, x1, y0, y1;
  Point telling[6];
  int exception_row;  // -1 none; -2 every vertex is free
  Point exception;
};

// The exceptions are real vertices off the grid: 700 / 40 is 17.5 and 890 / 40 is 22.25. shadow2
// has none. shadow3 has points such as (1369, 1209), so its -2 drops the grid and angle rules
// altogether.
const Expected expected[] = {
    {"shadow0", 28, 1560, 2040, 520, 1120,
     {{1560, 680}, {1560, 700}, {1840, 800}, {1840, 1000}, {1800, 1040}, {1640, 1040}}, 1, {1560, 700}},
    {"shadow1", 75, 240, 2440, 240, 1480,
     {{1320, 400}, {760, 400}, {760, 320}, {560, 320}, {520, 360}, {520, 600}}, 55, {2360, 890}},
    {"shadow2", 50, 680, 1480, 520, 1200,
     {{760, 520}, {760, 600}, {680, 600}, {680, 720}, {800, 720}, {800, 640}}, -1, {}},
    {"shadow3", 24, 1360, 1518, 1125, 1266,
     {{1360, 1140}, {1360, 1185}, {1362, 1180}, {1362, 1200}, {1369, 1209}, {1362, 1212}}, -2, {}},
};

bool simple(const std::vector<Point>& p) {
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      // Neighbouring edges would be reported as meeting at their shared vertex, and the last edge
      // is a neighbour of the first. With four vertices only the pairs 0-2 and 1-3 are compared.
      if (j == i + 1 || (i == 0 && j == n - 1)) continue;  // neighbours share a vertex
      if (segments_meet(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return false;
    }
  return true;
}

// Sees only edges that cross or touch. An outline lying wholly inside the other gives false, so
// check_outlines adds an inside test of its own.
bool outlines_meet(const Outline& a, const Outline& b) {
  for (size_t i = 0; i < a.points.size(); ++i)
    for (size_t j = 0; j < b.points.size(); ++j)
      if (segments_meet(a.points[i], a.points[(i + 1) % a.points.size()], b.points[j], b.points[(j + 1) % b.points.size()]))
        return true;
  return false;
}

}  // namespace

// Collects every problem instead of stopping at the first; only a missing outline skips the rest
// of its own checks. Afterwards the blocks are compared with the boundary and with each other.
Problems check_outlines(const std::vector<Outline>& outlines) {
  Problems out;
  for (const Expected& e : expected) {
    const Outline* o = find_outline(outlines, e.name);
    const std::string n = e.name;
    if (!o) {
      out.push_back(n + " is missing");
      continue;
    }
    const auto& p = o->points;
    if (p.size() != e.count) out.push_back(n + " has " + std::to_string(p.size()) + " vertices, not " + std::to_string(e.count));
    double x0 = 1e18, x1 = -1e18, y0 = 1e18, y1 = -1e18;
    for (const Point& v : p) x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    if (x0 != e.x0 || x1 != e.x1 || y0 != e.y0 || y1 != e.y1)
      out.push_back(n + " spans " + at(x0, y0) + " to " + at(x1, y1) + ", not " + at(e.x0, e.y0) + " to " + at(e.x1, e.y1));
    // The second bound keeps a shortened outline from being read past its end; its count has
    // already been reported.
    for (size_t i = 0; i < 6 && i < p.size(); ++i)
      if (!(p[i] == e.telling[i])) out.push_back(n + " row " + std::to_string(i) + " is " + at(p[i].x, p[i].y));
    if (e.exception_row != -2) {
      auto free_row = [&](size_t i) { return int(i) == e.exception_row; };
      for (size_t i = 0; i < p.size(); ++i) {
        // The exception is excused from the grid but not free to move: it has to be exactly at its
        // listed place.
        if (free_row(i)) {
          if (!(p[i] == e.exception)) out.push_back(n + " row " + std::to_string(i) + " is not " + at(e.exception.x, e.exception.y));
          continue;
        }
        if (std::fmod(p[i].x, 40) != 0 || std::fmod(p[i].y, 40) != 0)
          out.push_back(n + " row " + std::to_string(i) + " " + at(p[i].x, p[i].y) + " is off the 40 px grid");
      }
      for (size_t i = 0; i < p.size(); ++i) {
        const size_t j = (i + 1) % p.size();
        // Edges at the exception are skipped because their slope follows from it. In shadow0, row
        // 1 (1560, 700) to row 2 (1840, 800) is 280 across and 100 down, neither straight nor at
        // 45 degrees.
        if (free_row(i) || free_row(j)) continue;
        const double dx = std::fabs(p[j].x - p[i].x), dy = std::fabs(p[j].y - p[i].y);
        if (dx != 0 && dy != 0 && dx != dy)
          out.push_back(n + " edge " + std::to_string(i) + " is neither straight nor at 45 degrees");
      }
    }
    if (!simple(p)) out.push_back(n + " crosses itself");
    // y grows downwards on the screen, so a counter-clockwise outline has a negative signed area.
    // An area of 0 is refused as well.
    if (world::signed_area2(p) >= 0) out.push_back(n + " does not run counter-clockwise on the screen");
  }
  const Outline* outer = find_outline(outlines, "shadow1");
  const char* inner[] = {"shadow0", "shadow2", "shadow3"};
  for (const char* a : inner) {
    const Outline* o = find_outline(outlines, a);
    if (!o || !outer) continue;
    // Reports the first vertex that is outside and stops, so a block that was moved as a whole
    // gives one message and not one per vertex.
    for (const Point& v : o->points)
      if (!world::inside_outline(outer->points, v.x, v.y)) {
        out.push_back(std::string(a) + " leaves shadow1 at " + at(v.x, v.y));
        break;
      }
    if (outlines_meet(*o, *outer)) out.push_back(std::string(a) + " touches shadow1");
    for (const char* b : inner) {
      const Outline* q = find_outline(outlines, b);
      // Both pointers lead into the same vector, so their order is well defined. Comparing them
      // skips a block against itself and takes each pair once.
      if (!q || q <= o) continue;
      // One vertex each way is enough: if no edges meet, an outline is either wholly inside the
      // other or wholly outside it. The edge test beside it covers the rest.
      bool inside = world::inside_outline(q->points, o->points[0].x, o->points[0].y) ||
                    world::inside_outline(o->points, q->points[0].x, q->points[0].y);
      if (inside || outlines_meet(*o, *q)) out.push_back(std::string(a) + " and " + b + " are not apart");
    }
  }
  return out;
}

// Sight -----------------------------------------------------------------------------

Problems check_sight(MapRun& m, unsigned seed, int segments) {
  // Compares two independent answers for random segments between open spots: the geometry of the
  // outlines, and the engine's line test against the compiled pieces. The room needs a player and
  // some open floor, because free_point draws until it finds a spot.
  Problems out;
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> ux(0, m.room.width), uy(0, m.room.height);
  auto free_point = [&] {
    for (;;) {
      Point p{ux(gen), uy(gen)};
      if (walkable(m.outlines, p.x, p.y) && player_free(m, p.x, p.y)) return p;
    }
  };
  int done = 0, wrong = 0;
  while (done < segments) {
    const Point a = free_point(), b = free_point();
    bool near_vertex = false;
    // Segments passing within 1 px of a vertex are left out, since there a rounding difference
    // could decide between a hit and a miss. They do not count as done, so the full number asked
    // for is still judged.
    for (const Outline& o : m.outlines)
      for (const Point& v : o.points)
        if (point_segment_distance(v, a, b) < 1) near_vertex = true;
    if (near_vertex) continue;
    ++done;
    const bool crosses = crosses_any(m.outlines, a, b);
    const bool hits = m.rt.collision_line(a.x, a.y, b.x, b.y, world::sight_blocker_kind, true) != nullptr;
    // wrong goes up only on a disagreement, and the first five are written out. With 8
    // disagreements the list has five lines and then "3 more segments disagree".
    if (crosses != hits && ++wrong <= 5)
      out.push_back("segment " + at(a.x, a.y) + " - " + at(b.x, b.y) + (crosses ? " crosses an outline but meets no piece"
                                                                                 : " meets a piece but crosses no outline"));
  }
  if (wrong > 5) out.push_back(std::to_string(wrong - 5) + " more segments disagree");
  return out;
}

// Spawns -------------------------------------------------------------------------------

Problems check_spawns(MapRun& m) {
  Problems out;
  for (int i = 0; i < 12; ++i) {
    const SpawnPoint& s = spawn_points[i];
    if (!walkable(m.outlines, s.x, s.y) || !player_free(m, s.x, s.y))
      out.push_back("spawn point " + std::to_string(i) + " " + at(s.x, s.y) + " is not open floor");
    bool marked = false;
    // Half a pixel of tolerance, so the comparison does not hang on exact doubles.
    for (eng::Instance* sp : m.rt.instances(k::Spawn))
      if (std::fabs(sp->x - s.x) < 0.5 && std::fabs(sp->y - s.y) < 0.5) marked = true;
    if (!marked) out.push_back("spawn point " + std::to_string(i) + " " + at(s.x, s.y) + " has no Spawn marker");
  }
  return out;
}

// Approach points (used by reach and approach) -------------------------------------------

namespace {

// Doors count as well as wall pieces, so an object behind a door that currently has a mask cannot
// be used through it.
bool clear_line(MapRun& m, double x1, double y1, double x2, double y2) {
  return !m.rt.collision_line(x1, y1, x2, y2, world::sight_blocker_kind, true) &&
         !m.rt.collision_line(x1, y1, x2, y2, world::door_kind, true);
}

// Open floor within 60 px of the object, with a clear line to it, where it
// is the nearest usable object.
std::vector<Point> approach_points(MapRun& m, eng::Instance& u) {
  std::vector<Point> out;
  // Tries a 59 by 59 lattice, 2 px apart. The distance test then cuts its corners: (58, 58) is 82
  // px away and is dropped.
  for (double dy = -58; dy <= 58; dy += 2)
    for (double dx = -58; dx <= 58; dx += 2) {
      if (std::hypot(dx, dy) >= 60) continue;
      const double x = u.x + dx, y = u.y + dy;
      if (!walkable(m.outlines, x, y) || !player_free(m, x, y)) continue;
      // Where another usable object is nearer, that one would be picked, so the spot is no use for
      // u.
      if (m.rt.nearest(x, y, k::ObjectsParent) != &u) continue;
      if (!clear_line(m, x, y, u.x, u.y)) continue;
      out.push_back({x, y});
    }
  return out;
}

// Free player positions on a 4 px grid, flooded from a start point.
class Flood {
 public:
  static constexpr double kStep = 4;
  // The room is used only while constructing; afterwards the flood is a fixed record. Both ends of
  // the area get a cell: 240 px make 240 / 4 + 1 = 61 cells. The constructor relies on w_ and h_
  // being declared before seen_, which is sized from them.
  Flood(MapRun& m, Point start, double x0, double y0, double x1, double y1)
      : x0_(x0), y0_(y0), w_(int((x1 - x0) / kStep) + 1), h_(int((y1 - y0) / kStep) + 1), seen_(size_t(w_) * h_, 0) {
    const int sx = cell(start.x, x0_), sy = cell(start.y, y0_);
    // With the start outside the area or not free, no cell is marked, so reached answers false for
    // every point.
    if (!in(sx, sy) || !player_free(m, start.x, start.y)) return;
    std::deque<std::pair<int, int>> todo{{sx, sy}};
    seen_[idx(sx, sy)] = 1;
    while (!todo.empty()) {
      auto [cx, cy] = todo.front();
      todo.pop_front();
      // Only straight steps, so the flood cannot slip diagonally between two solids that meet at a
      // corner.
      const int nb[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (auto& d : nb) {
        const int nx = cx + d[0], ny = cy + d[1];
        if (!in(nx, ny) || seen_[idx(nx, ny)]) continue;
        // Marked before the test, so a blocked cell is tested once although up to four neighbours
        // look at it. It stays 2 if blocked and becomes 1 if reached; the queries accept only 1.
        seen_[idx(nx, ny)] = 2;  // tried
        if (!player_free(m, x0_ + nx * kStep, y0_ + ny * kStep)) continue;
        seen_[idx(nx, ny)] = 1;
        todo.push_back({nx, ny});
      }
    }
  }
  // A reached cell within one step of the point.
  bool reached(double x, double y) const {
    // Points need not lie on the grid, so the surrounding 3 by 3 cells count too. Spawn point 3
    // has y = 955, and 955 / 4 = 238.75 rounds to row 239, which stands for y 956.
    const int cx = cell(x, x0_), cy = cell(y, y0_);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (in(cx + dx, cy + dy) && seen_[idx(cx + dx, cy + dy)] == 1) return true;
    return false;
  }
  // True when the flood came to the outermost ring of cells, which means that nothing solid held
  // it in on the way.
  bool touches_border() const {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if ((x == 0 || y == 0 || x == w_ - 1 || y == h_ - 1) && seen_[idx(x, y)] == 1) return true;
    return false;
  }

 private:
  // Rounds to the nearest cell. A position left of or above the area can give a negative cell, so
  // in must be asked before idx.
  static int cell(double v, double o) { return int(std::lround((v - o) / kStep)); }
  bool in(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  size_t idx(int x, int y) const { return size_t(y) * w_ + x; }
  double x0_, y0_;
  int w_, h_;
  std::vector<uint8_t> seen_;
};

// Where the player stands after loading, the start of the floods over a whole room. With no player
// the value does not matter, since player_free then refuses the start.
Point meeting_point(MapRun& m) {
  eng::Instance* p = the_player(m);
  return p ? Point{p->x, p->y} : Point{0, 0};
}

// The door closed as its cycle leaves it: last frame, its own sprite as mask.
struct ClosedDoor {
  eng::Instance& d;
  double frame;
  int mask;
  ClosedDoor(MapRun& m, eng::Instance& door) : d(door), frame(door.frame), mask(door.mask) {
    const eng::SpriteFacts* f = m.rt.sprite_facts(door.sprite);
    d.frame = f ? f->frames - 1 : 0;
    d.mask = -1;
  }
  ~ClosedDoor() {
    d.frame = frame;
    d.mask = mask;
  }
};

void check_door(MapRun& m, eng::Instance& d, Problems& out) {
  const bool upright = !m.rt.is_a(d.kind, k::Doors2);  // Doors stand across east-west passages
  // 48 px to each side along the passage; the wall is expected 72 px away across it. An upright
  // door at (760, 760) needs free spots at (712, 760) and (808, 760) and wall at (760, 688) and
  // (760, 832).
  const double ax = upright ? 48 : 0, ay = upright ? 0 : 48;
  const std::string name = std::string(upright ? "Doors" : "Doors2") + " " + std::to_string(d.id);
  const Point side_a{d.x - ax, d.y - ay}, side_b{d.x + ax, d.y + ay};
  auto solid_at = [&](double x, double y) { return m.rt.collision_point(x, y, world::sight_blocker_kind) != nullptr; };
  // A door lying the wrong way ends the check here, as the box and the flood below take the
  // direction for granted.
  if (!player_free(m, side_a.x, side_a.y) || !player_free(m, side_b.x, side_b.y) ||
      !solid_at(d.x + ay * 1.5, d.y + ax * 1.5) || !solid_at(d.x - ay * 1.5, d.y - ax * 1.5)) {
    out.push_back(name + " does not lie across " + (upright ? "an east-west" : "a north-south") + " passage");
    return;
  }
  // Has to come before the box is read and the flood is run, since both must see the door closed.
  // It stays so until the function returns.
  ClosedDoor closed(m, d);
  const eng::Rect box = m.rt.bbox(d);
  // Its box reaches the wall on both ends of the mouth.
  bool low = false, high = false;
  // Goes outwards from the door's middle, one pixel at a time on both sides, to the first wall
  // point, which the box must contain. The top and left sides of the box are inclusive, the bottom
  // and right exclusive: for a box from 720 to 800, wall first met at 722 or 799 passes, and at
  // 718 or 800 it does not.
  for (double t = 0; t <= 60; t += 1) {
    const double bx = upright ? d.x : d.x - t, by = upright ? d.y - t : d.y;
    const double cx = upright ? d.x : d.x + t, cy = upright ? d.y + t : d.y;
    if (!low && solid_at(bx, by)) low = (upright ? by >= box.top : bx >= box.left);
    if (!high && solid_at(cx, cy)) high = (upright ? cy < box.bottom : cx < box.right);
  }
  if (!low || !high) out.push_back(name + "'s box does not cover its mouth");
  // The flood is held to 120 px around the door, so a long way round through other rooms does not
  // count as a way past it.
  Flood f(m, side_a, d.x - 120, d.y - 120, d.x + 120, d.y + 120);
  if (f.reached(side_b.x, side_b.y)) out.push_back(name + " closed leaves a free way through its mouth");
}

}  // namespace

// One flood from the player's start serves the spawn points and the objects. It runs before the
// doors are tried, and each door is restored before the next, so no door is judged while another
// is held closed.
Problems check_reach(MapRun& m) {
  Problems out;
  Flood f(m, meeting_point(m), 0, 0, m.room.width, m.room.height);
  for (int i = 0; i < 12; ++i)
    if (!f.reached(spawn_points[i].x, spawn_points[i].y)) out.push_back("spawn point " + std::to_string(i) + " cannot be reached");
  for (eng::Instance* u : m.rt.instances(k::ObjectsParent)) {
    bool any = false;
    // An object counts as reachable if the flood gets to at least one of the spots it can be used
    // from. An object without such spots is therefore reported here as well.
    for (const Point& p : approach_points(m, *u)) any = any || f.reached(p.x, p.y);
    if (!any) out.push_back(std::string(m.rt.kind(u->kind)->name) + " " + std::to_string(u->id) + " cannot be reached");
  }
  for (eng::Instance* d : m.rt.instances(k::Doors)) check_door(m, *d, out);
  return out;
}

// Partners ---------------------------------------------------------------------------------

namespace {

// Partners are not stored anywhere: the partner is the nearest other object of the list. That
// works only if the choice is mutual and has no tie, which is what is checked. An empty list
// passes, a single object does not.
void check_pairs(const std::vector<eng::Instance*>& all, const std::string& what, Problems& out) {
  auto nearest_two = [&](const eng::Instance* a, const eng::Instance** best) {
    double d1 = 1e18, d2 = 1e18;
    for (const eng::Instance* b : all) {
      if (b == a) continue;
      const double d = std::hypot(a->x - b->x, a->y - b->y);
      // The old nearest becomes the second. Distances 5, 3, 4 go from 5 to 3 and 5, then to 3 and
      // 4. An equal distance does not replace the nearest but lands in d2, so a tie shows as d1 ==
      // d2. With only two objects d2 stays at 1e18 and there is no tie.
      if (d < d1) d2 = d1, d1 = d, *best = b;
      else if (d < d2) d2 = d;
    }
    return std::pair{d1, d2};
  };
  if (all.size() < 2 && !all.empty()) out.push_back("a lone " + what);
  for (const eng::Instance* a : all) {
    const eng::Instance* p = nullptr;
    auto [d1, d2] = nearest_two(a, &p);
    if (!p) continue;
    const eng::Instance* back = nullptr;
    nearest_two(p, &back);
    const std::string name = what + " " + std::to_string(a->id);
    if (back != a) out.push_back(name + " and its partner " + std::to_string(p->id) + " are not mutual");
    if (!(d1 < d2)) out.push_back(name + " has no partner strictly nearer than the next");
  }
}

}  // namespace

Problems check_partners(MapRun& m) {
  Problems out;
  // The console kinds go into one list, so a partner may be of another kind and a tie between
  // kinds is found.
  std::vector<eng::Instance*> consoles;
  for (int kind : world::console_kinds)
    for (eng::Instance* c : m.rt.instances(kind)) consoles.push_back(c);
  check_pairs(consoles, "console", out);
  std::vector<eng::Instance*> vents = m.rt.instances(k::Vent);
  check_pairs(vents, "vent", out);
  // From each free spot on a 4 px lattice within 60 px, the player is taken in a straight line
  // towards the vent and must stay free. The first blocked walk is reported, and the rest are
  // skipped for that vent.
  for (eng::Instance* v : vents) {
    bool blocked = false;
    for (double dy = -60; dy <= 60 && !blocked; dy += 4)
      for (double dx = -60; dx <= 60 && !blocked; dx += 4) {
        const double len = std::hypot(dx, dy);
        if (len >= 60 || !player_free(m, v->x + dx, v->y + dy) || !walkable(m.outlines, v->x + dx, v->y + dy)) continue;
        // Positions 1 px apart along the line. From (12, 16) off the vent len is 20, and at t = 5
        // the player is at (9, 12).
        for (double t = 0; t <= len; t += 1)
          if (!player_free(m, v->x + dx * (1 - t / len), v->y + dy * (1 - t / len))) {
            out.push_back("the walk into vent " + std::to_string(v->id) + " from " + at(v->x + dx, v->y + dy) + " meets a wall");
            blocked = true;
            break;
          }
      }
  }
  return out;
}

// Walks -----------------------------------------------------------------------------------------

namespace {

// Free player positions on a 4 px grid over the room, and the shortest
// walk between two of them: 8 neighbours, a diagonal step costing 7/5 of
// a straight one (within 1% of the true length of a diagonal).
class WalkGrid {
 public:
  static constexpr double kStep = 4;
  // Records the free cells once, with doors and solids as they stand now, so a later change needs
  // a new grid. Unlike Flood it also asks walkable, which keeps walks from running behind the
  // walls.
  explicit WalkGrid(MapRun& m) : w_(int(m.room.width / kStep)), h_(int(m.room.height / kStep)), free_(size_t(w_) * h_) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) free_[idx(x, y)] = player_free(m, x * kStep, y * kStep) && walkable(m.outlines, x * kStep, y * kStep);
  }
  // From the free cell nearest a to the free cell nearest b (objects may
  // stand on their own cells); -1 when there is no walk.
  double walk(Point a, Point b) const {
    const int s = nearest_free(a), t = nearest_free(b);
    if (s < 0 || t < 0) return -1;
    std::vector<int> dist(free_.size(), -1);
    using Item = std::pair<int, int>;  // cost in fifths of a step, cell
    // Dijkstra's search with the cheapest cell on top. Whole-number costs of 5 and 7 keep the
    // comparisons exact.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> todo;
    dist[size_t(s)] = 0;
    todo.push({0, s});
    while (!todo.empty()) {
      auto [d, c] = todo.top();
      todo.pop();
      // A cell is pushed again when a cheaper way to it is found; the older, dearer entry is
      // dropped here.
      if (d > dist[size_t(c)]) continue;
      // The first time the target comes off the queue its cost is final. Ten straight and five
      // diagonal steps cost 50 + 35 = 85, and 85 / 5 * 4 is 68 px.
      if (c == t) return d / 5.0 * kStep;
      const int cx = c % w_, cy = c / w_;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = cx + dx, ny = cy + dy;
          if ((!dx && !dy) || !in(nx, ny) || !free_[idx(nx, ny)]) continue;
          const int nd = d + (dx && dy ? 7 : 5);
          int& best = dist[idx(nx, ny)];
          if (best < 0 || nd < best) best = nd, todo.push({nd, int(idx(nx, ny))});
        }
    }
    return -1;
  }

 private:
  // Searches growing squares, up to 12 cells or 48 px in each direction. The inner cells have
  // already failed, so a hit lies on the rim of the square; it is near, but not always the nearest
  // in a straight line. Gives -1 when nothing is free in that range.
  int nearest_free(Point p) const {
    const int cx = int(std::lround(p.x / kStep)), cy = int(std::lround(p.y / kStep));
    for (int r = 0; r <= 12; ++r)
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          if (in(cx + dx, cy + dy) && free_[idx(cx + dx, cy + dy)]) return int(idx(cx + dx, cy + dy));
    return -1;
  }
  bool in(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  size_t idx(int x, int y) const { return size_t(y) * w_ + x; }
  int w_, h_;
  std::vector<uint8_t> free_;
};

}  // namespace

std::vector<std::pair<std::string, double>> partner_walks(MapRun& m) {
  std::vector<std::pair<std::string, double>> out;
  WalkGrid grid(m);
  auto pairs = [&](const std::vector<eng::Instance*>& all, const std::string& what) {
    for (eng::Instance* a : all) {
      eng::Instance* best = nullptr;
      for (eng::Instance* b : all)
        if (b != a && (!best || std::hypot(a->x - b->x, a->y - b->y) < std::hypot(a->x - best->x, a->y - best->y))) best = b;
      // Listed from the lower id only. This counts on partners being mutual: an object whose
      // nearest has a lower id is left out, even if that one pairs with another. check_partners
      // reports such cases.
      if (!best || best->id < a->id) continue;  // each pair once
      const double straight = std::hypot(a->x - best->x, a->y - best->y);
      const double walk = grid.walk({a->x, a->y}, {best->x, best->y});
      // The ratio is the walk over the straight distance: 300 px on foot for 200 px apart is 1.5.
      // No walk at all becomes 1e9, so it never looks too short.
      out.push_back({what + " " + std::to_string(a->id) + "-" + std::to_string(best->id), walk < 0 ? 1e9 : walk / straight});
    }
  };
  std::vector<eng::Instance*> consoles;
  for (int kind : world::console_kinds)
    for (eng::Instance* c : m.rt.instances(kind)) consoles.push_back(c);
  pairs(consoles, "console");
  pairs(m.rt.instances(k::Vent), "vent");
  return out;
}

Problems check_partner_walks(MapRun& m, double ratio) {
  Problems out;
  // A pair exactly at the ratio passes. The text is cut to four characters, so 1.234567 prints as
  // 1.23.
  for (const auto& [pair, r] : partner_walks(m))
    if (r < ratio) out.push_back(pair + " is only " + std::to_string(r).substr(0, 4) + " times its distance apart on foot");
  return out;
}

// Approach -------------------------------------------------------------------------------------

Problems check_approach(MapRun& m) {
  Problems out;
  for (eng::Instance* u : m.rt.instances(k::ObjectsParent)) {
    const std::string name = std::string(m.rt.kind(u->kind)->name) + " " + std::to_string(u->id);
    if (m.rt.collision_point(u->x, u->y, world::sight_blocker_kind)) out.push_back(name + " stands on a wall piece");
    if (approach_points(m, *u).empty()) out.push_back(name + " has no open floor to be used from");
  }
  // Scenery and markers are judged by their own point against the outlines, so one whose edges
  // overlap a wall still passes.
  for (int kind : {k::EnvironmentParent, k::Spawn})
    for (eng::Instance* e : m.rt.instances(kind))
      if (!walkable(m.outlines, e->x, e->y))
        out.push_back(std::string(m.rt.kind(e->kind)->name) + " " + std::to_string(e->id) + " stands in a wall");
  return out;
}

// Singletons -------------------------------------------------------------------------------------

Problems check_singletons(const MapRun& m) {
  Problems out;
  std::map<int, std::vector<size_t>> where;
  std::set<eng::InstanceId> ids;
  for (size_t i = 0; i < m.room.placements.size(); ++i) {
    const eng::Placement& p = m.room.placements[i];
    where[p.kind].push_back(i);
    if (p.id < 1 || p.id > 199999) out.push_back("id " + std::to_string(p.id) + " is out of 1-199999");
    if (!ids.insert(p.id).second) out.push_back("id " + std::to_string(p.id) + " is used twice");
  }
  const std::pair<int, const char*> once[] = {{k::Controller, "Controller"}, {k::Player, "Player"},
                                              {k::Shadows, "Shadows"},       {k::SecurityCameras, "SecurityCameras"},
                                              {k::Perk1, "Perk1"},           {k::Perk2, "Perk2"},
                                              {k::Perk3, "Perk3"},           {k::Perk4, "Perk4"}};
  for (auto [kind, name] : once)
    if (where[kind].size() != 1) out.push_back(std::string(name) + " is placed " + std::to_string(where[kind].size()) + " times");
  // A kind that is not placed gets the largest size_t, as if it came last. A missing Player is
  // therefore also reported as coming after the perks, while a missing perk cannot come before
  // Player. The Controller test has to exclude a missing perk itself.
  auto first = [&](int kind) { return where[kind].empty() ? size_t(-1) : where[kind].front(); };
  for (int perk : {k::Perk1, k::Perk2})
    if (first(k::Player) > first(perk)) out.push_back("Player comes after a perk it must precede");
  for (int perk : {k::Perk1, k::Perk2, k::Perk3, k::Perk4})
    if (first(perk) > first(k::Controller) && first(perk) != size_t(-1)) out.push_back("a perk comes after Controller");
  return out;
}

// Cameras ----------------------------------------------------------------------------------------

Problems check_cameras(const MapRun& m) {
  Problems out;
  // Views 1 to 3 are the cameras; view 0 is the one that follows the player. A view may end flush
  // with the room's edge.
  for (int i = 1; i <= 3; ++i) {
    const eng::View& v = m.room.views[size_t(i)];
    const std::string name = "camera view " + std::to_string(i);
    if (v.width <= 0 || v.height <= 0) {
      out.push_back(name + " is missing");
      continue;
    }
    if (v.x < 0 || v.y < 0 || v.x + v.width > m.room.width || v.y + v.height > m.room.height) out.push_back(name + " leaves the room");
    if (v.visible) out.push_back(name + " is shown at start");
    int floor = 0, all = 0;
    // Samples the middle of each 8 px square. A view of 569 by 320 gives 71 by 40, which is 2840
    // samples.
    for (double y = v.y + 4; y < v.y + v.height; y += 8)
      for (double x = v.x + 4; x < v.x + v.width; x += 8, ++all) floor += walkable(m.outlines, x, y) ? 1 : 0;
    // Exactly half is not enough: of 2840 samples at least 1421 must be floor.
    if (floor * 2 <= all) out.push_back(name + " shows more wall than floor");
  }
  return out;
}

// Lobby ---------------------------------------------------------------------------------------------

Problems check_lobby(MapRun& m) {
  Problems out;
  std::map<int, int> count;
  for (const eng::Placement& p : m.room.placements) ++count[p.kind];
  const std::pair<int, const char*> once[] = {{k::Controller, "Controller"}, {k::LobbyScreen, "LobbyScreen"},
                                              {k::Player, "Player"}, {k::Customise, "Customise"}, {12, "Background"}};
  for (auto [kind, name] : once)
    if (count[kind] != 1) out.push_back(std::string("the lobby places ") + name + " " + std::to_string(count[kind]) + " times");
  for (const eng::Placement& p : m.room.placements) {
    // is_a also catches kinds derived from Doors and Console, while the others are compared
    // exactly. The range test for the perks needs Perk1 to Perk4 to keep consecutive numbers.
    const bool banned = m.rt.is_a(p.kind, k::Doors) || p.kind == k::Vent || m.rt.is_a(p.kind, k::Console) ||
                        p.kind == k::Console2 || p.kind == k::Console3 || p.kind == k::Console4 ||
                        p.kind == k::SecurityCameras || p.kind == k::Shadows ||
                        (p.kind >= k::Perk1 && p.kind <= k::Perk4);
    if (banned) out.push_back(std::string("the lobby places ") + m.rt.kind(p.kind)->name);
  }
  for (eng::Instance* c : m.rt.instances(k::Customise)) {
    const eng::Rect b = m.rt.bbox(*c);
    bool against = false;
    // Probes outwards from all four sides of the box, 0 to 8 px away, at five places along each
    // side. One wall piece found on one side is enough.
    for (double t = 0; t <= 8 && !against; t += 1)
      for (double s = 0; s <= 1 && !against; s += 0.25) {
        const double x = b.left + s * (b.right - b.left), y = b.top + s * (b.bottom - b.top);
        against = m.rt.collision_point(x, b.top - t, world::sight_blocker_kind) ||
                  m.rt.collision_point(x, b.bottom + t, world::sight_blocker_kind) ||
                  m.rt.collision_point(b.left - t, y, world::sight_blocker_kind) ||
                  m.rt.collision_point(b.right + t, y, world::sight_blocker_kind);
      }
    if (!against) out.push_back("Customise does not stand against a wall");
  }
  // The flood asks only player_free and not the outlines, so a gap in the wall pieces lets it out
  // to the border even though the outlines are whole.
  Flood f(m, meeting_point(m), 0, 0, m.room.width, m.room.height);
  if (f.touches_border()) out.push_back("the lobby's walls do not close it");
  return out;
}

// Art -----------------------------------------------------------------------------------------------

Problems check_art(const std::vector<Outline>& outlines, const eng::Image& hull, double hx, double hy,
                   const eng::Image& floor, double fx, double fy) {
  Problems out;
  int wrong = 0;
  // All pixel messages share one limit of five; the rest are summed up at the end. The alpha
  // counts below are reported directly and do not use it up.
  auto note = [&](const std::string& s) {
    if (++wrong <= 5) out.push_back(s);
  };
  for (const eng::Image* img : {&hull, &floor}) {
    int bad_alpha = 0, coloured_clear = 0;
    for (eng::Pixel p : img->pixels) {
      const int a = eng::pixel_alpha(p);
      // Edges must be hard: a half-transparent pixel would be neither floor nor wall for the
      // comparison below.
      if (a != 0 && a != 255) ++bad_alpha;
      if (a == 0 && eng::pixel_colour(p) != 0) ++coloured_clear;
    }
    const char* name = img == &hull ? "hull" : "floor";
    if (bad_alpha) out.push_back(std::string(name) + ": " + std::to_string(bad_alpha) + " pixels neither clear nor opaque");
    if (coloured_clear) out.push_back(std::string(name) + ": " + std::to_string(coloured_clear) + " clear pixels carry colour");
  }
  // A room pixel against the outlines: its centre decides its side.
  auto check_pixel = [&](int x, int y, const char* where) {
    // The centre is half a pixel in, so for outlines at whole coordinates a pixel beside a
    // straight edge falls clearly on one side.
    const bool open = walkable(outlines, x + 0.5, y + 0.5);
    const int hpx = x - int(hx), hpy = y - int(hy);
    // The hull has to be clear exactly where there is floor, so both a covered floor and a hole
    // over wall are wrong. Pixels outside the picture are not judged.
    if (hull.inside(hpx, hpy) && (eng::pixel_alpha(hull.get(hpx, hpy)) == 0) != open)
      note(std::string("hull at ") + at(x, y) + (open ? " covers the floor" : " is clear over wall") + where);
    const int fpx = x - int(fx), fpy = y - int(fy);
    // The floor picture only has to be opaque where the room is open; what it shows under the
    // walls is not looked at, as the hull covers it there.
    if (open && floor.inside(fpx, fpy) && eng::pixel_alpha(floor.get(fpx, fpy)) != 255)
      note(std::string("floor at ") + at(x, y) + " is missing" + where);
  };
  for (const SpawnPoint& s : spawn_points) check_pixel(int(s.x), int(s.y), " (a spawn point)");
  for (const Outline& o : outlines)
    for (size_t i = 0; i < o.points.size(); ++i) {
      const Point a = o.points[i], b = o.points[(i + 1) % o.points.size()];
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      // A unit vector at right angles to the edge. For shadow1's edge from (520, 360) to (520,
      // 600) it is (1, 0), so the samples lie at x 518 and 522.
      const double nx = (b.y - a.y) / len, ny = -(b.x - a.x) / len;
      // Keeps 3 px away from both corners. An edge shorter than 6 px gets no samples, such as
      // shadow3's from (1360, 1185) to (1362, 1180), about 5.4 px long. For an edge of length 0
      // the loop does not run either, so the division above is never used.
      for (double s = 3; s <= len - 3; s += 2)
        for (double side : {-2.0, 2.0}) {
          const double x = a.x + (b.x - a.x) * s / len + nx * side, y = a.y + (b.y - a.y) * s / len + ny * side;
          check_pixel(int(std::floor(x)), int(std::floor(y)), "");
        }
    }
  if (wrong > 5) out.push_back(std::to_string(wrong - 5) + " more pixels disagree");
  return out;
}

}  // namespace maptest
