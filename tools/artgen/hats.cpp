// The 14 hats. Each is drawn for the large figure (its head is 38 pixels
// wide) with the hat's origin where it meets the top of the head; the game
// draws it at half size on the walk figures, with the wearer's frame, so
// every frame follows the body's walk bob.
//
// Sections: the hat shapes; the sprite.
#include "tools/artgen/art.h"

namespace artgen {

namespace {

using Draw = void (*)(Canvas&, const Xform&);

const Rgba ink = palette::ink;

// Fills a shape with a top-to-bottom gradient and the common outline.
void part(Canvas& c, const Xform& xf, const Sdf& s, Rgba top, Rgba bottom, float y0, float y1) {
  // The ink goes down first and 2.2 pixels larger all round, so the gradient painted over it
  // leaves a rim. In the other order the ink would hide the fill.
  c.fill(xf, grow(s, 2.2f), ink);
  // y0 and y1 are in the hat's own coordinates, where up is negative. Callers pass roughly the top
  // and bottom of the shape, so the whole gradient shows on it.
  c.fill(xf, s, linear({0, y0}, {0, y1}, top, bottom));
}

// The hat shapes ---------------------------------------------------------------

void cap(Canvas& c, const Xform& xf) {
  // The second shape is a half-plane, negative above y = 2, so the intersection keeps the upper
  // half of the ellipse. Its top is 2 - 15 = -13, where the gradient starts.
  Sdf dome = intersect(ellipse({0, 2}, 17, 15), [](Vec p) { return p.y - 2; });
  Sdf bill = rbox({16, 0}, {10, 2.6f}, 2.6f);
  // Dome and bill are united before outlining, so no ink runs between them. The ring on the next
  // line then puts the edge of the bill back where it crosses the dome.
  part(c, xf, unite(dome, bill), hex(0xff6b5a), hex(0xc9302c), -13, 3);
  c.fill(xf, ring(bill, 1.4f), ink);
  c.fill(xf, circle({0, -12.5f}, 2.5f), hex(0xffffff));
  c.fill(xf, capsule({-9, -6}, {-4, -10}, 1.8f), hex(0xffffff), 0.5f);
}

void tophat(Canvas& c, const Xform& xf) {
  Sdf brim = rbox({0, 0}, {18, 3}, 3);
  // Spans y -24 to 0 and so overlaps the brim, which starts at -3. The overlap lets the two join
  // without a gap.
  Sdf crown = rbox({0, -12}, {11, 12}, 2.5f);
  part(c, xf, unite(brim, crown), hex(0x4a4f63), hex(0x1f2230), -24, 3);
  c.fill(xf, rbox({0, -5}, {11, 2.6f}, 1), hex(0xd8414a));
  c.fill(xf, capsule({-7, -21}, {-7, -9}, 1.4f), hex(0xffffff), 0.25f);
}

void crown(Canvas& c, const Xform& xf) {
  Sdf band = polygon({{-15, 2}, {-17, -14}, {-9, -6}, {0, -18}, {9, -6}, {17, -14}, {15, 2}});
  part(c, xf, band, hex(0xffe27a), hex(0xe0a21a), -18, 2);
  for (Vec g : {Vec{-8, -2}, Vec{0, -3}, Vec{8, -2}}) {
    c.fill(xf, circle(g, 2.6f), ink);
    // The middle gem, at x = 0, is blue and the outer two are red. The ink disc below is 0.8
    // larger in radius, which leaves the rim.
    c.fill(xf, circle(g, 1.8f), g.x == 0 ? hex(0x4fa3ff) : hex(0xe5484d));
  }
  for (Vec tip : {Vec{-17, -14}, Vec{0, -18}, Vec{17, -14}}) c.fill(xf, circle(tip, 2.2f), hex(0xfff3c4));
}

void party(Canvas& c, const Xform& xf) {
  Sdf cone = polygon({{-12, 2}, {12, 2}, {2, -26}, {-2, -26}});
  part(c, xf, cone, hex(0x7ee0ff), hex(0x3a8ef0), -26, 2);
  // The stripes run from x = -20 to 20, well past the cone's 12 on either side, and the clip trims
  // them to its slanted edges.
  c.set_clip(xf, cone);
  for (int i = 0; i < 4; ++i) c.fill(xf, capsule({-20, -22.f + i * 8}, {20, -10.f + i * 8}, 1.8f), hex(0xffd84a));
  // Must come before the pompom: that is centred at y = -27, above the cone's top at -26, and the
  // clip would cut it away.
  c.clear_clip();
  c.fill(xf, circle({0, -27}, 4.4f), ink);
  c.fill(xf, circle({0, -27}, 3.4f), hex(0xff7ac8));
}

void beanie(Canvas& c, const Xform& xf) {
  Sdf dome = intersect(ellipse({0, 2}, 17, 17), [](Vec p) { return p.y - 1; });
  part(c, xf, dome, hex(0x5ad18a), hex(0x2b9a5a), -15, 2);
  // The band covers y -4.2 to 2.2 and so hides the flat cut of the dome at y = 1.
  c.fill(xf, rbox({0, -1}, {17, 3.2f}, 2.5f), hex(0x1f7a47));
  c.fill(xf, ring(rbox({0, -1}, {17, 3.2f}, 2.5f), 1.4f), ink);
  // The ribs lean inwards as they rise: for i = 2 the foot is at x = 10 and the top at x = 8,
  // following the narrowing dome.
  for (int i = -2; i <= 2; ++i) c.fill(xf, capsule({i * 5.f, -4}, {i * 4.f, -12}, 0.9f), hex(0x2b9a5a), 0.8f);
  c.fill(xf, circle({0, -17}, 4.8f), ink);
  c.fill(xf, circle({0, -17}, 3.8f), hex(0xfff1c9));
}

void cowboy(Canvas& c, const Xform& xf) {
  Sdf brim = unite({ellipse({0, -1}, 23, 4), circle({-21, -4}, 3), circle({21, -4}, 3)});
  // The ellipse is centred on the top edge at y = -20, so subtracting it leaves a dent 3.5 deep
  // and 10 wide.
  Sdf crown = subtract(rbox({0, -10}, {11, 10}, 5), ellipse({0, -20}, 5, 3.5f));
  part(c, xf, unite(brim, crown), hex(0xc98a52), hex(0x7d4a22), -20, 3);
  // Uniting brim and crown lost the brim's edge where it passes in front of the crown; this ring
  // draws it again, fainter than the outline.
  c.fill(xf, ring(ellipse({0, -1}, 23, 4), 1.2f), palette::ink, 0.6f);
  c.fill(xf, rbox({0, -4}, {11, 2}, 1), hex(0x3b2414));
  c.fill(xf, capsule({-6, -16}, {-6, -8}, 1.3f), hex(0xffffff), 0.25f);
}

void chef(Canvas& c, const Xform& xf) {
  // Three overlapping circles make the puff. As part of one union with the band they get a single
  // outline, without ink between the lobes.
  Sdf puff = unite({circle({-9, -16}, 8), circle({0, -20}, 9), circle({9, -16}, 8)});
  Sdf band = rbox({0, -4}, {12, 6}, 2);
  part(c, xf, unite(puff, band), hex(0xffffff), hex(0xd6dbe6), -28, 2);
  c.fill(xf, capsule({-6, -8}, {-6, 1}, 0.8f), hex(0xc0c7d4));
  c.fill(xf, capsule({6, -8}, {6, 1}, 0.8f), hex(0xc0c7d4));
}

void wizard(Canvas& c, const Xform& xf) {
  // The last three points bend the tip to the right: the cone narrows to (6, -16) and (1, -20),
  // then runs out to (14, -26).
  Sdf cone = polygon({{-11, 0}, {11, 0}, {6, -16}, {14, -26}, {1, -20}});
  Sdf brim = ellipse({0, 0}, 20, 4);
  part(c, xf, unite(cone, brim), hex(0x9a6bff), hex(0x5b2fc4), -26, 3);
  c.fill(xf, star({-2, -9}, 3.6f, 1.6f, 5), hex(0xffe27a));
  c.fill(xf, star({5, -15}, 2.4f, 1.1f, 5), hex(0xffe27a));
}

void halo(Canvas& c, const Xform& xf) {
  Sdf h = ring(ellipse({0, -10}, 14, 4.5f), 3.4f);
  // Drawn from the widest layer inwards: a faint glow, a dark gold rim, then the bright ring. The
  // gold rim stands in for the ink outline, so part() is not used.
  c.fill(xf, grow(h, 6), hex(0xfff3a0), 0.25f);
  c.fill(xf, grow(h, 1.4f), hex(0xb8860b));
  c.fill(xf, h, linear({0, -14}, {0, -6}, hex(0xfff7c2), hex(0xf5c842)));
}

void antenna(Canvas& c, const Xform& xf) {
  Sdf base = intersect(ellipse({0, 2}, 9, 6), [](Vec p) { return p.y - 1; });
  Sdf stalk = capsule({0, -2}, {3, -20}, 1.6f);
  // One outline serves both pieces, while their fills differ: flat metal for the stalk, a gradient
  // for the base. The base is filled last and covers the stalk's foot.
  c.fill(xf, grow(unite(base, stalk), 2.2f), ink);
  c.fill(xf, stalk, palette::metal);
  c.fill(xf, base, linear({0, -4}, {0, 2}, palette::metal, palette::metal_dark));
  c.fill(xf, circle({3, -22}, 9), hex(0xff5c7a), 0.18f);
  c.fill(xf, circle({3, -22}, 6), ink);
  // The gradient's centre lies up and to the left of the ball's, which places the highlight off
  // centre.
  c.fill(xf, circle({3, -22}, 4.8f), radial({2, -23.5f}, 5, hex(0xffd0dc), hex(0xff3d6b)));
}

void flower(Canvas& c, const Xform& xf) {
  c.fill(xf, grow(capsule({4, 1}, {6, -10}, 1.4f), 2), ink);
  c.fill(xf, capsule({4, 1}, {6, -10}, 1.4f), hex(0x3fae5a));
  c.fill(xf, grow(ellipse({11, -5}, 5, 2.4f), 1.8f), ink);
  c.fill(xf, ellipse({11, -5}, 5, 2.4f), hex(0x5ad17a));
  std::vector<Sdf> petals;
  // Petal centres sit 6 from (6, -16), starting with (12, -16). Neighbours are also 6 apart, less
  // than two radii of 4.2, so the petals overlap into a closed ring.
  for (int i = 0; i < 6; ++i) petals.push_back(circle(Vec{6, -16} + rotate({6, 0}, i * 60.f), 4.2f));
  Sdf p = unite(petals);
  c.fill(xf, grow(p, 2), ink);
  c.fill(xf, p, hex(0xffffff));
  c.fill(xf, circle({6, -16}, 4.2f), ink);
  c.fill(xf, circle({6, -16}, 3.3f), hex(0xffc93c));
}

void viking(Canvas& c, const Xform& xf) {
  // The horns are painted before the dome, so the dome and its outline cover their roots and they
  // seem to grow from behind it.
  Sdf horn_l = polygon({{-14, -6}, {-20, -14}, {-24, -26}, {-18, -18}, {-10, -12}});
  Sdf horn_r = polygon({{14, -6}, {20, -14}, {24, -26}, {18, -18}, {10, -12}});
  part(c, xf, unite(horn_l, horn_r), hex(0xfff6dc), hex(0xd9c9a0), -26, -6);
  Sdf dome = intersect(ellipse({0, 2}, 17, 17), [](Vec p) { return p.y - 2; });
  part(c, xf, dome, hex(0xc7d0dc), hex(0x7b8798), -15, 2);
  c.fill(xf, rbox({0, 0}, {17, 2.5f}, 1.5f), hex(0xb08d57));
  c.fill(xf, rbox({0, -7}, {2, 8}, 1), hex(0xb08d57));
  for (float x : {-11.f, -5.f, 5.f, 11.f}) c.fill(xf, circle({x, 0}, 1), hex(0x6b5531));
}

void propeller(Canvas& c, const Xform& xf) {
  Sdf dome = intersect(ellipse({0, 2}, 17, 15), [](Vec p) { return p.y - 2; });
  c.fill(xf, grow(dome, 2.2f), ink);
  // The wedge edges are 30 long and the dome's radii are 17 and 15, so it is this clip that gives
  // the colours their curved rim.
  c.set_clip(xf, dome);
  const uint32_t wedges[4] = {0xe5484d, 0xf6d33c, 0x3a6ff0, 0x2fb457};
  for (int i = 0; i < 4; ++i)
    c.fill(xf, polygon({{0, 2}, rotate({0, 30}, 180 + 45.f * i - 22.5f) + Vec{0, 2},
                        rotate({0, 30}, 180 + 45.f * (i + 1) - 22.5f) + Vec{0, 2}}),
           hex(wedges[i]));
  c.fill(xf, polygon({{0, 2}, {-40, 2}, {-40, -40}}), hex(wedges[0]));
  c.fill(xf, polygon({{0, 2}, {40, 2}, {40, -40}}), hex(wedges[3]));
  // The shaft and blades rise above the dome's top at y = -13, so the clip has to go before they
  // are drawn.
  c.clear_clip();
  c.fill(xf, capsule({0, -13}, {0, -18}, 1.5f), ink);
  Sdf blades = unite(ellipse({-8, -19}, 8, 2.2f), ellipse({8, -19}, 8, 2.2f));
  c.fill(xf, grow(blades, 1.6f), ink);
  c.fill(xf, blades, hex(0xff9f40));
  c.fill(xf, circle({0, -19}, 2.2f), ink);
}

void pirate(Canvas& c, const Xform& xf) {
  Sdf body = polygon({{-22, 0}, {-16, -10}, {-8, -16}, {0, -18}, {8, -16}, {16, -10}, {22, 0}, {0, -4}});
  part(c, xf, body, hex(0x3a3f52), hex(0x191b26), -18, 0);
  c.fill(xf, capsule({-20, -1}, {20, -1}, 1.4f), hex(0xf6d33c));
  c.fill(xf, circle({0, -10}, 3.4f), hex(0xffffff));
  c.fill(xf, capsule({-4, -5}, {4, -7.5f}, 0.9f), hex(0xffffff));
  c.fill(xf, capsule({4, -5}, {-4, -7.5f}, 0.9f), hex(0xffffff));
  c.fill(xf, circle({-1.2f, -10.5f}, 0.8f), ink);
  c.fill(xf, circle({1.2f, -10.5f}, 0.8f), ink);
}

// Maps the name in a job's `arg` to its drawing function. A new hat needs an entry here, or
// draw_hat will not find it.
constexpr std::pair<std::string_view, Draw> hats[] = {
    {"cap", cap},         {"tophat", tophat}, {"crown", crown},   {"party", party},
    {"beanie", beanie},   {"cowboy", cowboy}, {"chef", chef},     {"wizard", wizard},
    {"halo", halo},       {"antenna", antenna}, {"flower", flower}, {"viking", viking},
    {"propeller", propeller}, {"pirate", pirate},
};

}  // namespace

// The sprite -------------------------------------------------------------------

bool draw_hat(Canvas& c, const FrameJob& j) {
  // False means that nothing was drawn, either because the job is for another key or, at the end,
  // because the hat's name is not in the table.
  if (j.key != "hat") return false;
  for (const auto& [name, draw] : hats)
    if (name == j.arg) {
      // Two hat pixels per walk pixel: the bob is doubled. Frames past the
      // walk cycle (vent poses) sit still.
      draw(c, j.at.then({0, -2 * walk_bob(j.frame)}, 1));
      return true;
    }
  return false;
}

}  // namespace artgen
