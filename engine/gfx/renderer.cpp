// The Renderer: drawing state, targets and everything drawn through them.
//
//   transforms     room-to-target mappings
//   frame, targets the application surface, surfaces and the target stack
//   primitives     points, lines, rectangles, ellipses, triangles, arrows, lists
//   images         sprites, surfaces and images as textured quads
//   screenshots    frames and surfaces as PNG
//
// Coordinates: a pixel (x, y) covers [x, x + 1) x [y, y + 1). Points, lines
// and rectangles name pixels (a rectangle includes both corners, a line both
// ends); triangles, ellipses and images are shapes in the continuous plane,
// so an image drawn at (x, y) puts its texel (0, 0) on pixel (x, y).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/gfx/gfx.h"
#include "engine/gfx/raster.h"

namespace eng {

// Corners that the shape methods build in coordinates before transform_; fill_polygon copies them
// down to raster::Vertex and transforms the copy. Keep this type without fields of its own, since
// those copies would cut them off. The extra braces in forms like {coloured(...)} initialise the
// base part.
struct Renderer::Vertex : raster::Vertex {};

namespace {

using raster::Fill;
using raster::Paint;

constexpr double deg = std::numbers::pi / 180.0;

// Turns a 0..1 alpha into a whole byte (0.5 becomes 128) and leaves the texel coordinates at zero.
// Each channel therefore holds a whole number, which is why same_paint can compare floats exactly
// and fill_polygon can cast them back to int without loss.
raster::Vertex coloured(double x, double y, Colour c, double alpha) {
  raster::Vertex v;
  v.x = x;
  v.y = y;
  v.r = static_cast<float>(colour_red(c));
  v.g = static_cast<float>(colour_green(c));
  v.b = static_cast<float>(colour_blue(c));
  v.a = static_cast<float>(raster::byte_of(alpha));
  return v;
}

// True when the corners share one colour and alpha, so the polygon needs no interpolation. Fewer
// than two corners also count as the same.
bool same_paint(const raster::Vertex* v, int n) {
  for (int i = 1; i < n; ++i)
    if (v[i].r != v[0].r || v[i].g != v[0].g || v[i].b != v[0].b || v[i].a != v[0].a) return false;
  return true;
}

}  // namespace

// Transforms -------------------------------------------------------------------

Transform Transform::view(double x, double y, double w, double h, double px, double py, double pw,
                          double ph) {
  // Scales the room rectangle (x, y, w, h) onto the target rectangle (px, py, pw, ph). With x =
  // 100, w = 320, px = 0 and pw = 640 the scale is 2 and the offset -200, so room x 100 lands on 0
  // and 420 on 640. A zero width or height takes scale 1 instead of dividing by zero.
  double sx = w != 0 ? pw / w : 1, sy = h != 0 ? ph / h : 1;
  return {sx, 0, 0, sy, px - x * sx, py - y * sy};
}

// The result applies this transform first and o second, and the order matters: doubling and then
// moving by 10 sends 3 to 16, while moving first sends it to 26.
Transform Transform::then(const Transform& o) const {
  return {o.a * a + o.c * b, o.b * a + o.d * b, o.a * c + o.c * d,
          o.b * c + o.d * d, o.a * tx + o.c * ty + o.tx, o.b * tx + o.d * ty + o.ty};
}

void Transform::apply(double& x, double& y) const {
  // Both formulas need the old x, so the new one waits in nx until y is done.
  double nx = a * x + c * y + tx;
  y = b * x + d * y + ty;
  x = nx;
}

// Frame and targets --------------------------------------------------------------

Renderer::Renderer(FaceFiles faces) : fonts_(std::make_unique<FontStore>(std::move(faces))) {
  // Gives drawing and frame() an image before the first begin_frame, which then sets the real
  // size.
  app_surface_ = surface_create(320, 320);
}

Renderer::~Renderer() = default;

// Starts a frame on the application surface with an empty target stack, identity transform, no
// clip and normal blending. States saved on the stack are dropped rather than restored, because
// the resets replace them anyway. Colour, alpha, font and alignment carry over from the previous
// frame.
void Renderer::begin_frame(int width, int height) {
  if (!surface_exists(app_surface_)) app_surface_ = surface_create(width, height);
  Image& app = surfaces_[app_surface_];
  // Replaces the image under the same id, so app_surface_ stays valid across a size change; at an
  // unchanged size the old image is kept and the fill below wipes it.
  if (app.width != width || app.height != height) app = Image(width, height);
  targets_.clear();
  transform_ = {};
  clip_ = no_clip;
  blend_ = BlendState::normal();
  app.fill(make_pixel(c_black, 255));
}

// Returns the application surface even while another target is set. at() is needed because the
// method is const, and it throws for an absent id instead of inserting one.
const Image& Renderer::frame() const { return surfaces_.at(app_surface_); }

// NaN is the one value for which a == a is false. It becomes 1, because std::clamp would hand it
// through unchanged.
void Renderer::set_alpha(double a) { alpha_ = std::clamp(a == a ? a : 1.0, 0.0, 1.0); }

void Renderer::set_circle_precision(int n) { circle_precision_ = std::clamp(n, 4, 256); }

namespace {
// Surfaces are sized by game code, sometimes from outside numbers; a side
// beyond this would only exhaust memory.
constexpr int max_surface_side = 8192;
// Zero and negative sides become 1, so a surface made or resized through here has at least one
// pixel.
int surface_side(int n) { return std::clamp(n, 1, max_surface_side); }
}  // namespace

// Ids come from a counter and freed ones are not handed out again, so a stale id fails the lookup
// instead of reaching a newer surface.
int Renderer::surface_create(int width, int height) {
  int id = next_surface_++;
  surfaces_[id] = Image(surface_side(width), surface_side(height));
  return id;
}

// Freeing an unknown id erases nothing. The surface goes first, then the stack is tidied, so that
// target_image does not look up an id that has gone.
void Renderer::surface_free(int id) {
  // The application surface must outlive the others, because drawing falls back to it when the
  // target stack is empty.
  if (id == app_surface_) return;
  surfaces_.erase(id);
  // A freed target leaves the stack; drawing falls back to the one below.
  while (!targets_.empty() && targets_.back().id == id) surface_reset_target();
  std::erase_if(targets_, [&](const SavedTarget& t) { return t.id == id; });
}

bool Renderer::surface_exists(int id) const { return surfaces_.count(id) != 0; }

void Renderer::surface_resize(int id, int width, int height) {
  // An unknown id is ignored, and the sides get the same limits as at creation. If the application
  // surface is resized here, the next begin_frame puts it back to the frame's size.
  if (Image* img = surface_image(id)) img->resize(surface_side(width), surface_side(height));
}

int Renderer::surface_width(int id) const {
  const Image* img = surface_image(id);
  // Zero stands for a missing surface; draw_surface_stretched_ext relies on it to avoid dividing
  // by the width.
  return img ? img->width : 0;
}

int Renderer::surface_height(int id) const {
  const Image* img = surface_image(id);
  return img ? img->height : 0;
}

// Looks the id up with find, because operator[] would add a surface for an unknown one. Callers
// must handle the null result.
const Image* Renderer::surface_image(int id) const {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : &it->second;
}

Image* Renderer::surface_image(int id) {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : &it->second;
}

// Saves the transform and clip in force before the switch, so each stack entry holds the state to
// return to, not the state of its own target. The new target starts with the identity transform
// and no clip, while blend, colour and alpha carry over. On false nothing was pushed, and a reset
// made to match it would end an outer target instead.
bool Renderer::surface_set_target(int id) {
  if (!surface_exists(id)) return false;
  targets_.push_back({id, transform_, clip_});
  transform_ = {};
  clip_ = no_clip;
  return true;
}

// Restores what the matching surface_set_target saved. Without a target on the stack it does
// nothing, so surplus calls leave the application surface's transform and clip alone.
void Renderer::surface_reset_target() {
  if (targets_.empty()) return;
  transform_ = targets_.back().transform;
  clip_ = targets_.back().clip;
  targets_.pop_back();
}

// The application surface is not itself needed on the stack: an empty stack means it.
int Renderer::current_target() const { return targets_.empty() ? app_surface_ : targets_.back().id; }

// Drops the surfaces except the application surface, as if video memory had been lost, and ends
// any targets in use. Their ids become unknown, so later draws from them do nothing.
void Renderer::lose_surfaces() {
  std::erase_if(surfaces_, [&](const auto& kv) { return kv.first != app_surface_; });
  if (!targets_.empty()) {
    // Drawing returns past the whole stack at once, so the oldest saved state is the one to
    // restore; the back entry would bring back the state of a target in between.
    transform_ = targets_.front().transform;
    clip_ = targets_.front().clip;
  }
  targets_.clear();
}

// Drawing methods fetch the target through here at each call. operator[] would insert an image for
// an unknown id, so ids on the stack must belong to live surfaces.
Image& Renderer::target_image() { return surfaces_[current_target()]; }

// Overwrites the whole target: transform, clip and blend state play no part, and the alpha is
// stored in the pixels rather than blended.
void Renderer::clear(Colour c, double alpha) { target_image().fill(make_pixel(c, raster::byte_of(alpha))); }

// Filling ------------------------------------------------------------------------

void Renderer::fill_polygon(const Vertex* v, int n) {
  Image& img = target_image();
  // Works on a copy, so the caller's corners keep their untransformed coordinates. The corners
  // must form a convex polygon in order round its edge, and n must be at least 1 because t[0] is
  // read below.
  std::vector<raster::Vertex> t(v, v + n);
  for (auto& p : t) {
    transform_.apply(p.x, p.y);
    // A corner that is no number (NaN, infinite) has no shape to fill.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  }
  Fill fill;
  // One shared colour takes the solid fill; any difference between corners, in alpha as well,
  // makes the rasteriser interpolate across the polygon.
  if (same_paint(t.data(), n)) {
    fill.solid = make_pixel(make_colour_rgb(static_cast<int>(t[0].r), static_cast<int>(t[0].g),
                                            static_cast<int>(t[0].b)),
                            static_cast<int>(t[0].a));
  } else {
    fill.paint = Paint::gradient;
  }
  // The clip is passed on as it stands, in target pixels; transform_ moves the corners but not the
  // clip.
  raster::fill_convex(img, {clip_.x0, clip_.y0, clip_.x1, clip_.y1}, t.data(), n, fill, blend_);
}

void Renderer::fill_triangle(const Vertex& a, const Vertex& b, const Vertex& c) {
  Vertex v[3] = {a, b, c};
  fill_polygon(v, 3);
}

// A quad around the segment p-q, `width` across, in continuous coordinates.
void Renderer::thick_line(double x1, double y1, double x2, double y2, double width, Colour c1,
                          Colour c2, double a1, double a2) {
  // Takes continuous coordinates, so callers that name pixels add 0.5 first. From (0.5, 0.5) to
  // (3.5, 0.5) at width 1 the quad spans x 0 to 4 and y 0 to 1, which covers pixels 0 to 3 of row
  // 0.
  double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
  // A negative width counts as zero, which leaves a quad with no area.
  double h = std::max(width, 0.0) / 2;
  double ux = 1, uy = 0;
  // A segment without length has no direction to normalise, so it keeps (1, 0). Its caps then make
  // a square of the line's width: one pixel at width 1.
  if (len > 1e-9) {
    ux = dx / len;
    uy = dy / len;
  }
  // The normal, scaled to half the width, gives the offset from the centre line to each long edge.
  double nx = -uy * h, ny = ux * h;
  // Square caps of half the width, so a one-pixel line covers both end pixels.
  double sx = x1 - ux * h, sy = y1 - uy * h, ex = x2 + ux * h, ey = y2 + uy * h;
  // Corners go round the quad: start and end on one side, then end and start on the other.
  // Swapping two of them would cross the edges and break the convex shape fill_convex needs. Each
  // colour sits on both corners of its end, so the gradient runs along the line.
  Vertex v[4];
  v[0] = {coloured(sx + nx, sy + ny, c1, a1)};
  v[1] = {coloured(ex + nx, ey + ny, c2, a2)};
  v[2] = {coloured(ex - nx, ey - ny, c2, a2)};
  v[3] = {coloured(sx - nx, sy - ny, c1, a1)};
  fill_polygon(v, 4);
}

// Primitives --------------------------------------------------------------------

void Renderer::draw_point(double x, double y) { draw_rectangle(x, y, x, y, false); }

void Renderer::draw_line(double x1, double y1, double x2, double y2, double width) {
  draw_line_colour(x1, y1, x2, y2, colour_, colour_, width);
}

void Renderer::draw_line_colour(double x1, double y1, double x2, double y2, Colour c1, Colour c2,
                                double width) {
  // Moves both ends from the pixel's corner to its centre, so a one-pixel horizontal or vertical
  // line lies over whole pixels instead of straddling two rows or columns.
  thick_line(x1 + 0.5, y1 + 0.5, x2 + 0.5, y2 + 0.5, width, c1, c2, alpha_, alpha_);
}

void Renderer::draw_rectangle(double x1, double y1, double x2, double y2, bool outline) {
  draw_rectangle_colour(x1, y1, x2, y2, colour_, colour_, colour_, colour_, outline);
}

void Renderer::draw_rectangle_colour(double x1, double y1, double x2, double y2, Colour c1,
                                     Colour c2, Colour c3, Colour c4, bool outline) {
  // A corner that is no number has no rectangle; its outline's other sides
  // must not be drawn alone.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  // c1 to c4 belong to the top-left, top-right, bottom-right and bottom-left corners. Swapping the
  // sides must swap the colours too, or a rectangle given right to left would come out with its
  // gradient mirrored.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(c1, c2);
    std::swap(c4, c3);
  }
  // The same for top and bottom: c1 trades with c4, and c2 with c3.
  if (y1 > y2) {
    std::swap(y1, y2);
    std::swap(c1, c4);
    std::swap(c2, c3);
  }
  if (outline) {
    draw_line_colour(x1, y1, x2, y1, c1, c2);
    draw_line_colour(x1, y2, x2, y2, c4, c3);
    // The sides start one row inside, because the horizontal edges already painted the corner
    // pixels and a translucent colour would show the overlap. Rows 10 and 12 leave row 11 for the
    // sides; rows 10 and 11 leave none, and without this test the sides would run backwards over
    // both edges.
    if (y2 - y1 >= 2) {
      draw_line_colour(x1, y1 + 1, x1, y2 - 1, c1, c4);
      draw_line_colour(x2, y1 + 1, x2, y2 - 1, c2, c3);
    }
    return;
  }
  // The far corner's pixel is included, so the shape ends one unit past it: x from 2 to 5 covers
  // four pixels. This is also what lets draw_point pass the same corner twice and get one pixel.
  double r = x2 + 1, b = y2 + 1;
  Vertex tl{coloured(x1, y1, c1, alpha_)}, tr{coloured(r, y1, c2, alpha_)};
  Vertex br{coloured(r, b, c3, alpha_)}, bl{coloured(x1, b, c4, alpha_)};
  // Equal colours need a single quad. Otherwise the two triangles share the diagonal from top-left
  // to bottom-right, and the rasteriser's edge rule keeps pixels on it from being painted twice.
  if (c1 == c2 && c2 == c3 && c3 == c4) {
    Vertex v[4] = {tl, tr, br, bl};
    fill_polygon(v, 4);
  } else {
    // Two triangles, so each corner colour reaches its own corner.
    fill_triangle(tl, tr, br);
    fill_triangle(tl, br, bl);
  }
}

void Renderer::draw_roundrect(double x1, double y1, double x2, double y2, bool outline,
                              double radius) {
  // The checks and swaps come before any size is computed, since the radius limit below needs r -
  // l and b - t to be no less than zero.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Outlines run through pixel centres; fills cover the inclusive box.
  double l = x1, t = y1, r = x2 + 1, b = y2 + 1;
  if (outline) {
    l += 0.5;
    t += 0.5;
    r -= 0.5;
    b -= 0.5;
  }
  // Half the shorter side is the most that fits before opposite arcs overlap: a 20 by 10 box
  // allows 5. A negative radius becomes 0 and gives square corners.
  double rad = std::clamp(radius, 0.0, std::min(r - l, b - t) / 2);
  constexpr int arc = 6;
  std::vector<Vertex> v;
  // Arc centres in the order top-right, top-left, bottom-left, bottom-right, which must match the
  // quarter turns in the loop below.
  const double cx[4] = {r - rad, l + rad, l + rad, r - rad};
  const double cy[4] = {t + rad, t + rad, b - rad, b - rad};
  for (int corner = 0; corner < 4; ++corner) {
    for (int i = 0; i <= arc; ++i) {
      // Each corner covers 90 degrees in steps of 15 with both ends included, so it adds 7 points
      // and the loop 28. The angle goes on from corner to corner, and subtracting the sine makes
      // it run counter-clockwise on a screen whose y points down. The straight sides need no
      // points of their own: they join the last point of one arc to the first of the next.
      double a = (corner * 90.0 + i * 90.0 / arc) * deg;
      v.push_back({coloured(cx[corner] + rad * std::cos(a), cy[corner] - rad * std::sin(a), colour_, alpha_)});
    }
  }
  if (outline) outline_loop(v, colour_);
  else fill_polygon(v.data(), static_cast<int>(v.size()));
}

// One-pixel edges from each corner to the next and back to the first.
void Renderer::outline_loop(const std::vector<Vertex>& v, Colour c) {
  // The corners are already continuous coordinates, so they go to thick_line without the
  // half-pixel shift that draw_line_colour adds. The modulo closes the loop by joining the last
  // corner to the first. Alpha comes from alpha_ and colour from c, not from the corners.
  for (size_t i = 0; i < v.size(); ++i) {
    const Vertex& p = v[i];
    const Vertex& q = v[(i + 1) % v.size()];
    thick_line(p.x, p.y, q.x, q.y, 1, c, c, alpha_, alpha_);
  }
}

int Renderer::segments_for(double rx, double ry) const {
  // A chord of about eight pixels on the rim looks round at any size.
  double rim = 2 * std::numbers::pi * std::max(std::abs(rx), std::abs(ry));
  return std::clamp(static_cast<int>(rim / 8), circle_precision_, 128);
}

void Renderer::ellipse(double cx, double cy, double rx, double ry, Colour centre, Colour rim,
                       bool outline) {
  // Written as a negated test so that NaN radii also return. One zero radius is let through: the
  // fill then has no area, but the outline still shows as a line.
  if (!(rx > 0 || ry > 0)) return;
  int n = segments_for(rx, ry);
  std::vector<Vertex> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Stops one step short of the full turn, since repeating the first point would add an edge
    // without length.
    double a = 2 * std::numbers::pi * i / n;
    v[static_cast<size_t>(i)] = {coloured(cx + rx * std::cos(a), cy - ry * std::sin(a), rim, alpha_)};
  }
  if (outline) {
    outline_loop(v, rim);
  } else if (centre == rim) {
    fill_polygon(v.data(), n);
  } else if (transform_.b == 0 && transform_.c == 0 && transform_.a != 0 && transform_.d != 0) {
    // Unrotated: one polygon, the colour by distance from the centre, so the
    // gradient is round rather than faceted.
    std::vector<raster::Vertex> t(v.begin(), v.end());
    // This branch calls the rasteriser directly, not through fill_polygon, so it has to transform
    // the corners itself.
    for (auto& p : t) transform_.apply(p.x, p.y);
    Fill fill;
    fill.paint = Paint::radial;
    fill.solid = make_pixel(centre, raster::byte_of(alpha_));
    fill.rim = make_pixel(rim, raster::byte_of(alpha_));
    fill.cx = cx;
    fill.cy = cy;
    // The radial paint measures distance in target pixels, so the centre must go through the same
    // transform as the corners.
    transform_.apply(fill.cx, fill.cy);
    // The radius is scaled to target pixels before it is inverted: rx = 50 under a scale of 2
    // gives 1/100, so a pixel 100 to the side of the centre is at distance 1, the rim. A mirrored
    // view has a negative scale, hence the absolute value. A zero radius gives 0 rather than a
    // division by zero.
    fill.inv_rx = rx > 0 ? 1 / (rx * std::abs(transform_.a)) : 0;
    fill.inv_ry = ry > 0 ? 1 / (ry * std::abs(transform_.d)) : 0;
    Image& img = target_image();
    raster::fill_convex(img, {clip_.x0, clip_.y0, clip_.x1, clip_.y1}, t.data(), n, fill, blend_);
  } else {
    // With rotation or skew the ellipse's axes no longer follow the target's, which the two
    // inverse radii cannot express. A fan of triangles round the centre blends the colours
    // instead.
    Vertex mid{coloured(cx, cy, centre, alpha_)};
    for (int i = 0; i < n; ++i) fill_triangle(mid, v[static_cast<size_t>(i)], v[static_cast<size_t>((i + 1) % n)]);
  }
}

void Renderer::draw_circle(double x, double y, double r, bool outline) {
  ellipse(x, y, r, r, colour_, colour_, outline);
}

void Renderer::draw_circle_colour(double x, double y, double r, Colour centre, Colour rim, bool outline) {
  ellipse(x, y, r, r, centre, rim, outline);
}

void Renderer::draw_ellipse(double x1, double y1, double x2, double y2, bool outline) {
  draw_ellipse_colour(x1, y1, x2, y2, colour_, colour_, outline);
}

void Renderer::draw_ellipse_colour(double x1, double y1, double x2, double y2, Colour centre,
                                   Colour rim, bool outline) {
  // The corners bound the shape in the continuous plane and may come in either order. From 10 to
  // 20 gives centre 15 and radius 5, ten pixels across, where draw_rectangle would cover eleven.
  ellipse((x1 + x2) / 2, (y1 + y2) / 2, std::abs(x2 - x1) / 2, std::abs(y2 - y1) / 2, centre, rim, outline);
}

void Renderer::draw_triangle(double x1, double y1, double x2, double y2, double x3, double y3, bool outline) {
  draw_triangle_colour(x1, y1, x2, y2, x3, y3, colour_, colour_, colour_, outline);
}

void Renderer::draw_triangle_colour(double x1, double y1, double x2, double y2, double x3,
                                    double y3, Colour c1, Colour c2, Colour c3, bool outline) {
  // The outline treats the corners as pixels and runs through their centres; the filled form below
  // takes them as points in the plane, without the half-pixel shift.
  if (outline) {
    draw_line_colour(x1, y1, x2, y2, c1, c2);
    draw_line_colour(x2, y2, x3, y3, c2, c3);
    draw_line_colour(x3, y3, x1, y1, c3, c1);
    return;
  }
  fill_triangle({coloured(x1, y1, c1, alpha_)}, {coloured(x2, y2, c2, alpha_)}, {coloured(x3, y3, c3, alpha_)});
}

void Renderer::draw_arrow(double x1, double y1, double x2, double y2, double size) {
  double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
  // Without length there is no direction for the head, and the division below would fail.
  if (len < 1e-9) return;
  double ux = dx / len, uy = dy / len;
  // The head is never longer than the arrow, so its base cannot fall behind the start. The sign of
  // size is ignored.
  double head = std::min(std::abs(size), len);
  // The shaft ends at the head's base. From (0, 0) to (10, 0) with size 4 it stops at (6, 0), and
  // the head runs from x 6.5 to its tip at 11.
  double bx = x2 - ux * head, by = y2 - uy * head;
  draw_line(x1, y1, bx, by);
  // Half the head's length to each side, so the head is as wide as it is long.
  double nx = -uy * head / 2, ny = ux * head / 2;
  // The head's tip lands on the end pixel's far side, like the line's cap.
  double tx = x2 + 0.5 + ux * 0.5, ty = y2 + 0.5 + uy * 0.5;
  fill_triangle({coloured(tx, ty, colour_, alpha_)}, {coloured(bx + 0.5 + nx, by + 0.5 + ny, colour_, alpha_)},
                {coloured(bx + 0.5 - nx, by + 0.5 - ny, colour_, alpha_)});
}

// Starts a new list and discards vertices left from one that was not ended.
void Renderer::primitive_begin(PrimitiveKind kind) {
  prim_kind_ = kind;
  prim_.clear();
}

// Takes the colour and alpha in force now, so changing them between calls gives a gradient.
void Renderer::vertex(double x, double y) { vertex_colour(x, y, colour_, alpha_); }

void Renderer::vertex_colour(double x, double y, Colour c, double alpha) {
  prim_.push_back({coloured(x, y, c, alpha)});
}

// Draws the vertices gathered since primitive_begin as the kind chosen there and leaves the list
// empty. The transform, clip, blend state and target are those in force now, not when the vertices
// were added. Vertices too few to finish a shape are ignored.
void Renderer::primitive_end() {
  // A moved-from vector holds no promised contents, so the clear that follows is what makes prim_
  // surely empty.
  const std::vector<Vertex> v = std::move(prim_);
  prim_.clear();
  size_t n = v.size();
  auto colour_of = [](const Vertex& p) {
    return make_colour_rgb(static_cast<int>(p.r), static_cast<int>(p.g), static_cast<int>(p.b));
  };
  auto line = [&](const Vertex& p, const Vertex& q) {
    // thick_line wants a 0..1 alpha and turns it back into a byte. Dividing by 255 returns the
    // same one: 128 / 255 rounds to 128 again.
    thick_line(p.x + 0.5, p.y + 0.5, q.x + 0.5, q.y + 0.5, 1, colour_of(p), colour_of(q), p.a / 255.0, q.a / 255.0);
  };
  switch (prim_kind_) {
    case PrimitiveKind::point_list:
      for (const Vertex& p : v) {
        // Each point becomes a unit square with its top-left corner at the vertex, so whole
        // coordinates name a pixel as in draw_point.
        Vertex q[4] = {p, p, p, p};
        q[1].x += 1;
        q[2].x += 1;
        q[2].y += 1;
        q[3].y += 1;
        fill_polygon(q, 4);
      }
      break;
    case PrimitiveKind::line_list:
      // Pairs of vertices make separate lines, and an odd last vertex is left out. The tests add
      // to i rather than subtract from n because n is unsigned, and n - 1 would wrap to a huge
      // number for an empty list.
      for (size_t i = 0; i + 1 < n; i += 2) line(v[i], v[i + 1]);
      break;
    case PrimitiveKind::line_strip:
      for (size_t i = 0; i + 1 < n; ++i) line(v[i], v[i + 1]);
      break;
    case PrimitiveKind::triangle_list:
      for (size_t i = 0; i + 2 < n; i += 3) fill_triangle(v[i], v[i + 1], v[i + 2]);
      break;
    case PrimitiveKind::triangle_strip:
      // Moves on by one vertex, so each triangle reuses the last two of the one before: five
      // vertices give three triangles.
      for (size_t i = 0; i + 2 < n; ++i) fill_triangle(v[i], v[i + 1], v[i + 2]);
      break;
    case PrimitiveKind::triangle_fan:
      // The first vertex belongs to each triangle, and the others join it in neighbouring pairs.
      for (size_t i = 1; i + 1 < n; ++i) fill_triangle(v[0], v[i], v[i + 1]);
      break;
  }
}

// Images ------------------------------------------------------------------------

// corners: target coordinates of the part's top-left, top-right,
// bottom-right and bottom-left corners.
void Renderer::draw_quad_image(const Image& img, double l, double t, double w, double h,
                               const double corners[8], Colour tint, double alpha, bool silhouette) {
  Image& dst = target_image();
  // Compares addresses, so the recursive call goes on with the copy and cannot come back here.
  if (&dst == &img) {
    // Drawing a surface onto itself reads a copy, as a GPU would need to.
    Image copy = img;
    draw_quad_image(copy, l, t, w, h, corners, tint, alpha, silhouette);
    return;
  }
  Fill fill;
  fill.paint = silhouette ? Paint::silhouette : Paint::texture;
  fill.tex = &img;
  // The readable range is widened to whole texels and then held inside the image. A part from 2.5
  // with width 3 reaches 5.5, so texels 2 to 5 may be read.
  fill.u0 = std::max(0, static_cast<int>(std::floor(l)));
  fill.v0 = std::max(0, static_cast<int>(std::floor(t)));
  fill.u1 = std::min(img.width, static_cast<int>(std::ceil(l + w)));
  fill.v1 = std::min(img.height, static_cast<int>(std::ceil(t + h)));
  fill.alpha = raster::unit256(alpha);
  // At zero alpha there is nothing to blend, but the replace kind still has to write its pixels.
  if (fill.alpha == 0 && blend_.kind != BlendState::Kind::replace) return;
  if (silhouette) {
    // The tint becomes the paint colour itself, so the multipliers keep their default of 1.
    fill.solid = tint;
  } else {
    // Stretches 0..255 to 0..256, where 256 means 1: 255 gives 256, 128 gives 129 and 0 stays 0. A
    // white tint therefore leaves the texels unchanged.
    auto mul = [](int c) { return (c * 257 + 128) >> 8; };
    fill.tint_r = mul(colour_red(tint));
    fill.tint_g = mul(colour_green(tint));
    fill.tint_b = mul(colour_blue(tint));
  }
  // Whole texels, unscaled and unrotated: copy rows instead of scanning edges.
  bool whole = l == fill.u0 && t == fill.v0 && l + w == fill.u1 && t + h == fill.v1;
  // The corners are x, y pairs for top-left, top-right, bottom-right and bottom-left. The
  // top-right must lie exactly w to the right and the bottom-left exactly h below, which rules out
  // scaling, mirroring, rotation and skew. The fourth corner follows from these, because
  // draw_image_ext produces parallelograms. The comparisons are exact on purpose: a near miss
  // takes the general path.
  if (whole && corners[2] - corners[0] == w && corners[3] == corners[1] && corners[6] == corners[0] &&
      corners[7] - corners[1] == h) {
    raster::blit(dst, {clip_.x0, clip_.y0, clip_.x1, clip_.y1}, corners[0], corners[1], fill, blend_);
    return;
  }
  // Texel coordinates in the same corner order. They keep the fractional part edges, while u0 to
  // v1 bound what may be read.
  const double uv[8] = {l, t, l + w, t, l + w, t + h, l, t + h};
  raster::Vertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i].x = corners[2 * i];
    v[i].y = corners[2 * i + 1];
    v[i].u = uv[2 * i];
    v[i].v = uv[2 * i + 1];
  }
  raster::fill_convex(dst, {clip_.x0, clip_.y0, clip_.x1, clip_.y1}, v, 4, fill, blend_);
}

// The part (l, t, w, h) of img, its point (ox, oy) relative to the part's
// top-left corner placed at (x, y), scaled, then rotated about (x, y).
void Renderer::draw_image_ext(const Image& img, double l, double t, double w, double h, double x,
                              double y, double ox, double oy, double xscale, double yscale,
                              double rot, Colour tint, double alpha, bool silhouette) {
  // Clip the part to the image; the origin moves with the cut.
  if (l < 0) { w += l; ox += l; l = 0; }
  // Cutting 3 rows off a part with t = -3, h = 10 and oy = 0 leaves h = 7 and oy = -3, so the
  // remaining rows start 3 below the origin, where they would have been without the cut.
  if (t < 0) { h += t; oy += t; t = 0; }
  // Cutting the right or bottom side does not move the top-left corner, so the origin stays as it
  // is.
  w = std::min(w, img.width - l);
  h = std::min(h, img.height - t);
  // Also catches NaN sizes and parts that lie wholly outside the image, whose size has become zero
  // or negative.
  if (!(w > 0 && h > 0)) return;
  double cs = 1, sn = 0;
  if (rot != 0) {
    cs = std::cos(rot * deg);
    sn = std::sin(rot * deg);
  }
  // The corners relative to the origin point, in the order draw_quad_image expects.
  const double local[8] = {-ox, -oy, w - ox, -oy, w - ox, h - oy, -ox, h - oy};
  double corners[8];
  for (int i = 0; i < 4; ++i) {
    // Scaling comes before rotation, so it acts along the image's own axes; a negative scale
    // mirrors about the origin point.
    double px = local[2 * i] * xscale, py = local[2 * i + 1] * yscale;
    // With y pointing down, these signs turn the image counter-clockwise for a positive angle: at
    // 90 degrees a point 10 to the right of the origin ends up 10 above it.
    double rx = x + px * cs + py * sn, ry = y - px * sn + py * cs;
    transform_.apply(rx, ry);
    corners[2 * i] = rx;
    corners[2 * i + 1] = ry;
  }
  draw_quad_image(img, l, t, w, h, corners, tint, alpha, silhouette);
}

void Renderer::draw_sprite(const Sprite& s, double frame, double x, double y) {
  draw_sprite_ext(s, frame, x, y, 1, 1, 0, c_white, alpha_);
}

void Renderer::draw_sprite_ext(const Sprite& s, double frame, double x, double y, double xscale,
                               double yscale, double rot, Colour tint, double alpha) {
  // Without a frame image nothing is drawn. The sprite's own origin is what lands on (x, y) and
  // what the rotation turns about.
  if (const Image* img = s.frame(frame))
    draw_image_ext(*img, 0, 0, img->width, img->height, x, y, s.xorigin, s.yorigin, xscale, yscale,
                   rot, tint, alpha, false);
}

void Renderer::draw_sprite_part(const Sprite& s, double frame, double left, double top, double w,
                                double h, double x, double y) {
  draw_sprite_part_ext(s, frame, left, top, w, h, x, y, 1, 1, c_white, alpha_);
}

void Renderer::draw_sprite_part_ext(const Sprite& s, double frame, double left, double top,
                                    double w, double h, double x, double y, double xscale,
                                    double yscale, Colour tint, double alpha) {
  // The sprite's origin is not used here: the part's top-left corner goes to (x, y), and
  // draw_image_ext shifts it if the part begins outside the image.
  if (const Image* img = s.frame(frame))
    draw_image_ext(*img, left, top, w, h, x, y, 0, 0, xscale, yscale, 0, tint, alpha, false);
}

void Renderer::draw_sprite_stretched(const Sprite& s, double frame, double x, double y, double w, double h) {
  draw_sprite_stretched_ext(s, frame, x, y, w, h, c_white, alpha_);
}

void Renderer::draw_sprite_stretched_ext(const Sprite& s, double frame, double x, double y,
                                         double w, double h, Colour tint, double alpha) {
  const Image* img = s.frame(frame);
  // An empty image has no size to divide by in the scales below.
  if (!img || img->empty()) return;
  // The scales make the frame fill w by h from its top-left corner: a 32-pixel frame stretched to
  // 80 is scaled by 2.5.
  draw_image_ext(*img, 0, 0, img->width, img->height, x, y, 0, 0, w / img->width, h / img->height,
                 0, tint, alpha, false);
}

void Renderer::draw_sprite_tiled(const Sprite& s, double frame, double x, double y) {
  draw_sprite_tiled_ext(s, frame, x, y, 1, 1, c_white, alpha_);
}

void Renderer::draw_sprite_tiled_ext(const Sprite& s, double frame, double x, double y,
                                     double xscale, double yscale, Colour tint, double alpha) {
  tiles(s, frame, x, y, xscale, yscale, tint, alpha, true, true);
}

void Renderer::draw_background(int bg, double x, double y) {
  draw_background_ext(bg, x, y, 1, 1, 0, c_white, alpha_);
}

void Renderer::draw_background_ext(int bg, double x, double y, double xscale, double yscale, double rot,
                                   Colour tint, double alpha) {
  // Backgrounds are looked up as sprites and drawn from frame 0; an unknown id draws nothing.
  // Going through draw_sprite_ext means the sprite's origin counts here, unlike in the part,
  // stretched and tiled forms.
  if (const Sprite* s = backgrounds_.find(bg)) draw_sprite_ext(*s, 0, x, y, xscale, yscale, rot, tint, alpha);
}

void Renderer::draw_background_part(int bg, double left, double top, double w, double h, double x, double y) {
  draw_background_part_ext(bg, left, top, w, h, x, y, 1, 1, c_white, alpha_);
}

void Renderer::draw_background_part_ext(int bg, double left, double top, double w, double h, double x,
                                        double y, double xscale, double yscale, Colour tint, double alpha) {
  if (const Sprite* s = backgrounds_.find(bg))
    draw_sprite_part_ext(*s, 0, left, top, w, h, x, y, xscale, yscale, tint, alpha);
}

void Renderer::draw_background_stretched(int bg, double x, double y, double w, double h) {
  draw_background_stretched_ext(bg, x, y, w, h, c_white, alpha_);
}

void Renderer::draw_background_stretched_ext(int bg, double x, double y, double w, double h, Colour tint,
                                             double alpha) {
  if (const Sprite* s = backgrounds_.find(bg)) draw_sprite_stretched_ext(*s, 0, x, y, w, h, tint, alpha);
}

void Renderer::draw_background_tiled(int bg, double x, double y) {
  draw_background_tiled_ext(bg, x, y, 1, 1, c_white, alpha_);
}

void Renderer::draw_background_tiled_ext(int bg, double x, double y, double xscale, double yscale,
                                         Colour tint, double alpha) {
  if (const Sprite* s = backgrounds_.find(bg)) tiles(*s, 0, x, y, xscale, yscale, tint, alpha, true, true);
}

void Renderer::draw_room_background(int bg, double x, double y, double xscale, double yscale, Colour tint,
                                    double alpha, bool tile_h, bool tile_v) {
  if (const Sprite* s = backgrounds_.find(bg)) tiles(*s, 0, x, y, xscale, yscale, tint, alpha, tile_h, tile_v);
}

// Maps the target back into room coordinates, finds the first tile that can show there and draws
// from it until the visible box ends. With a direction's flag off, that direction gets one tile,
// at the given offset. The sprite's origin is not used.
void Renderer::tiles(const Sprite& s, double frame, double x, double y, double xscale, double yscale,
                     Colour tint, double alpha, bool tile_h, bool tile_v) {
  const Image* img = s.frame(frame);
  if (!img || img->empty()) return;
  // The cell size is positive even when the image is mirrored, since the loops step forward by it.
  double tw = std::abs(img->width * xscale), th = std::abs(img->height * yscale);
  // Tiles under one unit would make the loops very long or endless; the negated test stops NaN
  // scales too.
  if (!(tw >= 1 && th >= 1)) return;
  // The target's corners in room coordinates bound the tiles to draw.
  const Image& dst = target_image();
  double det = transform_.a * transform_.d - transform_.b * transform_.c;
  // A transform that flattens the plane has no inverse, so no room area can be found for the
  // target.
  if (std::abs(det) < 1e-12) return;
  Transform inv{transform_.d / det, -transform_.b / det, -transform_.c / det, transform_.a / det, 0, 0};
  // The inverse's offset undoes the original one: with scale 2 and offset -200 it is 100, so
  // target x 0 maps back to room x 100.
  inv.tx = -(inv.a * transform_.tx + inv.c * transform_.ty);
  inv.ty = -(inv.b * transform_.tx + inv.d * transform_.ty);
  double xs[4] = {0, double(dst.width), double(dst.width), 0}, ys[4] = {0, 0, double(dst.height), double(dst.height)};
  double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
  // All four corners are needed, because under a rotated view any of them can hold an extreme of
  // the box.
  for (int i = 0; i < 4; ++i) {
    inv.apply(xs[i], ys[i]);
    minx = std::min(minx, xs[i]);
    maxx = std::max(maxx, xs[i]);
    miny = std::min(miny, ys[i]);
    maxy = std::max(maxy, ys[i]);
  }
  // Steps back to the last tile edge at or before the visible box, staying in line with the
  // offset. With x = 10, tw = 32 and minx = 100 the tiles start at 74. floor, unlike a cast, also
  // rounds down when the box begins before x: minx = 0 gives -22.
  double sx = x + std::floor((minx - x) / tw) * tw, sy = y + std::floor((miny - y) / th) * th;
  // A direction that does not tile has its one tile at the offset.
  if (!tile_h) {
    sx = x;
    // Half a tile past the start lets the loop run once, well clear of the rounding that an end
    // exactly one tile away would risk.
    maxx = x + tw / 2;
  }
  if (!tile_v) {
    sy = y;
    maxy = y + th / 2;
  }
  constexpr long max_tiles = 1 << 16;
  // Works out the count in floating point, before anything is drawn, where a huge value cannot
  // overflow. Beyond the limit the whole call draws nothing rather than part of the pattern.
  if ((maxx - sx) / tw * ((maxy - sy) / th) > max_tiles) return;
  // A mirrored tile is drawn from its far corner, so it still fills its cell.
  double ox = xscale < 0 ? img->width : 0, oy = yscale < 0 ? img->height : 0;
  for (double ty = sy; ty < maxy; ty += th)
    for (double tx = sx; tx < maxx; tx += tw)
      draw_image_ext(*img, 0, 0, img->width, img->height, tx, ty, ox, oy, xscale, yscale, 0, tint, alpha, false);
}

// Places the frame as draw_sprite_ext does, but the texels give just the shape: the tint argument
// carries the paint colour, cut to its low 24 bits.
void Renderer::draw_sprite_silhouette(const Sprite& s, double frame, double x, double y,
                                      double xscale, double yscale, double rot, Colour colour,
                                      double alpha) {
  if (const Image* img = s.frame(frame))
    draw_image_ext(*img, 0, 0, img->width, img->height, x, y, s.xorigin, s.yorigin, xscale, yscale,
                   rot, colour & 0xFFFFFF, alpha, true);
}

void Renderer::draw_surface_image(int id, double l, double t, double w, double h, double x,
                                  double y, double xscale, double yscale, double rot, Colour tint,
                                  double alpha) {
  // The surface may be the current target; draw_quad_image then reads from a copy.
  if (const Image* img = surface_image(id))
    draw_image_ext(*img, l, t, w, h, x, y, 0, 0, xscale, yscale, rot, tint, alpha, false);
}

void Renderer::draw_surface(int id, double x, double y) {
  draw_surface_ext(id, x, y, 1, 1, 0, c_white, alpha_);
}

void Renderer::draw_surface_ext(int id, double x, double y, double xscale, double yscale,
                                double rot, Colour tint, double alpha) {
  draw_surface_image(id, 0, 0, surface_width(id), surface_height(id), x, y, xscale, yscale, rot, tint, alpha);
}

void Renderer::draw_surface_part(int id, double left, double top, double w, double h, double x, double y) {
  draw_surface_part_ext(id, left, top, w, h, x, y, 1, 1, c_white, alpha_);
}

void Renderer::draw_surface_part_ext(int id, double left, double top, double w, double h,
                                     double x, double y, double xscale, double yscale, Colour tint,
                                     double alpha) {
  draw_surface_image(id, left, top, w, h, x, y, xscale, yscale, 0, tint, alpha);
}

void Renderer::draw_surface_stretched(int id, double x, double y, double w, double h) {
  draw_surface_stretched_ext(id, x, y, w, h, c_white, alpha_);
}

void Renderer::draw_surface_stretched_ext(int id, double x, double y, double w, double h,
                                          Colour tint, double alpha) {
  int sw = surface_width(id), sh = surface_height(id);
  // Skips a missing surface, whose sides read as zero, before the divisions.
  if (sw > 0 && sh > 0) draw_surface_image(id, 0, 0, sw, sh, x, y, w / sw, h / sh, 0, tint, alpha);
}

void Renderer::draw_image(const Image& img, double x, double y, double xscale, double yscale,
                          Colour tint, double alpha) {
  draw_image_ext(img, 0, 0, img.width, img.height, x, y, 0, 0, xscale, yscale, 0, tint, alpha, false);
}

// Text --------------------------------------------------------------------------

void Renderer::text(double x, double y, std::string_view s, double sep, double w, double xs,
                    double ys, double angle) {
  // Lays the string out unscaled, then places each glyph relative to (x, y) by alignment, line and
  // pen. Glyphs are drawn in one of two ways: as images rendered at the final size, or as the
  // normal images scaled and rotated with the text. A negative sep stands for the font's own line
  // height.
  Font& font = fonts_->get(font_);
  TextStyle style{sep, w, hash_breaks_};
  std::vector<TextLine> lines = layout_text(font, s, style);
  double lh = sep >= 0 ? sep : font.line_height();
  double total = lh * static_cast<double>(lines.size());
  // Offset of the first line from y. The middle case is floored to a whole unit: three lines of 15
  // give -22.5, which becomes -23.
  double top = valign_ == VAlign::top ? 0 : valign_ == VAlign::middle ? std::floor(-total / 2) : -total;
  // Upright text at one scale draws glyphs rendered at that size, placed
  // where the scaled layout puts them, instead of resampling the glyphs.
  const Transform& t = transform_;
  // The full scale from font pixels to target pixels, the text's own times the view's. The test
  // below needs it to be equal in both directions, positive and without rotation; at a scale of 1
  // the normal glyphs already fit.
  double k = xs * t.a;
  bool resize = angle == 0 && xs == ys && xs > 0 && t.b == 0 && t.c == 0 && t.a == t.d && std::abs(k - 1) > 1e-6;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TextLine& line = lines[i];
    // Each line is aligned by its own width, so centred lines of different lengths share a middle.
    double pen = halign_ == HAlign::left ? 0 : halign_ == HAlign::centre ? std::floor(-line.width / 2) : -line.width;
    double ly = top + lh * static_cast<double>(i);
    for (char32_t c : line.text) {
      const Glyph& g = font.glyph(c);
      // A null result sends this character down the ordinary scaled path, so one string may mix
      // both ways.
      const Glyph* sized = resize ? font.glyph_at_scale(c, k) : nullptr;
      if (sized) {
        if (sized->image && !sized->image->empty()) {
          double px = x + pen * xs, py = y + ly * ys;
          // t refers to transform_ itself, so the position has to be worked out before transform_
          // is reset below.
          t.apply(px, py);
          Transform saved = transform_;
          // The glyph already has its final size, so it is drawn with the identity; the view's
          // scale would otherwise apply twice. The saved transform must go back before the next
          // character.
          transform_ = {};
          // Rounding the pen position keeps the glyph on whole target pixels, so its texels are
          // not resampled.
          draw_image(*sized->image, std::round(px) + sized->left, std::round(py) + sized->top, 1, 1, colour_, alpha_);
          transform_ = saved;
        }
      } else if (g.image && !g.image->empty()) {
        // The glyph's place in the text is passed as a negative origin instead of being added to x
        // and y. Scaling and rotation then act about (x, y) for the whole text, and the letters
        // turn together rather than each about its own corner.
        draw_image_ext(*g.image, 0, 0, g.image->width, g.image->height, x, y, -(pen + g.left),
                       -(ly + g.top), xs, ys, angle, colour_, alpha_, false);
      }
      // Advances in unscaled units, also for glyphs rendered at another size, so line widths agree
      // with the layout. Characters without an image still move the pen.
      pen += g.advance;
    }
  }
}

void Renderer::draw_text(double x, double y, std::string_view s) { text(x, y, s, -1, -1, 1, 1, 0); }

void Renderer::draw_text_ext(double x, double y, std::string_view s, double sep, double w) {
  text(x, y, s, sep, w, 1, 1, 0);
}

void Renderer::draw_text_transformed(double x, double y, std::string_view s, double xscale,
                                     double yscale, double angle) {
  text(x, y, s, -1, -1, xscale, yscale, angle);
}

void Renderer::draw_text_ext_transformed(double x, double y, std::string_view s, double sep,
                                         double w, double xscale, double yscale, double angle) {
  text(x, y, s, sep, w, xscale, yscale, angle);
}

double Renderer::string_width(std::string_view s) { return string_width_ext(s, -1, -1); }
double Renderer::string_height(std::string_view s) { return string_height_ext(s, -1, -1); }

// Measures with the current font and the same style fields that text() lays out with. The result
// is unscaled, so callers of the transformed draws must multiply by their own scale.
double Renderer::string_width_ext(std::string_view s, double sep, double w) {
  return text_width(fonts_->get(font_), s, {sep, w, hash_breaks_});
}

double Renderer::string_height_ext(std::string_view s, double sep, double w) {
  return text_height(fonts_->get(font_), s, {sep, w, hash_breaks_});
}

// Screenshots --------------------------------------------------------------------

bool Renderer::save_frame_png(const std::filesystem::path& path, std::string* error) const {
  // Saves the application surface, whatever target is set at the moment.
  return save_png(frame(), path, error);
}

bool Renderer::save_surface_png(int id, const std::filesystem::path& path, std::string* error) const {
  const Image* img = surface_image(id);
  if (!img) {
    // error may be null, so the message is written just when the caller asked for one; the false
    // result reports the failure either way.
    if (error) *error = "no surface " + std::to_string(id);
    return false;
  }
  return save_png(*img, path, error);
}

}  // namespace eng
