// The crew figures: walk cycles, bodies, vent poses, large figures, heads and
// the colour menu's icons, in the 13 colours, the neutral grey and the
// infected look.
//
// Sections: colours; the figure; the sprite families.
#include <array>

#include "tools/artgen/art.h"

namespace artgen {

// Colours --------------------------------------------------------------------

namespace {

struct NamedColour {
  std::string_view word;
  uint32_t rgb;
};

// Picked to stay apart from each other at 20 pixels and under a grey tint.
constexpr std::array<NamedColour, 15> body_colours{{
    {"blue", 0x3a6ff0},  {"red", 0xe0403c},    {"green", 0x2fb457},  {"pink", 0xf27ec4},
    {"orange", 0xf4922a}, {"yellow", 0xf6d33c}, {"black", 0x3c4353}, {"white", 0xe8edf4},
    {"purple", 0x8b55dd}, {"brown", 0x8e5a36},  {"cyan", 0x3fd8e4},  {"lime", 0x9fe044},
    {"tan", 0xd9b98c},   {"grey", 0x9aa3b0},   {"zombie", 0x86ad62},
}};

}  // namespace

bool body_colour(std::string_view word, Rgba* c) {
  for (const auto& n : body_colours)
    if (n.word == word) {
      *c = hex(n.rgb);
      return true;
    }
  return false;
}

// The figure -----------------------------------------------------------------

// Walk frames 1 to 5 make one step cycle; the game never rests on the last
// frame (it turns it into frame 1), so frame 6 repeats frame 1.
constexpr int walk_cycle = 5;

float walk_phase(int frame) { return float((frame - 1) % walk_cycle) / walk_cycle; }

float walk_bob(int frame) {
  // Lifted when the legs pass under the body, lowest at the widest stride.
  if (frame < 1 || frame > walk_cycle + 1) return 0;
  return std::abs(std::cos(walk_phase(frame) * 6.2831853f));
}

void draw_crew(Canvas& c, const Xform& xf, std::string_view word, const Pose& pose) {
  Rgba base;
  if (!body_colour(word, &base)) base = hex(0xff00ff);
  const bool zombie = word == "zombie";
  const Rgba shade = darker(base, word == "black" ? 0.3f : 0.28f);
  const Rgba light = lighter(base, word == "white" ? 0.6f : 0.38f);
  const Rgba glove = word == "white" ? hex(0xc7d0de) : lighter(base, 0.7f);
  const Rgba boot = word == "black" ? hex(0x23262f) : darker(base, 0.5f);
  const Rgba ink = palette::ink;
  const float b = -pose.bob;

  // Walk cycle: legs and arms swing against each other.
  float swing = 0, lift_front = 0, lift_back = 0;
  if (pose.leg_phase >= 0) {
    float a = pose.leg_phase * 6.2831853f;
    swing = std::sin(a);
    lift_front = 2 * std::max(0.f, std::cos(a));
    lift_back = 2 * std::max(0.f, -std::cos(a));
  }
  // A round helmet on a short suit, arms with mittens, two boots; facing right.
  Sdf helmet = circle({0.5f, -5.2f + b}, 9.8f);
  Sdf visor = rbox({4, -5.6f + b}, {5.8f, 4.6f}, 4);
  Sdf torso = rbox({0, 6.8f + b}, {8.8f, 6.2f}, 4.6f);
  Sdf arm_back = capsule({-4, 3.5f + b}, {-5.5f - 3.5f * swing, 9.5f + b}, 2.6f);
  Sdf arm_front = capsule({3, 3.5f + b}, {5 + 3.5f * swing, 9.5f + b}, 2.6f);
  Sdf hand_back = circle({-5.5f - 3.5f * swing, 10 + b}, 2.8f);
  Sdf hand_front = circle({5 + 3.5f * swing, 10 + b}, 2.8f);
  Sdf leg_back = rbox({-3.6f - 4 * swing, 14.3f - lift_back}, {3.3f, 3}, 2.4f);
  Sdf leg_front = rbox({3.6f + 4 * swing, 14.3f - lift_front}, {3.3f, 3}, 2.4f);
  std::vector<Sdf> parts{helmet, torso, arm_back, arm_front, hand_back, hand_front};
  if (pose.legs) parts.insert(parts.end(), {leg_back, leg_front});

  auto piece = [&](const Sdf& s, const Paint& paint) {
    c.fill(xf, s, paint);
    c.fill(xf, ring(s, 1.1f), ink);
  };
  // One outline round the whole silhouette, then the pieces back to front,
  // each with a thin seam so they read apart.
  c.fill(xf, grow(unite(parts), 1.6f), ink);
  piece(unite(arm_back, hand_back), solid(shade));
  c.fill(xf, hand_back, darker(glove, 0.2f));
  c.fill(xf, ring(hand_back, 1.1f), ink);
  if (pose.legs) {
    piece(leg_back, solid(darker(boot, 0.15f)));
    piece(leg_front, linear({0, 11}, {0, 17}, lighter(boot, 0.2f), boot));
  }
  piece(torso, linear({-5, 1 + b}, {5, 12 + b}, light, base));
  c.fill(xf, subtract(torso, moved(torso, {2, -2})), shade, 0.8f);
  c.fill(xf, rbox({0, 10.5f + b}, {8.6f, 1.1f}, 0.8f), darker(base, 0.4f), 0.8f);
  c.fill(xf, rbox({1.5f, 5.5f + b}, {2.2f, 1.8f}, 0.8f), zombie ? hex(0x4a5a3a) : hex(0xffffff), 0.85f);

  piece(helmet, radial({-2.5f, -10 + b}, 13, light, base));
  c.fill(xf, subtract(helmet, moved(helmet, {2, -2.2f})), shade, 0.85f);
  c.fill(xf, capsule({-5.8f, -8.4f + b}, {-4.2f, -11.4f + b}, 1.2f), hex(0xffffff), 0.45f);

  // The visor: glass for the crew, a dark cracked plate for the infected.
  c.fill(xf, grow(visor, 1.1f), ink);
  if (zombie) {
    c.fill(xf, visor, linear({0, -10 + b}, {0, -2 + b}, hex(0x6b2a3f), hex(0x2a1020)));
    c.fill(xf, capsule({1, -8.5f + b}, {3.5f, -6 + b}, 0.45f), hex(0xe06a6a));
    c.fill(xf, capsule({3.5f, -6 + b}, {2.6f, -3 + b}, 0.45f), hex(0xe06a6a));
    c.fill(xf, circle({6.2f, -6.8f + b}, 1.3f), hex(0xffd25a));
    c.fill(xf, circle({-3.5f, 8 + b}, 1.7f), darker(base, 0.35f), 0.8f);
    c.fill(xf, circle({-5.5f, -3 + b}, 1.3f), darker(base, 0.35f), 0.8f);
  } else {
    c.fill(xf, visor, linear({0, -10.5f + b}, {0, -1.5f + b}, palette::glass_top, palette::glass_bottom));
    c.fill(xf, capsule({1.4f, -8.2f + b}, {6, -8.2f + b}, 1.1f), hex(0xffffff), 0.9f);
    c.fill(xf, circle({8, -4 + b}, 0.8f), hex(0xffffff), 0.7f);
  }
  if (pose.dead_eyes) {
    c.fill(xf, capsule({1.3f, -8.5f + b}, {5.8f, -3.5f + b}, 0.85f), ink);
    c.fill(xf, capsule({5.8f, -8.5f + b}, {1.3f, -3.5f + b}, 0.85f), ink);
  }
  piece(unite(arm_front, hand_front), linear({0, 3 + b}, {0, 10 + b}, base, shade));
  c.fill(xf, hand_front, glove);
  c.fill(xf, ring(hand_front, 1.1f), ink);
}

// The sprite families ----------------------------------------------------------

namespace {

void walk(Canvas& c, const FrameJob& j) {
  Pose p;
  if (j.frame > 0) {
    p.leg_phase = walk_phase(j.frame);
    p.bob = walk_bob(j.frame);
  }
  draw_crew(c, j.at, j.arg, p);
}

// Falls over backwards and ends lying in a small puddle.
void dead(Canvas& c, const FrameJob& j) {
  int last = std::max(1, j.sprite.frames - 1);
  float t = std::min(1.f, float(j.frame) / (last - 1 > 0 ? last - 1 : 1));
  float ease = 1 - (1 - t) * (1 - t);
  if (j.frame >= 2) {
    float grow_t = float(j.frame - 1) / last;
    float rx = 5 + 12 * grow_t;
    c.fill(j.at, ellipse({-2, 15}, rx, rx * 0.32f), palette::blood);
    c.fill(j.at, ellipse({-4, 14}, rx * 0.4f, rx * 0.1f), lighter(palette::blood, 0.35f), 0.7f);
  }
  Pose p;
  p.dead_eyes = j.frame == last;
  draw_crew(c, j.at.then({-2 * ease, 7 * ease}, 1, -88 * ease), j.arg, p);
}

// Frames 0-4 going down, 5 hidden inside, then coming out again.
void vent(Canvas& c, const FrameJob& j) {
  int n = j.sprite.frames;
  int hidden = 5;
  if (j.frame == hidden) return;
  int step = j.frame < hidden ? j.frame : std::max(0, (n - 1 - j.frame) * hidden / std::max(1, n - 1 - hidden));
  float depth = step * 7.5f;
  float open = std::min(1.f, step / 1.5f + 0.15f);
  Sdf hole = ellipse({0, 14}, 13 * open, 4.5f * open);
  if (step > 0) {
    c.fill(j.at, grow(hole, 1.2f), hex(0x3b4252));
    c.fill(j.at, hole, hex(0x0b0e16));
  }
  if (step > 0) c.set_clip(j.at, unite([](Vec p) { return p.y - 14; }, hole));
  Pose p;
  p.bob = -depth;
  p.legs = step < 3;
  draw_crew(c, j.at, j.arg, p);
  c.clear_clip();
  if (step > 0) {
    Sdf front = intersect(ring(hole, 2.2f), [](Vec p) { return 14 - p.y; });
    c.fill(j.at, front, hex(0x5a6478));
  }
}

// The helmet and shoulders, finished with a collar where the suit is cut.
void head(Canvas& c, const FrameJob& j) {
  Xform xf = j.at.then({-1.2f, 5}, 2.2f);
  c.set_clip(xf, [](Vec p) { return p.y - 3.2f; });
  Pose p;
  p.legs = false;
  draw_crew(c, xf, j.arg, p);
  c.clear_clip();
  Rgba base;
  if (!body_colour(j.arg, &base)) base = hex(0xff00ff);
  Sdf collar = rbox({0, 2.6f}, {7.6f, 1.5f}, 1.4f);
  c.fill(xf, grow(collar, 0.9f), palette::ink);
  c.fill(xf, collar, darker(base, 0.35f));
}

// A card in the colour with the head on it; the taken frame is dimmed and
// carries a small closed badge.
void icon(Canvas& c, const FrameJob& j) {
  Rgba base;
  if (!body_colour(j.arg, &base)) base = hex(0xff00ff);
  Vec mid{j.sprite.width / 2.f, j.sprite.height / 2.f};
  Xform px;  // pixel coordinates of the frame
  Sdf card = rbox(mid, {mid.x - 1, mid.y - 1}, 7);
  c.fill(px, card, linear({0, 0}, {0, 34}, lighter(base, 0.55f), lighter(base, 0.2f)));
  c.fill(px, ring(card, 1.5f), palette::ink);
  Pose p;
  p.legs = false;
  draw_crew(c, px.then({mid.x - 0.8f, mid.y + 5.5f}, 1.25f), j.arg, p);
  if (j.frame == 1) {
    c.fill(px, card, hex(0x10131c), 0.55f);
    Sdf badge = circle({26, 26}, 6);
    c.fill(px, grow(badge, 1.2f), palette::ink);
    c.fill(px, badge, palette::danger);
    c.fill(px, capsule({23.5f, 23.5f}, {28.5f, 28.5f}, 1.1f), hex(0xffffff));
    c.fill(px, capsule({28.5f, 23.5f}, {23.5f, 28.5f}, 1.1f), hex(0xffffff));
  }
}

void large(Canvas& c, const FrameJob& j) { draw_crew(c, j.at.then({0, 0}, 2), j.arg, Pose{}); }

}  // namespace

bool draw_figure(Canvas& c, const FrameJob& j) {
  if (j.key == "walk") walk(c, j);
  else if (j.key == "dead") dead(c, j);
  else if (j.key == "vent") vent(c, j);
  else if (j.key == "head") head(c, j);
  else if (j.key == "icon") icon(c, j);
  else if (j.key == "large") large(c, j);
  else return false;
  return true;
}

}  // namespace artgen
