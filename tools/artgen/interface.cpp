// The interface sprites: buttons, icons, panels, fields, tags, stars and
// the other pieces of the menus and the HUD. Labels are drawn by the game
// over these, so they carry pictograms only and read in every language.
//
// Sections: helpers; buttons and icons; panels and fields; badges and
// marks; flags; menu pieces; the recipe table.
#include <tuple>

#include "tools/artgen/glyphs.h"

namespace artgen {

namespace {

using G = Glyph;

// Helpers --------------------------------------------------------------------

struct Frame {
  // Kept as floats so that halving an odd size keeps its half pixel: a frame 45 wide has its
  // middle at 22.5.
  float w, h;
  Vec mid() const { return {w / 2, h / 2}; }
};

Frame frame_of(const FrameJob& j) { return {float(j.sprite.width), float(j.sprite.height)}; }

// A pill (fully rounded box) inset by `inset` pixels from the frame.
Sdf pill(Frame f, float inset = 2, float radius = -1) {
  // A negative radius asks for fully round ends and becomes the smaller half extent. A 40 x 20
  // frame with inset 2 gives half extents 18 and 8, hence radius 8.
  Vec half{f.w / 2 - inset, f.h / 2 - inset};
  return rbox(f.mid(), half, radius < 0 ? std::min(half.x, half.y) : radius);
}

// The two ends of a plate's vertical gradient.
struct Tone {
  Rgba top, bottom;
};
const Tone blue{palette::button_top, palette::button_bottom};
const Tone red{hex(0xff6b6b), hex(0xc62f3a)};
const Tone green{hex(0x6fe08f), hex(0x25a152)};
const Tone amber{hex(0xffd36b), hex(0xe0931f)};
const Tone teal{hex(0x5fe0d2), hex(0x1f9e9a)};
const Tone orange{hex(0xffa25a), hex(0xdb5d23)};
const Tone purple{hex(0xb28cff), hex(0x6b43d6)};
const Tone pink{hex(0xff9fd2), hex(0xd84f9a)};
const Tone slate{hex(0x8a97b0), hex(0x55617a)};
const Tone dim{hex(0x5b6275), hex(0x3b4050)};

// The gradient spans the frame's height, not the shape's. A small shape in a tall frame therefore
// shows just the part of the gradient at its own height.
void tone_plate(Canvas& c, const Sdf& s, Tone t, Frame f) { plate(c, s, t.top, t.bottom, 0, f.h); }

// A round plate filling the frame with a pictogram on it.
void badge(Canvas& c, const FrameJob& j, float inset, Tone t, G g, float size) {
  Frame f = frame_of(j);
  // The radius comes from the width alone, so the frame must be at least as tall as it is wide or
  // the circle is cut off.
  tone_plate(c, circle(f.mid(), f.w / 2 - inset), t, f);
  draw_glyph(c, g, f.mid(), size);
}

// Buttons and icons ---------------------------------------------------------

// The six round action buttons of the HUD.
void action_buttons(Canvas& c, const FrameJob& j) {
  // The position in this list is the frame number in the sprite, so reordering the entries changes
  // which button the game shows.
  const std::pair<Tone, G> faces[] = {{red, G::knife},  {amber, G::hand}, {orange, G::alert},
                                      {teal, G::next},  {teal, G::previous}, {green, G::virus}};
  Frame f = frame_of(j);
  // The modulus keeps the index inside the list, with frame 6 wrapping to the knife. It has to
  // change together with the number of entries.
  auto [tone, g] = faces[j.frame % 6];
  Sdf disc = circle(f.mid(), f.w / 2 - 2.5f);
  // The shadow is half a pixel larger than the disc and 1.5 lower. It ends 0.5 from the frame's
  // bottom and the disc 2.5, so a sliver two pixels high shows below.
  c.fill(Xform{}, circle(f.mid() + Vec{0, 1.5f}, f.w / 2 - 2), hex(0x000000), 0.25f);
  tone_plate(c, disc, tone, f);
  c.fill(Xform{}, ring(circle(f.mid(), f.w / 2 - 6), 1.5f), hex(0xffffff), 0.25f);
  draw_glyph(c, g, f.mid(), 30);
}

void menu_icons(Canvas& c, const FrameJob& j) {
  const G glyphs[] = {G::bell, G::gear, G::info, G::bars, G::chat, G::cross, G::refresh, G::list};
  Frame f = frame_of(j);
  // Frame 5 is the cross in the list above, the one icon here on a red plate. Moving the cross
  // means changing this number too.
  tone_plate(c, pill(f, 2, 8), j.frame == 5 ? red : blue, f);
  draw_glyph(c, glyphs[j.frame % 8], f.mid(), 19);
}

void log_buttons(Canvas& c, const FrameJob& j) {
  // Chat is listed twice because frames 0 and 1 differ only in the dot drawn below.
  const G glyphs[] = {G::chat, G::chat, G::people, G::person_plus, G::heart};
  Frame f = frame_of(j);
  tone_plate(c, pill(f, 2, 7), j.frame == 4 ? pink : blue, f);
  draw_glyph(c, glyphs[j.frame % 5], f.mid(), 17);
  if (j.frame == 1) {  // a chat line arrived
    Xform px;
    // Centred 6 pixels in from the top right corner with radius 5, the dot stays one pixel inside
    // the frame.
    c.fill(px, circle({f.w - 6, 6}, 5), palette::ink);
    c.fill(px, circle({f.w - 6, 6}, 3.8f), palette::danger);
  }
}

void log_buttons_large(Canvas& c, const FrameJob& j) {
  const std::pair<Tone, G> faces[] = {{slate, G::skip}, {green, G::play}, {red, G::door},
                                      {blue, G::globe}, {purple, G::lock}, {dim, G::skip}};
  Frame f = frame_of(j);
  auto [tone, g] = faces[j.frame % 6];
  tone_plate(c, pill(f, 2), tone, f);
  // Frames 0 and 5 share the skip pictogram; the last one is greyed here to go with its dim plate.
  draw_glyph(c, g, f.mid(), 17, j.frame == 5 ? hex(0x9aa1b0) : hex(0xffffff));
}

void tag_buttons(Canvas& c, const FrameJob& j) {
  const std::pair<Tone, G> faces[] = {{red, G::cross},      {green, G::check}, {pink, G::heart},
                                      {blue, G::person_plus}, {orange, G::kick}, {teal, G::envelope}};
  auto [tone, g] = faces[j.frame % 6];
  badge(c, j, 2, tone, g, 13);
}

void end_buttons(Canvas& c, const FrameJob& j) {
  // Two states: frame 0 is the red door and any other frame the green replay arrow.
  badge(c, j, 2.5f, j.frame == 0 ? red : green, j.frame == 0 ? G::door : G::replay, 28);
}

void host_join(Canvas& c, const FrameJob& j) {
  badge(c, j, 2, j.frame == 0 ? amber : teal, j.frame == 0 ? G::crown : G::enter, 18);
}

// Plain buttons for the game's own labels.
void button(Canvas& c, const FrameJob& j, float radius) {
  Frame f = frame_of(j);
  // The shadow must be laid before the plate. It has the smaller inset and is moved down, so it
  // peeks out below the button.
  c.fill(Xform{}, moved(pill(f, 2, radius), {0, 1.5f}), hex(0x000000), 0.25f);
  tone_plate(c, pill(f, 2.5f, radius), blue, f);
}

void buttons_small(Canvas& c, const FrameJob& j) {
  const Tone tones[] = {blue, green, red, purple, blue};
  Frame f = frame_of(j);
  tone_plate(c, pill(f, 2, 9), tones[j.frame % 5], f);
  // Frames 0 to 2 stay blank, while the purple and the second blue plate carry a pictogram.
  if (j.frame == 3) draw_glyph(c, G::lock, f.mid(), 16);
  if (j.frame == 4) draw_glyph(c, G::globe, f.mid(), 16);
}

void volume(Canvas& c, const FrameJob& j) {
  badge(c, j, 1.5f, j.frame == 0 ? green : red, j.frame == 0 ? G::plus : G::minus, 11);
}

void speaker(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  draw_glyph(c, j.frame == 0 ? G::speaker : G::note, f.mid(), 17);
}

// Three round badges for the info panel's links, drawn large and shown at
// a fifth of their size.
void social(Canvas& c, const FrameJob& j) {
  const std::pair<Tone, G> faces[] = {{teal, G::chat}, {blue, G::people}, {purple, G::list}};
  Frame f = frame_of(j);
  auto [tone, g] = faces[j.frame % 3];
  Xform big;
  big.origin = f.mid();
  // Makes the frame 45 units wide whatever its size in pixels. At a width of 225 the scale is 5,
  // and the ink circle of 21 units has a radius of 105 pixels.
  big.scale = f.w / 45;
  c.fill(big, circle({0, 0}, 21), palette::ink);
  c.fill(big, circle({0, 0}, 19.5f), linear({0, -20}, {0, 20}, tone.top, tone.bottom));
  // draw_glyph takes pixels and is not given `big`, so the size is worked out from the frame's
  // width instead of in the 45 units.
  draw_glyph(c, g, f.mid(), f.w * 0.55f);
}

// Panels and fields ------------------------------------------------------------

void window_panel(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  // The meeting window stands over the map for a whole meeting and is drawn
  // every frame: opaque, its pixels are copied instead of blended.
  panel(c, f.mid(), {f.w / 2 - 3, f.h / 2 - 3}, 14, j.arg == "chat_window" ? 1.f : 0.94f);
  // A title band along the top.
  c.fill(Xform{}, intersect(rbox(f.mid(), {f.w / 2 - 6, f.h / 2 - 6}, 11), [](Vec p) { return p.y - 36; }),
         palette::panel_edge, 0.14f);
  // The title band stops at y = 36; this line covers about 36.2 to 37.8 and so closes it off from
  // below.
  c.fill(Xform{}, capsule({24, 37}, {f.w - 24, 37}, 0.8f), palette::panel_edge, 0.45f);
}

void backing(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  // More see-through than the default opacity of panel().
  panel(c, f.mid(), {f.w / 2 - 2, f.h / 2 - 2}, 10, 0.85f);
}

void field(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  const bool light = j.arg == "chat";
  Sdf s = pill(f, 2, 8);
  Xform px;
  // The pill is inset by 2 and the ink grows it by 1.4, which leaves 0.6 of a pixel before the
  // frame's edge.
  c.fill(px, grow(s, 1.4f), palette::ink);
  // Both variants run from darker at the top to lighter at the bottom, so the field looks sunken
  // where the plates look raised.
  c.fill(px, s, light ? linear({0, 0}, {0, f.h}, hex(0xdfe6f2), hex(0xffffff))
                      : linear({0, 0}, {0, f.h}, hex(0x101a33), hex(0x22325a)));
  // The half-plane keeps the part of the ring above y = 8, so the inner shadow falls along the top
  // edge and not all round.
  c.fill(px, intersect(ring(s, 2.5f), [](Vec p) { return p.y - 8; }), hex(0x000000), 0.12f);
  c.fill(px, ring(grow(s, -1), 1), palette::panel_edge, light ? 0.3f : 0.5f);
}

void player_tag(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  Sdf s = pill(f, 1.5f, 7);
  plate(c, s, hex(0x34466f), hex(0x243357), 0, f.h, 1.4f);
  // Spans x 1.5 to 22.5, so its left side touches the edge of the pill, which is inset by the same
  // 1.5.
  c.fill(Xform{}, circle({12, f.h / 2}, 10.5f), hex(0x000000), 0.25f);
}

void lobby_info(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  plate(c, pill(f, 1.5f, 7), hex(0x34466f), hex(0x243357), 0, f.h, 1.4f);
}

void chat_message(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  plate(c, pill(f, 1.5f, 9), hex(0x3c5285), hex(0x2b3c66), 0, f.h, 1.3f);
}

void chat_select(Canvas& c, const FrameJob& j);

void store_menu(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  panel(c, f.mid(), {f.w / 2 - 3, f.h / 2 - 3}, 14);
  // Frame 0 is the bare panel, without tabs or grid.
  if (j.frame == 0) return;
  Xform px;
  // Four tabs from 150 px left of the centre to 149 px right, 7-33 px down.
  for (int i = 0; i < 4; ++i) {
    // Tabs are 72 wide on a step of 76, which leaves gaps of 4. The first starts at 150 left of
    // the centre.
    float x0 = f.w / 2 - 150 + i * 76, x1 = x0 + 72;
    Sdf tab = rbox({(x0 + x1) / 2, 20}, {(x1 - x0) / 2, 13}, 7);
    c.fill(px, tab, palette::button_bottom, 0.8f);
    c.fill(px, ring(tab, 1.3f), palette::panel_edge, 0.6f);
  }
  if (j.frame == 1) {
    // Preview on the left, item grid on the right.
    Sdf preview = rbox({f.w / 2 - 67, 125}, {58, 78}, 10);
    c.fill(px, preview, hex(0xe9eef8), 0.92f);
    c.fill(px, ring(preview, 1.3f), palette::ink, 0.6f);
    // Reaches from 11 to 159 right of the centre. The preview ends 9 left of it, so 20 pixels
    // separate the two.
    c.fill(px, rbox({f.w / 2 + 85, 125}, {74, 84}, 9), hex(0x000000), 0.2f);
  } else {
    // Without a preview the grid takes the full width, 150 to either side, at the same height as
    // in frame 1.
    c.fill(px, rbox({f.w / 2, 125}, {150, 84}, 9), hex(0x000000), 0.2f);
  }
}

void store_icon(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  Sdf s = pill(f, 2, 7);
  Xform px;
  // Frame 0 is just a border and leaves the inside clear; other frames add an amber wash and a
  // thicker ring.
  if (j.frame == 0) {
    c.fill(px, ring(s, 1.6f), palette::panel_edge, 0.9f);
    // Grown by 1.6, this second ring lies outside the first and sets it off against bright
    // backdrops.
    c.fill(px, ring(grow(s, 1.6f), 1.2f), palette::ink, 0.8f);
  } else {
    c.fill(px, s, palette::amber, 0.35f);
    c.fill(px, ring(s, 2.6f), palette::amber);
  }
}

// A bar with the host's minus and plus buttons (frame 0), a switch that is
// on (1) or off (2), or the bare bar the other players see (3). x is
// counted from the bar's centre, as the game lays its buttons out.
void settings_bar(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  plate(c, pill(f, 1.5f, 7), hex(0x34466f), hex(0x243357), 0, f.h, 1.3f);
  float cx = f.w / 2;
  if (j.frame == 0) {
    // The offsets 60 and 124 are part of the layout the game relies on for its buttons, so moving
    // a disc here means moving the button there.
    for (auto [x, g, t] : {std::tuple{cx + 60, G::minus, red}, std::tuple{cx + 124, G::plus, green}}) {
      tone_plate(c, circle({x, 10.5f}, 8.5f), t, f);
      draw_glyph(c, g, {x, 10.5f}, 9);
    }
    // The well for the value spans 75 to 113 from the centre, between the minus disc, which ends
    // at 68.5, and the plus disc, which starts at 115.5.
    c.fill(Xform{}, rbox({cx + 94, 10.5f}, {19, 7.5f}, 5), hex(0x000000), 0.3f);
  } else if (j.frame == 1 || j.frame == 2) {
    bool on = j.frame == 1;
    // The radius equals the half height, so the ends are semicircles. The switch is centred where
    // frame 0 has its plus button.
    Sdf track = rbox({cx + 124, 10.5f}, {15, 7.5f}, 7.5f);
    Xform px;
    c.fill(px, grow(track, 1.3f), palette::ink);
    c.fill(px, track, on ? palette::good : hex(0x5b6275));
    // The knob sits 7 to either side of the track's centre at 124. With its ink radius of 6.3 it
    // reaches 13.3, inside the track's 15.
    Vec knob{cx + (on ? 131.f : 117.f), 10.5f};
    c.fill(px, circle(knob, 6.3f), palette::ink);
    c.fill(px, circle(knob, 5.3f), hex(0xffffff));
  } else {
    // The same well as in frame 0, so the value stays in place for players who see no buttons.
    c.fill(Xform{}, rbox({cx + 94, 10.5f}, {19, 7.5f}, 5), hex(0x000000), 0.3f);
  }
}

void number_tile(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  plate(c, pill(f, 2, 7), hex(0xf4f7fc), hex(0xc9d3e4), 0, f.h, 1.4f);
}

void joystick(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  Xform px;
  c.fill(px, circle(f.mid(), f.w / 2 - 2), hex(0xffffff), 0.18f);
  c.fill(px, ring(circle(f.mid(), f.w / 2 - 3), 2), hex(0xffffff), 0.6f);
  // The knob has a fixed radius of 15, while the disc and ring around it follow the frame's width.
  c.fill(px, circle(f.mid(), 15), palette::ink, 0.7f);
  c.fill(px, circle(f.mid(), 13.5f), radial(f.mid() + Vec{-4, -4}, 16, hex(0xffffff), hex(0xb9c4d6)), 0.9f);
}

void loading(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  const int dots = 12;
  Xform px;
  for (int i = 0; i < dots; ++i) {
    // Adding `dots` keeps the value from going negative. In frame 0, dot 11 has age 1 and dot 1
    // has age 11, so the tail trails behind the leading dot, and 12 frames make one full turn.
    int age = (j.frame - i + dots) % dots;  // 0 = the leading dot
    Vec p = f.mid() + rotate({0, -17}, 360.f * i / dots);
    // Shrinks from 3.6 at the head to 1.62 at age 11, so the radius stays positive for all twelve
    // dots.
    float r = 3.6f - age * 0.18f;
    c.fill(px, circle(p, r + 1.2f), palette::ink, 0.6f * (1 - age / 12.f));
    // The divisor 11 lets the oldest dot reach the full edge colour, while 13 keeps it faintly
    // visible at an opacity of about 0.15.
    c.fill(px, circle(p, r), mix(hex(0xffffff), palette::panel_edge, age / 11.f), 1 - age / 13.f);
  }
}

// Badges and marks -------------------------------------------------------------

void star_rank(Canvas& c, const FrameJob& j) {
  const uint32_t metals[5][2] = {{0x9aa1b0, 0x5b6275}, {0xf0b27a, 0xa8602c}, {0xf2f5fa, 0x9aa6b8},
                                 {0xffe27a, 0xe0a21a}, {0xb9f6ff, 0x3fb8e4}};
  Frame f = frame_of(j);
  Xform px;
  // A five-pointed star with a point up reaches 9 above its centre but about 7.3 below, so it is
  // moved down by 0.8 to look centred.
  Sdf s = star(f.mid() + Vec{0, 0.8f}, 9, 4.2f, 5);
  c.fill(px, grow(s, 1.4f), palette::ink);
  c.fill(px, s, linear({0, 1}, {0, f.h - 1}, hex(metals[j.frame % 5][0]), hex(metals[j.frame % 5][1])));
  // The lowest rank gets a dark core, which leaves its metal as a border.
  if (j.frame == 0) c.fill(px, grow(s, -2.2f), hex(0x3b4050));
}

void cross_mark(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  draw_glyph(c, G::cross, f.mid(), 26, palette::danger);
}

void voted(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  tone_plate(c, circle(f.mid(), f.w / 2 - 1.5f), green, f);
  draw_glyph(c, G::check, f.mid(), 10);
}

void head_icon(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  Xform xf;
  xf.origin = f.mid() + Vec{-0.5f, 5.5f};
  Pose p;
  p.legs = false;
  // The clip uses `xf` before the 0.85 scale, so it cuts at 2 frame pixels below the origin
  // whatever the size of the figure.
  c.set_clip(xf, [](Vec q) { return q.y - 2; });
  draw_crew(c, xf.then({0, 0}, 0.85f), j.frame == 0 ? "white" : "red", p);
  c.clear_clip();
}

// Flags ------------------------------------------------------------------------

// Simple flags for the four languages, and a globe for "any".
void flag(Canvas& c, Vec at, Vec half, int which) {
  Xform px;
  Sdf shape = rbox(at, half, 4);
  c.fill(px, grow(shape, 1.5f), palette::ink);
  // Stripes and crosses below are drawn larger than the flag, and this clip gives them its rounded
  // corners. Both ways out of the function must clear it.
  c.set_clip(px, shape);
  auto band = [&](float y0, float y1, Rgba col) {
    // y0 and y1 are fractions of the flag's height. With half.y = 10, band(0.25, 0.75) is centred
    // on the flag with half height 5.5; the extra 0.5 makes neighbouring stripes overlap instead
    // of leaving a seam.
    c.fill(px, rbox({at.x, at.y - half.y + (y0 + y1) / 2 * 2 * half.y}, {half.x + 2, (y1 - y0) * half.y + 0.5f}, 0), col);
  };
  switch (which) {
    case 0:  // english: blue field, white and red crosses
      c.fill(px, shape, hex(0x1f3f8f));
      // Both white diagonals are finished before the red ones start. In a single loop the second
      // white bar would cross over the first red one.
      for (float s : {1.f, -1.f}) c.fill(px, capsule(at + Vec{-half.x, -half.y * s}, at + Vec{half.x, half.y * s}, 2.6f), hex(0xffffff));
      for (float s : {1.f, -1.f}) c.fill(px, capsule(at + Vec{-half.x, -half.y * s}, at + Vec{half.x, half.y * s}, 1), hex(0xd22f3a));
      // Again white before red: the horizontal bar is 4.2 against 2.4, which leaves a white border
      // of 1.8 on either side.
      c.fill(px, rbox(at, {half.x + 2, 4.2f}, 0), hex(0xffffff));
      c.fill(px, rbox(at, {6, half.y + 2}, 0), hex(0xffffff));
      c.fill(px, rbox(at, {half.x + 2, 2.4f}, 0), hex(0xd22f3a));
      c.fill(px, rbox(at, {3.5f, half.y + 2}, 0), hex(0xd22f3a));
      break;
    case 1:  // spanish: red, yellow, red
      band(0, 1, hex(0xc8202f));
      // Painted over the full red field, so the middle half turns yellow and a quarter stays red
      // above and below.
      band(0.25f, 0.75f, hex(0xf6c343));
      break;
    case 2:  // portuguese: green and red with a golden disc
      c.fill(px, shape, hex(0xd22f3a));
      c.fill(px, rbox({at.x - half.x * 0.6f, at.y}, {half.x * 0.4f, half.y + 2}, 0), hex(0x1f8a46));
      // The green part ends at 0.2 of the half width left of the centre, and the disc is centred
      // on that border.
      c.fill(px, circle({at.x - half.x * 0.2f, at.y}, half.y * 0.55f), hex(0xf6c343));
      break;
    case 3:  // russian: white, blue, red
      band(0, 0.34f, hex(0xffffff));
      band(0.33f, 0.67f, hex(0x2c5fc9));
      band(0.66f, 1, hex(0xd22f3a));
      break;
    default:
      c.fill(px, shape, linear({0, at.y - half.y}, {0, at.y + half.y}, palette::button_top, palette::button_bottom));
      // The clip goes before the globe is drawn, and the return skips the gloss that the other
      // flags get.
      c.clear_clip();
      draw_glyph(c, G::globe, at, half.y * 1.6f);
      return;
  }
  // Lightens the upper half of the flag, above its centre line.
  c.fill(px, intersect(shape, [&](Vec p) { return p.y - at.y; }), hex(0xffffff), 0.12f);
  c.clear_clip();
}

void languages(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  flag(c, f.mid(), {f.w / 2 - 3, f.h / 2 - 3}, j.frame);
}

void chat_select(Canvas& c, const FrameJob& j) {
  Frame f = frame_of(j);
  panel(c, f.mid(), {f.w / 2 - 1, f.h / 2 - 1}, 8);
  // Options in the order of the chat-language filter: any, then the four.
  const int order[5] = {4, 0, 1, 2, 3};
  // Rows are 27 apart and each flag is 20 high, leaving 7 between them. The first entry of `order`
  // is 4, which falls to the default case of flag() and gives the globe.
  for (int i = 0; i < 5; ++i) flag(c, {f.w / 2, 13.5f + 27 * i}, {f.w / 2 - 5, 10}, order[i]);
}

// Menu pieces ------------------------------------------------------------------

// The mode tiles: imposter side, crew side, random roles, infected.
void modes(Canvas& c, const FrameJob& j) {
  const std::pair<Tone, G> faces[] = {{red, G::knife}, {blue, G::shield}, {purple, G::dice}, {green, G::virus}};
  Frame f = frame_of(j);
  auto [tone, g] = faces[j.frame % 4];
  Sdf tile = rbox(f.mid(), {f.w / 2 - 2.5f, f.h / 2 - 2.5f}, 12);
  plate(c, tile, tone.top, tone.bottom, 0, f.h);
  // Disc and pictogram hang at a fixed 38 from the top, while the strip below is placed from the
  // bottom edge, so a taller tile widens the space between them.
  c.fill(Xform{}, circle({f.w / 2, 38}, 26), hex(0x000000), 0.18f);
  draw_glyph(c, g, {f.w / 2, 38}, 40);
  c.fill(Xform{}, rbox({f.w / 2, f.h - 18}, {f.w / 2 - 10, 10}, 8), hex(0x000000), 0.25f);
}

}  // namespace

bool draw_interface(Canvas& c, const FrameJob& j) {
  // Ties each sprite key to its function. The two plain buttons go through lambdas because
  // button() needs a radius besides the canvas and the job; window_panel and field tell their
  // variants apart by `arg`.
  constexpr Recipe recipes[] = {
      {"buttons", action_buttons}, {"menu_icons", menu_icons}, {"log_buttons", log_buttons},
      {"log_buttons_large", log_buttons_large}, {"tag_buttons", tag_buttons},
      {"end_buttons", end_buttons}, {"host_join", host_join},
      {"button_small", [](Canvas& cv, const FrameJob& jb) { button(cv, jb, 10); }},
      {"button_large", [](Canvas& cv, const FrameJob& jb) { button(cv, jb, 16); }},
      {"buttons_small", buttons_small}, {"volume", volume}, {"speaker", speaker},
      {"social", social}, {"panel", window_panel}, {"backing", backing}, {"field", field},
      {"player_tag", player_tag}, {"lobby_info", lobby_info}, {"chat_message", chat_message},
      {"store_menu", store_menu}, {"store_icon", store_icon}, {"settings_bar", settings_bar},
      {"number_tile", number_tile}, {"joystick", joystick}, {"loading", loading},
      {"star_rank", star_rank}, {"cross", cross_mark}, {"voted", voted},
      {"head_icon", head_icon}, {"languages", languages}, {"chat_select", chat_select},
      {"modes", modes},
  };
  return draw_recipe(recipes, c, j);
}

}  // namespace artgen
