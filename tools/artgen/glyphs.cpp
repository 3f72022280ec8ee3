// The pictograms and plates shared by the interface and the world.
#include "tools/artgen/glyphs.h"

namespace artgen {

namespace {

Sdf chevron(float dir) {
  return unite(capsule({-3 * dir, -7}, {4 * dir, 0}, 2.6f), capsule({4 * dir, 0}, {-3 * dir, 7}, 2.6f));
}

// Everything scales by `s` about `at`. The body is an ellipse whose top is at 0.5 s, cut flat at 6
// s; the head ends at -0.9 s, so a gap of 1.4 s parts the two.
Sdf person(Vec at, float s) {
  return unite(circle(at + Vec{0, -4.5f * s}, 3.6f * s),
               intersect(ellipse(at + Vec{0, 7 * s}, 6.5f * s, 6.5f * s), [=](Vec p) { return p.y - (at.y + 6 * s); }));
}

Sdf gear() {
  std::vector<Sdf> teeth;
  for (int i = 0; i < 8; ++i) teeth.push_back(turned(rbox({0, -8}, {2.2f, 2.6f}, 0.8f), {0, 0}, 45.f * i));
  return subtract(unite(circle({0, 0}, 6.8f), unite(teeth)), circle({0, 0}, 2.8f));
}

}  // namespace

// Shapes are drawn round (0, 0) in a box of about 20 units, y downward, which draw_glyph() scales
// to the wanted size. They hold geometry only, no colour or outline. Lambdas passed to intersect()
// are half planes: p.y - 6, for instance, is negative above y = 6 on screen and keeps that part.
Sdf glyph(Glyph g) {
  switch (g) {
    case Glyph::knife:
      // A kitchen knife, tip up to the right.
      return turned(unite({polygon({{-1, -3.2f}, {7, -3.2f}, {11.5f, -0.5f}, {-1, 2.6f}}),
                           rbox({-2.2f, -0.3f}, {1.3f, 4.2f}, 0.8f), rbox({-7.5f, -0.3f}, {4.5f, 2.4f}, 2)}),
                    {0, 0}, -40);
    case Glyph::hand:
      return unite({rbox({0, 3}, {5.5f, 5.5f}, 3), capsule({-4, -1}, {-4, -6}, 1.6f),
                    capsule({-1.3f, 0}, {-1.3f, -8.5f}, 1.6f), capsule({1.4f, 0}, {1.4f, -8}, 1.6f),
                    capsule({4, 0}, {4, -6.5f}, 1.6f), capsule({5, 4}, {8.5f, 0}, 1.8f)});
    case Glyph::alert:
      // The mark is cut out of the plate, not painted on it, so draw_glyph() leaves outline ink or
      // the background showing there.
      return subtract(subtract(rbox({0, 0}, {8.5f, 8.5f}, 4), capsule({0, -5}, {0, 1}, 1.7f)),
                      circle({0, 5}, 1.8f));
    case Glyph::next: return chevron(1);
    case Glyph::previous: return chevron(-1);
    case Glyph::virus: {
      std::vector<Sdf> s{circle({0, 0}, 5.5f)};
      for (int i = 0; i < 8; ++i) {
        Vec d = rotate({0, -1}, 45.f * i);
        // Each stem starts at 5, inside the body's radius of 5.5, and ends at 8, inside the knob
        // centred at 8.5, so the union has no gaps.
        s.push_back(capsule(d * 5, d * 8, 1.1f));
        s.push_back(circle(d * 8.5f, 1.8f));
      }
      return subtract(unite(s), unite(circle({-2, -1}, 1.3f), circle({2, 1.5f}, 1))); }
    case Glyph::bell:
      return unite({intersect(unite(circle({0, -1}, 6), rbox({0, 3}, {6, 4}, 1)), [](Vec p) { return p.y - 6; }),
                    rbox({0, 6}, {8.5f, 1.4f}, 1.4f), circle({0, 8.5f}, 2), circle({0, -7.5f}, 1.6f)});
    case Glyph::gear: return gear();
    case Glyph::info: return unite(circle({0, -6}, 2.1f), rbox({0, 2.5f}, {2, 6}, 1));
    case Glyph::bars:
      // Centre plus half height is 8 for each bar (4 + 4, 1 + 7, -2 + 10), so they share a base
      // line.
      return unite({rbox({-5.5f, 4}, {2, 4}, 0.8f), rbox({0, 1}, {2, 7}, 0.8f), rbox({5.5f, -2}, {2, 10}, 0.8f)});
    case Glyph::chat:
      return unite(rbox({0, -1.5f}, {8.5f, 6}, 4), polygon({{-5, 3}, {-6, 9}, {1, 3}}));
    case Glyph::cross:
      return unite(capsule({-6, -6}, {6, 6}, 2.3f), capsule({6, -6}, {-6, 6}, 2.3f));
    case Glyph::refresh: {
      // The square takes out the upper right quarter; its side of 12 clears the ring's outer
      // radius of 8. The arrowhead sits at the top end of the arc, its tip on the ring's middle
      // line at y -6.5.
      Sdf arc = subtract(ring(circle({0, 0}, 6.5f), 3), polygon({{0, 0}, {0, -12}, {12, -12}, {12, 0}}));
      return unite(arc, polygon({{-1, -11.5f}, {5.5f, -6.5f}, {-1, -1.5f}}));
    }
    case Glyph::list:
      return unite({capsule({-7, -5}, {7, -5}, 1.6f), capsule({-7, 0}, {7, 0}, 1.6f), capsule({-7, 5}, {7, 5}, 1.6f)});
    case Glyph::people: return unite(person({-4, 0}, 0.85f), person({4.5f, 1}, 0.85f));
    case Glyph::person_plus:
      return unite({person({-3, 0}, 0.95f), capsule({7, -5}, {7, 1}, 1.5f), capsule({4, -2}, {10, -2}, 1.5f)});
    case Glyph::heart:
      return unite({circle({-3.6f, -2.5f}, 4.2f), circle({3.6f, -2.5f}, 4.2f), polygon({{-7.6f, -1}, {7.6f, -1}, {0, 8}})});
    case Glyph::kick:
      return unite({rbox({-3, -1}, {5, 7.5f}, 1.2f), polygon({{3, -4}, {9, 0}, {3, 4}}), capsule({0, 0}, {5, 0}, 1.5f)});
    case Glyph::envelope:
      return subtract(rbox({0, 0}, {8.5f, 6}, 1.5f), unite(capsule({-8, -5}, {0, 1}, 0.9f), capsule({8, -5}, {0, 1}, 0.9f)));
    case Glyph::check: return unite(capsule({-6, 0}, {-2, 5}, 2.3f), capsule({-2, 5}, {7, -5}, 2.3f));
    case Glyph::play: return polygon({{-5, -8}, {8, 0}, {-5, 8}});
    case Glyph::skip: return unite(polygon({{-9, -7}, {0, 0}, {-9, 7}}), polygon({{0, -7}, {9, 0}, {0, 7}}));
    case Glyph::lock:
      // Keeping y < -1 leaves the ring's upper arc as the shackle; the body starts at y -2.5, so
      // the arc's ends are sunk into it.
      return unite(rbox({0, 3}, {7, 5.5f}, 1.5f), intersect(ring(circle({0, -2.5f}, 4.5f), 2.4f), [](Vec p) { return p.y + 1; }));
    case Glyph::globe:
      return subtract(circle({0, 0}, 8.5f), unite({ring(ellipse({0, 0}, 3.5f, 8.5f), 1.3f), capsule({-9, 0}, {9, 0}, 0.65f),
                                                    capsule({-7, -4.5f}, {7, -4.5f}, 0.65f), capsule({-7, 4.5f}, {7, 4.5f}, 0.65f)}));
    case Glyph::door:
      return unite({subtract(rbox({-3, 0}, {5.5f, 9}, 1.2f), circle({-0.5f, 0.5f}, 1.2f)),
                    capsule({3, 0}, {7.5f, 0}, 1.5f), polygon({{6.5f, -4}, {10.5f, 0}, {6.5f, 4}})});
    case Glyph::replay: {
      Sdf arc = subtract(ring(circle({0, 1}, 6.5f), 3), polygon({{0, 1}, {-2, -12}, {-12, -6}}));
      return unite(arc, polygon({{-3, -9}, {4, -5.5f}, {-3, -1}}));
    }
    case Glyph::crown:
      return polygon({{-8, 6}, {-9, -5}, {-4, 0}, {0, -7}, {4, 0}, {9, -5}, {8, 6}});
    case Glyph::enter:
      return unite({subtract(rbox({3, 0}, {5.5f, 9}, 1.2f), rbox({3, 0}, {3.5f, 7}, 0.5f)), capsule({-9, 0}, {-1, 0}, 1.6f),
                    polygon({{-2, -4.5f}, {3, 0}, {-2, 4.5f}})});
    case Glyph::dice:
      return subtract(rbox({0, 0}, {8, 8}, 2.5f), unite({circle({-4, -4}, 1.5f), circle({0, 0}, 1.5f), circle({4, 4}, 1.5f),
                                                          circle({4, -4}, 1.5f), circle({-4, 4}, 1.5f)}));
    case Glyph::shield:
      return polygon({{0, -9}, {8, -6}, {7, 2}, {0, 9}, {-7, 2}, {-8, -6}});
    case Glyph::plus: return unite(capsule({0, -7}, {0, 7}, 2.2f), capsule({-7, 0}, {7, 0}, 2.2f));
    case Glyph::minus: return capsule({-7, 0}, {7, 0}, 2.2f);
    case Glyph::speaker:
      return unite({rbox({-6, 0}, {2.5f, 3.2f}, 0.8f), polygon({{-4.5f, -3}, {1, -8}, {1, 8}, {-4.5f, 3}}),
                    intersect(ring(circle({1, 0}, 5), 1.5f), [](Vec p) { return 2.5f - p.x; }),
                    intersect(ring(circle({1, 0}, 8.5f), 1.5f), [](Vec p) { return 3.5f - p.x; })});
    case Glyph::note:
      return unite({ellipse({-4, 6}, 3.4f, 2.6f), ellipse({5, 4}, 3.4f, 2.6f), capsule({-1, 6}, {-1, -7}, 1.1f),
                    capsule({8, 4}, {8, -9}, 1.1f), polygon({{-2, -8}, {9, -10}, {9, -6}, {-2, -4}})});
    case Glyph::lightning:
      return polygon({{2, -10}, {-6, 1}, {-0.5f, 1}, {-3, 10}, {6, -2}, {0.5f, -2}});
    case Glyph::radar:
      return unite({ring(circle({0, 0}, 8), 1.4f), ring(circle({0, 0}, 4.5f), 1.2f), circle({0, 0}, 1.6f),
                    capsule({0, 0}, {5.5f, -5.5f}, 1.1f), circle({-3, 3.5f}, 1.5f)});
    case Glyph::ear:
      return unite({subtract(ellipse({0, -1}, 6, 8), ellipse({1, -1}, 3, 5)), intersect(ring(circle({-3, -1}, 10), 1.5f), [](Vec p) { return p.x + 9; })});
    case Glyph::footprints:
      return unite({ellipse({-4, -3}, 2.6f, 4), circle({-4, 3.5f}, 1.9f), ellipse({4, 1}, 2.6f, 4), circle({4, 7.5f}, 1.9f)});
    case Glyph::question:
      // With the lower left quarter gone the ring is a hook that ends at (0, 1), where the stem
      // begins.
      return unite({subtract(ring(circle({0, -3.5f}, 4.5f), 3), polygon({{0, -3.5f}, {-9, -3.5f}, {-9, 6}, {0, 6}})),
                    capsule({0, 1}, {0, 3}, 1.5f), circle({0, 7.5f}, 1.8f)});
  }
  // Reached only by a value without a case above, which then shows as a plain dot.
  return circle({0, 0}, 5);
}

void draw_glyph(Canvas& c, Glyph g, Vec centre, float size, Rgba colour) {
  Xform xf;
  xf.origin = centre;
  // `size` must be above zero, since the outline width below is divided by this scale.
  xf.scale = size / 20;
  Sdf s = glyph(g);
  // Divided by the scale here and multiplied by it in fill(), the outline is 1.44 canvas pixels
  // wide at any size. It also grows into cut-outs: at size 20 the envelope's flap lines, 0.9 units
  // to each side, fill with ink.
  c.fill(xf, grow(s, 1.6f / xf.scale * 0.9f), palette::ink);
  c.fill(xf, s, colour);
}

// The shape is in canvas pixels, as `px` is the identity. y0 and y1 set the gradient's ends and
// also place the highlights: with 10 and 50 the gloss stops at y 28 and the rim light starts at
// 30. Each fill lies over the one before, so the ink must come first.
void plate(Canvas& c, const Sdf& shape, Rgba top, Rgba bottom, float y0, float y1, float outline) {
  Xform px;
  c.fill(px, grow(shape, outline), palette::ink);
  c.fill(px, shape, linear({0, y0}, {0, y1}, top, bottom));
  // Gloss: the upper part of the plate, a little lighter.
  c.fill(px, intersect(grow(shape, -1.5f), [=](Vec p) { return p.y - (y0 + (y1 - y0) * 0.45f); }),
         hex(0xffffff), 0.16f);
  c.fill(px, intersect(ring(grow(shape, -1.2f), 1.2f), [=](Vec p) { return (y0 + y1) / 2 - p.y; }),
         hex(0xffffff), 0.25f);
}

void panel(Canvas& c, Vec centre, Vec half, float radius, float opacity) {
  Xform px;
  Sdf s = rbox(centre, half, radius);
  c.fill(px, grow(s, 1.5f), palette::ink, opacity);
  // This lies over the ink, which fills the whole grown box, so a translucent panel is denser here
  // than at its rim: opacity 0.5 on an empty canvas gives alpha 0.75.
  c.fill(px, s, linear({0, centre.y - half.y}, {0, centre.y + half.y}, palette::panel_top, palette::panel_bottom), opacity);
  c.fill(px, ring(grow(s, -2), 1.6f), palette::panel_edge, 0.55f * opacity);
}

}  // namespace artgen
