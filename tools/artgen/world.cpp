// The world: doors, vents, consoles, cameras, walls, props, the task
// screens, the perk effects and the backgrounds.
//
// Sections: helpers; map objects; walls and props; the task screens; perks;
// the recipe table; backgrounds.
#include <tuple>

#include "tools/artgen/glyphs.h"

namespace artgen {

namespace {

using G = Glyph;

// Helpers --------------------------------------------------------------------

Vec size_of(const FrameJob& j) { return {float(j.sprite.width), float(j.sprite.height)}; }

// Fills the shape grown by w in ink first and the paint on top, so only a rim w wide stays dark.
// In the other order the ink would cover the paint. The rim lies outside s, so a shape needs that
// much margin to its sprite's edge.
void outlined(Canvas& c, const Xform& xf, const Sdf& s, const Paint& p, float w = 1.4f) {
  c.fill(xf, grow(s, w), palette::ink);
  c.fill(xf, s, p);
}

Paint metal_paint(float y0, float y1) { return linear({0, y0}, {0, y1}, hex(0xb7c2d3), hex(0x6d7a90)); }

// Map objects ----------------------------------------------------------------

// Two leaves slide in from the ends and meet in the middle on the last
// frame; frame 0 shows only the frame posts. Upright doors run top to
// bottom, the other kind left to right.
void door(Canvas& c, const FrameJob& j) {
  // Both kinds share one drawing laid out along x. An upright door swaps length and thickness here
  // and turns the transform by 90 degrees below.
  const bool upright = j.arg == "upright";
  Vec sz = size_of(j);
  float len = upright ? sz.y : sz.x, thick = upright ? sz.x : sz.y;
  // Runs from 0 on the first frame to 1 on the last. The max keeps a one-frame sprite from
  // dividing by zero, and its t stays 0.
  float t = float(j.frame) / std::max(1, j.sprite.frames - 1);
  // A leaf grows from 4 to half the door's length. For a length of 64 and five frames, frame 2
  // gives 4 + 28 * 0.5 = 18.
  float leaf = 4 + (len / 2 - 4) * t;
  Xform xf;
  if (upright) {
    xf.origin = {sz.x / 2, sz.y / 2};
    xf.degrees = 90;
  } else {
    xf.origin = {sz.x / 2, sz.y / 2};
  }
  float h = len / 2, k = thick / 2 - 3;
  for (float side : {-1.f, 1.f}) {
    // The outer edge is fixed and the inner one moves. With h = 32, a leaf of 4 spans 27 to 31,
    // hidden under the post's 27 to 32. A full leaf of 32 puts the inner edge at -1, so the two
    // leaves overlap by two pixels when closed.
    float outer = side * (h - 1), inner = side * (h - 1 - leaf);
    Sdf s = rbox({(outer + inner) / 2, 0}, {std::abs(outer - inner) / 2, k}, 2.5f);
    outlined(c, xf, s, linear({0, -k}, {0, k}, hex(0xd8dee8), hex(0x8391a6)));
    // Stripes and the edge line appear once there is room for them. The clip trims the slanted
    // stripes to the leaf.
    if (leaf > 10) {
      c.set_clip(xf, s);
      // The stripes are counted from the door's end, not the leaf's, so the pattern stands still
      // while the leaf slides over it.
      for (float x = -h; x < h; x += 8)
        c.fill(xf, polygon({{x, k}, {x + 4, k}, {x + 4 + 2 * k, -k}, {x + 2 * k, -k}}), palette::amber, 0.9f);
      // The clip has to go before the posts are drawn, since they reach outside the leaf.
      c.clear_clip();
      c.fill(xf, capsule({inner + side * 2.5f, -k + 2}, {inner + side * 2.5f, k - 2}, 1), hex(0x2a2f3c));
    }
  }
  // The frame posts at both ends stay put.
  for (float side : {-1.f, 1.f}) outlined(c, xf, rbox({side * (h - 2.5f), 0}, {2.5f, k + 2}, 1.2f), solid(palette::metal_dark));
}

// A floor grate (frame 0) or the open shaft with its lid raised (frame 1).
void vent_lid(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform xf;
  xf.origin = {sz.x / 2, sz.y / 2};
  // The frame sits 2 below the centre, which leaves space above it for the raised lid of the open
  // state.
  Sdf frame = rbox({0, 2}, {sz.x / 2 - 3, sz.y / 2 - 5}, 5);
  outlined(c, xf, frame, solid(hex(0x59657a)));
  // The hole is 4 smaller than the frame on each side, so an even rim shows around it in both
  // states.
  Sdf hole = rbox({0, 2}, {sz.x / 2 - 7, sz.y / 2 - 9}, 3);
  if (j.frame == 0) {
    c.fill(xf, hole, metal_paint(-8, 10));
    for (float x = -14; x <= 14; x += 5) c.fill(xf, capsule({x, -2}, {x, 6}, 1.1f), hex(0x2a2f3c));
  } else {
    // Any frame other than 0 takes this branch. The lid is painted after the dark shaft, so it
    // covers the shaft's upper part.
    c.fill(xf, hole, linear({0, -6}, {0, 10}, hex(0x05070c), hex(0x1a2030)));
    Sdf lid = rbox({0, -7}, {sz.x / 2 - 6, 4}, 2);
    outlined(c, xf, lid, metal_paint(-11, -3));
  }
}

// A desk terminal; the four kinds differ in what their screen shows.
void console(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform xf;
  xf.origin = {sz.x / 2, sz.y / 2};
  // Only the first character counts, read as a digit; an empty argument means kind 1.
  int kind = j.arg.empty() ? 1 : j.arg[0] - '0';
  const uint32_t glow[4] = {0x4fe3a0, 0x4fb8ff, 0xffc84f, 0xff7ab8};
  // The mask keeps the index within the four colours whatever the character was: kind 4 gives 3,
  // and kind 5 would wrap to 0.
  Rgba g = hex(glow[(kind - 1) & 3]);
  outlined(c, xf, rbox({0, 8}, {16, 9}, 3), linear({0, -1}, {0, 17}, hex(0x8a97b0), hex(0x4a5568)));
  c.fill(xf, rbox({0, 5}, {12, 2}, 1), hex(0x2a2f3c));
  for (float x : {-8.f, -3.f, 2.f, 7.f}) c.fill(xf, circle({x, 11.5f}, 1.4f), x > 5 ? palette::danger : g);
  Sdf screen = rbox({0, -9}, {14, 9}, 3);
  outlined(c, xf, screen, solid(hex(0x2f3a52)));
  Sdf glass = rbox({0, -9}, {11.5f, 6.5f}, 2);
  c.fill(xf, glass, linear({0, -15}, {0, -3}, darker(g, 0.55f), darker(g, 0.8f)));
  // What the screen shows may run past the glass, as the grid lines do, so it is clipped until the
  // switch is done.
  c.set_clip(xf, glass);
  switch (kind) {
    case 1:
      // Centre and half height change together, so every bar stands on y = -4.5. Bar 0 is 3 high
      // and bar 4 is 12.6 high, its top cut by the glass.
      for (int i = 0; i < 5; ++i) c.fill(xf, rbox({-8.f + i * 4, -6 - i * 1.2f}, {1.3f, 1.5f + i * 1.2f}, 0.5f), g);
      break;
    case 2:
      for (float x = -12; x < 12; x += 4) c.fill(xf, capsule({x, -16}, {x, -2}, 0.4f), g, 0.5f);
      for (float y = -14; y < -2; y += 4) c.fill(xf, capsule({-12, y}, {12, y}, 0.4f), g, 0.5f);
      c.fill(xf, circle({3, -10}, 2), g);
      break;
    case 3:
      // The wave is twelve straight pieces, each 2 wide. Each starts where the last ended, and the
      // round caps hide the joints.
      for (int i = 0; i < 12; ++i) {
        float x0 = -12 + i * 2.f, x1 = x0 + 2;
        c.fill(xf, capsule({x0, -9 + 4 * std::sin(x0 * 0.7f)}, {x1, -9 + 4 * std::sin(x1 * 0.7f)}, 0.7f), g);
      }
      break;
    // Kind 4 and every unlisted character end here, with two rows of four keys.
    default:
      for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 4; ++k) c.fill(xf, rbox({-7.5f + k * 5, -12 + r * 5.f}, {1.8f, 1.6f}, 0.6f), g);
      break;
  }
  c.clear_clip();
  c.fill(xf, capsule({-9, -13}, {-4, -13}, 0.8f), hex(0xffffff), 0.35f);
}

void security_cameras(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform xf;
  xf.origin = {sz.x / 2, sz.y / 2};
  outlined(c, xf, rbox({0, 10}, {21, 8}, 3), linear({0, 2}, {0, 18}, hex(0x8a97b0), hex(0x4a5568)));
  for (float x : {-13.f, 0.f, 13.f}) {
    Sdf scr = rbox({x, -6}, {6, 7}, 2);
    outlined(c, xf, scr, solid(hex(0x2f3a52)));
    // Growing by a negative amount shrinks the shape, leaving a bezel 1.8 wide around the picture.
    c.fill(xf, grow(scr, -1.8f), linear({0, -12}, {0, 0}, hex(0x3f7fbf), hex(0x173a5e)));
    c.fill(xf, circle({x - 2, -4}, 1.6f), hex(0xc9f1ff), 0.8f);
  }
  c.fill(xf, circle({15, 10}, 2), palette::danger);
}

// The wardrobe terminal of the lobby: a tall kiosk showing a figure.
void customise(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform xf;
  xf.origin = {sz.x / 2, sz.y / 2};
  outlined(c, xf, rbox({0, 2}, {16, 21}, 5), linear({0, -19}, {0, 23}, hex(0x9a6bff), hex(0x5b2fc4)));
  Sdf glass = rbox({0, -4}, {11, 12}, 3);
  c.fill(xf, grow(glass, 1.2f), palette::ink);
  c.fill(xf, glass, linear({0, -16}, {0, 8}, hex(0xe9e2ff), hex(0xb9a6ff)));
  c.set_clip(xf, glass);
  Pose p;
  // The figure's transform is chained to the kiosk's, moved down by 1 and scaled to 0.62. The clip
  // around it keeps the figure inside the glass.
  draw_crew(c, xf.then({0, 1}, 0.62f), "grey", p);
  c.clear_clip();
  for (float x : {-8.f, 0.f, 8.f}) c.fill(xf, circle({x, 16}, 2), x == 0 ? palette::amber : hex(0xffffff));
}

void spawn(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform xf;
  xf.origin = {sz.x / 2, sz.y / 2};
  // Both ellipses are translucent and have no ink rim, so the floor shows through the mark.
  c.fill(xf, ring(ellipse({0, 0}, 14, 6), 1.6f), hex(0x8fb4ff), 0.5f);
  c.fill(xf, ellipse({0, 0}, 9, 3.5f), hex(0x8fb4ff), 0.2f);
}

// Walls and props ------------------------------------------------------------

// A riveted partition panel (the sight-blocking pieces under the hull have
// their own masks, maps.cpp). Corners are rounded on their outer (top-left)
// edge.
void wall(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  const bool corner = j.arg == "corner";
  Xform px;
  // The corner is a strip from x = 16 to the right edge, one from y = 16 to the bottom, and a
  // circle of radius 16 at (16, 16). Together they fill the tile except for the rounded top left.
  Sdf s = corner ? unite(rbox({sz.x / 2 + 8, sz.y / 2}, {sz.x / 2 - 8, sz.y / 2}, 0),
                         unite(rbox({sz.x / 2, sz.y / 2 + 8}, {sz.x / 2, sz.y / 2 - 8}, 0), circle({16, 16}, 16)))
                 : rbox({sz.x / 2, sz.y / 2}, {sz.x / 2, sz.y / 2}, 0);
  Rgba top = hex(0x7d8aa3), bottom = hex(0x55617a);
  c.fill(px, s, linear({0, 0}, {0, sz.y}, top, bottom));
  // The ring follows the shape shrunk by 1, which pulls the dark stroke inward from the tile's
  // edge.
  c.fill(px, ring(grow(s, -1), 2), palette::ink, 0.55f);
  // The half-plane is negative, that is inside, where y is below 14. It keeps the light line to
  // the upper part of the panel.
  c.fill(px, intersect(ring(grow(s, -3.5f), 1.2f), [](Vec p) { return p.y - 14; }), hex(0xffffff), 0.18f);
  // The rivet positions are fixed for a tile of 32. A corner leaves out the one at (6, 6): it lies
  // 14.1 from the arc's centre, and its own radius of 1.5 would bring it to 15.6, almost on the
  // rounded edge.
  for (Vec r : {Vec{6, 6}, Vec{26, 6}, Vec{6, 26}, Vec{26, 26}})
    if (!(corner && r.x < 10 && r.y < 10)) c.fill(px, circle(r, 1.5f), darker(bottom, 0.4f));
}

void knife(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform xf;
  xf.origin = {sz.x / 2, sz.y / 2};
  Sdf blade = polygon({{-2, -2.5f}, {8, -2.5f}, {11.5f, 0}, {8, 2.5f}, {-2, 2.5f}});
  outlined(c, xf, blade, linear({0, -3}, {0, 3}, hex(0xffffff), hex(0x9aa6b8)), 1);
  outlined(c, xf, rbox({-7, 0}, {4.5f, 2.2f}, 1.5f), solid(hex(0x7d4a22)), 1);
  // The guard comes last because it hides the join: the handle ends at x = -2.5, the blade starts
  // at -2, and the guard spans -3.5 to -1.5.
  outlined(c, xf, rbox({-2.5f, 0}, {1, 3.5f}, 0.6f), solid(palette::metal_dark), 0.8f);
}

void blood(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform xf;
  xf.origin = {sz.x / 2, sz.y / 2};
  // The ellipses merge into one pool and the circles are loose drops around it. As a single shape
  // they take one fill.
  Sdf s = unite({ellipse({0, 0}, 13, 7), ellipse({-9, 3}, 7, 4), ellipse({9, -3}, 6, 3.5f), circle({-17, -4}, 2.2f),
                 circle({17, 5}, 1.8f), circle({14, -8}, 1.3f), circle({-13, 8}, 1.5f)});
  c.fill(xf, s, palette::blood);
  c.fill(xf, ellipse({-3, -2}, 5, 2), lighter(palette::blood, 0.3f), 0.7f);
}

// A small flame flickering on its own six frames.
void small_flame(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform xf;
  // The origin is near the bottom edge and the flame rises towards negative y, so its foot stays
  // put while the tip moves.
  xf.origin = {sz.x / 2, sz.y - 2};
  // One full turn is spread over the frames, 60 degrees apart for six. Sway and height both repeat
  // within that turn, so the last frame leads back into the first.
  float t = j.frame * 6.2831853f / std::max(1, j.sprite.frames);
  float sway = 1.5f * std::sin(t), tall = 1 + 0.12f * std::sin(2 * t + 1);
  // At any scale the round base touches y = 0, so the nested tongues share one foot. The sideways
  // shift of the tip isn't scaled, so all tips lean by the same number of pixels.
  auto tongue = [&](float scale) {
    return unite(circle({0, -5 * scale}, 5 * scale),
                 polygon({{-5 * scale, -5 * scale}, {sway * 2, -19 * scale * tall}, {5 * scale, -5 * scale}}));
  };
  // The tongues go from largest to smallest; each hotter colour covers the middle of the one
  // before.
  c.fill(xf, grow(tongue(1), 1), hex(0xb83a12), 0.9f);
  c.fill(xf, tongue(1), hex(0xff7a2a));
  c.fill(xf, tongue(0.62f), hex(0xffd24a));
  c.fill(xf, tongue(0.3f), hex(0xfff7d0));
}

void prop(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform xf;
  // Props are placed by the sprite's own origin, not its centre, so most of each shape has
  // negative y and stands above that point.
  xf.origin = {float(j.sprite.xorigin), float(j.sprite.yorigin)};
  if (j.arg == "crate") {
    Sdf box = rbox({0, -8}, {15, 14}, 3);
    outlined(c, xf, box, linear({0, -22}, {0, 6}, hex(0xc98a52), hex(0x8a5428)));
    c.fill(xf, ring(grow(box, -3), 1.4f), hex(0x5e3a1c), 0.8f);
    // The diagonal plank is cut to the box, otherwise its rounded ends would stick out at the
    // corners.
    c.fill(xf, intersect(box, capsule({-15, 6}, {15, -22}, 1.6f)), hex(0x5e3a1c), 0.8f);
  } else if (j.arg == "plant") {
    // Five leaves fan out from -52 to 52 degrees around a point just inside the pot. The pot is
    // drawn after them and covers their feet.
    for (int i = -2; i <= 2; ++i) {
      Sdf leaf = turned(ellipse({0, -20}, 3.5f, 10), {0, -8}, i * 26.f);
      // For i = -1 the remainder is -1, which still counts as true, so the two greens alternate on
      // both sides of the middle leaf.
      outlined(c, xf, leaf, solid(i % 2 ? hex(0x3fae5a) : hex(0x5ad17a)), 1.1f);
    }
    outlined(c, xf, polygon({{-9, -9}, {9, -9}, {6, 4}, {-6, 4}}), linear({0, -9}, {0, 4}, hex(0xe07a4a), hex(0xa84a24)));
  } else {
    Sdf drum = rbox({0, -12}, {11, 16}, 5);
    outlined(c, xf, drum, linear({-11, 0}, {11, 0}, hex(0x4fb8ff), hex(0x1f6fae)));
    for (float y : {-20.f, -4.f}) c.fill(xf, capsule({-11, y}, {11, y}, 1.2f), hex(0x173a5e));
    // The glyph takes canvas coordinates, not xf, so the prop's origin is added by hand.
    draw_glyph(c, G::lightning, xf.origin + Vec{0, -12}, 12, palette::amber);
  }
  (void)sz;
}

// The task screens -----------------------------------------------------------

void task_screen(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform px;
  Sdf bezel = rbox({sz.x / 2, sz.y / 2}, {sz.x / 2 - 2, sz.y / 2 - 2}, 14);
  c.fill(px, grow(bezel, 1.5f), palette::ink);
  c.fill(px, bezel, linear({0, 0}, {0, sz.y}, hex(0x56637c), hex(0x2e3647)));
  // The glass starts at y = 22 and ends 14 above the bottom, which leaves the wider strip on top
  // for the three lamps at y = 8.
  Sdf glass = rbox({sz.x / 2, sz.y / 2 + 4}, {sz.x / 2 - 12, sz.y / 2 - 18}, 8);
  c.fill(px, glass, linear({0, 14}, {0, sz.y}, hex(0x10324a), hex(0x071522)));
  c.set_clip(px, glass);
  // The scan lines span the whole width and start above the glass; the clip trims them to it.
  for (float y = 14; y < sz.y; y += 4) c.fill(px, capsule({0, y}, {sz.x, y}, 0.5f), hex(0x4fe3ff), 0.06f);
  c.clear_clip();
  c.fill(px, ring(glass, 1.5f), hex(0x4fe3ff), 0.5f);
  for (float x : {18.f, 28.f, 38.f}) c.fill(px, circle({x, 8}, 3), x == 18 ? palette::danger : x == 28 ? palette::amber : palette::good);
}

void folder_icon(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform xf;
  xf.origin = {sz.x / 2, sz.y / 2};
  if (j.frame == 1) {  // back with its tab
    // Body and tab are united before outlining, so the ink runs round both and not between them.
    outlined(c, xf, unite(rbox({0, 1}, {19, 13}, 3), rbox({-11, -12}, {7, 3}, 2)), solid(hex(0xd99a2b)));
  } else {             // front flap, lower part only, so a figure can walk in
    Sdf flap = polygon({{-20, -2}, {20, -2}, {18, 14}, {-18, 14}});
    outlined(c, xf, flap, linear({0, -2}, {0, 14}, hex(0xffd36b), hex(0xf0a83a)));
    c.fill(xf, capsule({-16, 1.5f}, {16, 1.5f}, 0.8f), hex(0xffffff), 0.45f);
  }
}

void virus(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  draw_glyph(c, G::virus, {sz.x / 2, sz.y / 2}, 30, palette::good);
}

// Frame 0 the frame, 1 the fill (stretched by the game), 2 the back.
void upload_bar(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform px;
  // All three frames build on this one shape, so they line up when laid over each other. A frame
  // beyond 2 draws nothing.
  Sdf bar = rbox({sz.x / 2, sz.y / 2}, {sz.x / 2 - 1, sz.y / 2 - 1}, 4);
  if (j.frame == 0) c.fill(px, ring(bar, 1.8f), hex(0xe9f6ff));
  if (j.frame == 1) c.fill(px, bar, linear({0, 0}, {0, sz.y}, hex(0x8ff0b0), hex(0x25a152)));
  if (j.frame == 2) c.fill(px, bar, hex(0x0b1a26), 0.9f);
}

void arrow(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform xf;
  xf.origin = {sz.x / 2, sz.y / 2};
  Rgba col = j.arg == "vent" ? palette::danger : j.arg == "perk" ? hex(0x4fe3ff) : palette::amber;
  // The shaft ends at x = 1.5 and the head starts at 1. That overlap makes them one shape with a
  // single outline, reaching 11.5 to either side of the centre.
  Sdf s = unite(polygon({{1, -7.5f}, {11.5f, 0}, {1, 7.5f}}), rbox({-5, 0}, {6.5f, 3}, 1.5f));
  outlined(c, xf, s, linear({0, -8}, {0, 8}, lighter(col, 0.3f), col), 1.5f);
}

// The faces of the download screen: the imposter's (red glass) and the
// one shown before the uploader is known.
void task_face(Canvas& c, const FrameJob& j) {
  const bool imposter = j.arg == "imposter";
  // Everything in the face hangs on the job's own placement, enlarged 2.2 times.
  Xform xf = j.at.then({-1.2f, 5}, 2.2f);
  // The clip keeps what lies above y = 3.2 in the face's scaled coordinates, so the figure is cut
  // off below the head.
  c.set_clip(xf, [](Vec p) { return p.y - 3.2f; });
  Pose p;
  p.legs = false;
  draw_crew(c, xf, imposter ? "black" : "grey", p);
  c.clear_clip();
  // Painted after the figure and the clip, so this larger visor lies on top of both and isn't cut.
  Sdf visor = rbox({4, -5.6f}, {5.8f, 4.6f}, 4);
  c.fill(xf, visor, imposter ? linear({0, -10}, {0, -2}, hex(0xff8a8a), hex(0xb3122a))
                             : linear({0, -10}, {0, -2}, hex(0x9aa6b8), hex(0x4a5568)));
  if (!imposter) draw_glyph(c, G::question, j.at.origin + Vec{6, -8}, 16);
  if (imposter) c.fill(xf, capsule({1.4f, -8.2f}, {6, -8.2f}, 1.1f), hex(0xffffff), 0.7f);
}

// Perks ------------------------------------------------------------------------

// A boot print pointing right (the game turns it), alternating feet.
void footprint(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform xf;
  // Even frames sit 3 above the middle line and odd ones 3 below, which gives the left and right
  // foot of a track.
  xf.origin = {sz.x / 2, sz.y / 2 + (j.frame % 2 ? 3.f : -3.f)};
  Rgba col = j.arg == "white" ? hex(0xffffff) : hex(0x1b1e2b);
  c.fill(xf, ellipse({2, 0}, 4.5f, 2.8f), col, 0.8f);
  c.fill(xf, ellipse({-4.5f, 0}, 2.4f, 2.2f), col, 0.8f);
}

void ripple(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Xform xf;
  xf.origin = {sz.x / 2, sz.y / 2};
  // Counting from 1 keeps the ring from starting at nothing. With four frames t goes 0.25, 0.5,
  // 0.75, 1, and the outer radius grows from 7.5 to 18.
  float t = float(j.frame + 1) / j.sprite.frames;
  Rgba col = j.arg == "mark" ? hex(0xff9f40) : hex(0x8fd8ff);
  // The ring thins and fades as it widens, down to an opacity of 0.15 on the last frame. Half the
  // height makes it look flat on the ground.
  c.fill(xf, ring(ellipse({0, 0}, 4 + 14 * t, (4 + 14 * t) * 0.5f), 2.4f - t), col, 1 - t * 0.85f);
  // The inner ring exists only early on. The limit of 0.6 also keeps its opacity, 0.8 - t, above
  // zero.
  if (t < 0.6f) c.fill(xf, ring(ellipse({0, 0}, 2 + 9 * t, (2 + 9 * t) * 0.5f), 1.6f), col, 0.8f - t);
}

// HUD icons of the scan perks: frames 0-2 idle, 3-5 something found.
void perk_hud(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Vec mid{sz.x / 2, sz.y / 2};
  const bool active = j.frame >= 3;
  int step = j.frame % 3;
  Xform px;
  c.fill(px, circle(mid, 18), palette::ink, 0.75f);
  c.fill(px, circle(mid, 16.5f), active ? hex(0x3a1620) : hex(0x10243a), 0.9f);
  Rgba col = active ? palette::danger : hex(0x4fe3ff);
  if (j.arg == "electro") {
    // Idle frames keep the bolt at size 22; active ones pulse it through 22, 24 and 26.
    draw_glyph(c, G::lightning, mid, 22 + (active ? step * 2.f : 0), active ? palette::amber : hex(0x8fb4ff));
  } else {
    Xform xf;
    xf.origin = mid;
    c.fill(xf, ring(circle({0, 0}, 12), 1.2f), col, 0.7f);
    c.fill(xf, ring(circle({0, 0}, 6), 1), col, 0.5f);
    // The hand moves 120 degrees a frame. The active set is offset by 60, so it shows 60, 180 and
    // 300, never an idle position.
    float a = 120.f * step + (active ? 60 : 0);
    c.fill(xf, capsule({0, 0}, rotate({0, -13}, a), 1.4f), col);
    // The blip keeps 40 degrees from the hand and swells from 2.2 to 3.4 over the three active
    // frames.
    if (active) c.fill(xf, circle(rotate({0, -8}, a + 40), 2.2f + step * 0.6f), col);
    if (j.arg == "motion") c.fill(xf, circle({0, 0}, 2.5f), col);
  }
  c.fill(px, ring(circle(mid, 17.2f), 1.5f), col, 0.8f);
}

void perk_icon(Canvas& c, const FrameJob& j) {
  Vec sz = size_of(j);
  Vec mid{sz.x / 2, sz.y / 2};
  const std::tuple<std::string_view, G, uint32_t> icons[] = {
      {"footprints", G::footprints, 0x8fb4ff}, {"footsteps", G::speaker, 0xffc84f},
      {"proxy_scan", G::radar, 0x4fe3a0}, {"electrostatic", G::lightning, 0xff9f40}};
  // An argument that matches no name leaves the canvas untouched and reports nothing.
  for (const auto& [name, g, rgb] : icons)
    if (name == j.arg) {
      Xform px;
      c.fill(px, circle(mid, sz.x / 2 - 1), palette::ink);
      c.fill(px, circle(mid, sz.x / 2 - 2.3f), linear({0, 0}, {0, sz.y}, lighter(hex(rgb), 0.3f), darker(hex(rgb), 0.3f)));
      draw_glyph(c, g, mid, sz.x * 0.62f);
    }
}

}  // namespace

// The recipe table -------------------------------------------------------------

bool draw_world(Canvas& c, const FrameJob& j) {
  // A drawing function above is reached through its name here, so a new one needs an entry. The
  // last entry paints nothing on purpose, for sprites that stay blank.
  constexpr Recipe recipes[] = {
      {"door", door}, {"vent_lid", vent_lid}, {"console", console},
      {"security_cameras", security_cameras}, {"customise", customise}, {"spawn", spawn},
      {"wall", wall},
      {"knife", knife}, {"blood", blood}, {"small_flame", small_flame}, {"prop", prop},
      {"task_screen", task_screen}, {"folder_icon", folder_icon}, {"virus", virus},
      {"upload_bar", upload_bar}, {"arrow", arrow}, {"task_face", task_face},
      {"footprint", footprint}, {"ripple", ripple}, {"perk_hud", perk_hud}, {"perk", perk_icon},
      {"empty", [](Canvas&, const FrameJob&) {}},
  };
  return draw_recipe(recipes, c, j);
}

// Backgrounds ------------------------------------------------------------------

namespace {

// Cheap hash noise, the same on every build.
float hash01(int x, int y, int seed) {
  // The arithmetic is unsigned because the products overflow: unsigned values wrap in a defined
  // way, signed ones would not.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // 24 bits fit a float exactly, so the result covers 0 to 1 with both ends included.
  return ((h ^ (h >> 16)) & 0xffffff) / float(0xffffff);
}

// Smooth noise in [0, 1] that repeats every `period` cells, so a picture
// built from it tiles without a seam.
float tiling_noise(float x, float y, int period, int seed) {
  // Floor, not a plain cast, so that negative positions work too: -0.25 belongs to cell -1 with a
  // fraction of 0.75.
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - x0, fy = y - y0;
  // Wraps a cell index into 0 to period - 1, also for negatives: with period 3, -1 becomes 2 and 3
  // becomes 0. This makes opposite edges share their values.
  auto at = [&](int ix, int iy) {
    return hash01(((ix % period) + period) % period, ((iy % period) + period) % period, seed);
  };
  // The curve is flat at 0 and 1, so no creases show along the cell borders.
  auto ease = [](float t) { return t * t * (3 - 2 * t); };
  float u = ease(fx), v = ease(fy);
  float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * u;
  float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * u;
  return top + (bottom - top) * v;
}

// Octaves of tiling noise over the whole tile (u, v in [0, 1)).
float tiling_clouds(float u, float v, int base_period, int seed) {
  float sum = 0, weight = 0, amp = 1;
  // Four octaves with weights 1, 0.5, 0.25 and 0.125. A base of 3 gives periods 3, 6, 12 and 24,
  // whole numbers, so each octave closes at the tile's edge.
  for (int period = base_period; period <= base_period * 8; period *= 2, amp *= 0.5f) {
    sum += amp * tiling_noise(u * period, v * period, period, seed + period);
    weight += amp;
  }
  // Dividing by the weights' sum, 1.875, brings the result back to 0 to 1.
  return sum / weight;
}

// Open space: faint nebula wisps from noise with no short period, and stars
// whose density and brightness vary across the tile, so the large tile
// repeats without a lattice showing. Stars near an edge wrap round.
void space(Canvas& c) {
  const int w = c.width(), h = c.height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float u = float(x) / w, v = float(y) / h;
      // The power pushes middling noise down, so 0.5 becomes about 0.22 and most of the sky stays
      // dark.
      float haze = std::pow(tiling_clouds(u, v, 3, 11), 2.2f);
      float tint = tiling_clouds(u, v, 2, 23);
      Rgba nebula = mix(hex(0x2a1650), hex(0x123a55), tint);
      // Every pixel is written here before any star is blended over it. The nebula's share is
      // capped at 0.55.
      c.put(x, y, mix(hex(0x05081a), nebula, std::clamp(haze * 1.1f, 0.f, 0.55f)));
    }
  // One candidate for each 900 pixels, so 1165 for a tile of 1024 by 1024, before thinning.
  const int stars = w * h / 900;
  for (int i = 0; i < stars; ++i) {
    // The second hash argument picks the property (position, size, tint, chance, brightness), so a
    // star's values don't depend on each other.
    float sx = hash01(i, 1, 7) * w, sy = hash01(i, 2, 7) * h;
    // Fewer stars where the sky is empty: clusters and voids, not an even grid.
    float density = tiling_clouds(sx / w, sy / h, 2, 31);
    // The chance to keep a star is 0.25 in the emptiest sky, 0.6 at a density of 0.5, and certain
    // from about 0.73 up.
    if (hash01(i, 5, 7) > 0.25f + density * density * 1.4f) continue;
    // The sixth power makes large stars rare: a hash of 0.5 gives a radius of just 0.47, out of a
    // range from 0.45 to 1.85.
    float r = 0.45f + 1.4f * std::pow(hash01(i, 3, 7), 6.f);
    float bright = 0.35f + 0.65f * std::pow(hash01(i, 6, 7), 2.f);
    Rgba col = mix(hex(0xffffff), i % 3 ? hex(0x9fc4ff) : hex(0xffe2b8), hash01(i, 4, 7));
    // Tries the star at its own place and shifted by one tile each way, so that one cut at the
    // left edge continues at the right.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        Vec o{sx + dx * w, sy + dy * h};
        if (o.x < -6 || o.y < -6 || o.x > w + 6 || o.y > h + 6) continue;
        int x0 = std::max(0, int(o.x) - 5), y0 = std::max(0, int(o.y) - 5);
        for (int y = y0; y < std::min(h, y0 + 11); ++y)
          for (int x = x0; x < std::min(w, x0 + 11); ++x) {
            float d = length(Vec{x + 0.5f, y + 0.5f} - o);
            // The core fades out across one pixel at the radius, which smooths its edge; the glow
            // falls to zero at four radii. With r = 1 and d = 1 they give 0.5 and 0.19.
            float core = std::clamp(r + 0.5f - d, 0.f, 1.f), glow = 0.25f * std::clamp(1 - d / (r * 4), 0.f, 1.f);
            c.blend(x, y, col, bright * (core + glow));
          }
      }
  }
}

}  // namespace

bool draw_background(Canvas& c, std::string_view recipe) {
  // An unknown recipe returns false with the canvas untouched.
  if (recipe == "space") space(c);
  else return false;
  return true;
}

}  // namespace artgen
