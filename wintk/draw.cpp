// Drawing one window tree with the engine's renderer: for every element in
// pre-order its decoration (shadow, gradient background, sprite, border),
// then what its kind shows.
//
//   walk         culling by the rounded box, scroll boxes skip their subtree
//   decoration   drop shadow, background and its sprite, border
//   kinds        label and text, arrow, text box, scroll box, spinner
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/base/text.h"
#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "wintk/element.h"

namespace wintk {

namespace {

// Scale factors stay within 0 to 1: a box narrower than its paddings draws
// its text at scale 0 (nothing), never mirrored.
double unit(double k) { return std::clamp(k, 0.0, 1.0); }

}  // namespace

// Paints back to front, so the order matters: shadow, background, sprite, then border. It leaves
// its own colour and alpha in the renderer, so the caller sets both again before it draws the
// content.
void Toolkit::draw_decoration(int id, const DrawBox& b) {
  eng::Renderer& r = renderer_;
  const auto& s = store_[id].slots;
  auto n = [&](int k) { return s[k].num(); };
  const double a = n(slot::alpha);
  if (a <= 0) return;
  if (double d = n(slot::drop_shadow); d != 0) {
    r.set_colour(colour_of(s[slot::drop_shadow_color]));
    r.set_alpha(n(slot::drop_shadow_intensity) * a);
    // The shadow is a stack of translucent boxes, each 2 pixels larger on every side than the
    // last, so the overlap is densest in the middle. A spread of 6 gives three layers, grown by 0,
    // 2 and 4; a spread of 0 draws none, whatever the offset. The cap holds the loop to max_layers
    // rounds.
    const double spread = std::min(n(slot::drop_shadow_spread), 2.0 * max_layers);
    for (double i = 0; i < spread; i += 2)
      r.draw_roundrect(b.x1 + d - i, b.y1 + d - i, b.x2 + d + i, b.y2 + d + i, false);
  }
  const double bg = a * n(slot::background_alpha), bs = n(slot::border_size);
  const bool background = bg > 0.01;
  if (background) {
    r.set_alpha(bg);
    r.draw_rectangle_colour(b.x1 - bs, b.y1 - bs, b.x2 + bs, b.y2 + bs, colour_of(s[slot::background_1]),
                            colour_of(s[slot::background_2]), colour_of(s[slot::background_3]),
                            colour_of(s[slot::background_4]), false);
    draw_background_sprite(id, DrawBox{b.x1 - bs, b.y1 - bs, b.x2 + bs, b.y2 + bs}, bg);
  }
  // The border lies outside the box, one outline per pixel of size, over the margin the background
  // already filled. It takes the background's alpha when there is one: at element alpha 1, a
  // background alpha of 0.5 draws the border at 0.5, while a background alpha of 0 draws it at 1.
  if (bs > 0) {
    r.set_colour(colour_of(s[slot::border_color]));
    r.set_alpha(background ? bg : a);
    for (double i = 1; i <= std::min(bs, double(max_layers)); ++i)
      r.draw_rectangle(b.x1 - i, b.y1 - i, b.x2 + i, b.y2 + i, true);
  }
}

void Toolkit::draw_background_sprite(int id, const DrawBox& area, double alpha) {
  const auto& s = store_[id].slots;
  const double number = s[slot::background_sprite].num();
  if (number == -1 || !options_.sprites) return;
  const eng::Sprite* sp = options_.sprites->find(whole32(number));
  if (!sp || sp->width <= 0 || sp->height <= 0) return;
  const double sw = sp->width, sh = sp->height, W = area.w(), H = area.h();
  eng::Renderer& r = renderer_;
  // An animated sprite shows its first frame.
  switch (whole32(s[slot::background_sprite_fill].num())) {
    case 0: r.draw_sprite_stretched_ext(*sp, 0, area.x1, area.y1, W, H, eng::c_white, alpha); break;
    case 1:
    case 2: {
      // Where the sprite is larger than the area it is cropped at scale 1, and where it is smaller
      // it is stretched to fit, each axis on its own. A sprite 64 wide in an area 40 wide shows 40
      // columns, from column 12 for fill 1 and from 0 for fill 2; in an area 100 wide all 64 show
      // at scale 1.5625.
      const double pw = std::min(sw, W), ph = std::min(sh, H);
      const bool middle = s[slot::background_sprite_fill].num() == 1;
      const double left = middle ? std::max(0.0, sw / 2 - W / 2) : 0, top = middle ? std::max(0.0, sh / 2 - H / 2) : 0;
      if (pw > 0 && ph > 0)
        r.draw_sprite_part_ext(*sp, 0, left, top, pw, ph, area.x1, area.y1, W / pw, H / ph, eng::c_white, alpha);
      break;
    }
    case 3: {
      // The larger ratio covers the area without distortion, and the excess is cut evenly from
      // both sides. A 64x32 sprite on 128x128 gives k = 4, so the 32x32 part at (16, 0) is drawn
      // four times as large.
      const double k = std::max(W / sw, H / sh);
      if (k > 0)
        r.draw_sprite_part_ext(*sp, 0, sw / 2 - W / (2 * k), sh / 2 - H / (2 * k), W / k, H / k, area.x1,
                               area.y1, k, k, eng::c_white, alpha);
      break;
    }
    default: break;
  }
}

void Toolkit::draw_label(int id, const DrawBox& b) {
  eng::Renderer& r = renderer_;
  const auto& s = store_[id].slots;
  auto n = [&](int k) { return s[k].num(); };
  const double ix1 = b.x1 + n(slot::padding_left), iy1 = b.y1 + n(slot::padding_top);
  const double ix2 = b.x2 - n(slot::padding_right), iy2 = b.y2 - n(slot::padding_bottom);
  const double iw = ix2 - ix1, ih = iy2 - iy1;
  const std::string text = s[slot::text].str();
  // The font must be set before the text is measured below, since the scale depends on its
  // metrics.
  r.set_font(resolve_font(n(slot::font)));
  r.set_halign(eng::HAlign::centre);
  r.set_valign(eng::VAlign::middle);
  const double cx = std::round((ix1 + ix2) / 2), cy = std::round((iy1 + iy2) / 2);
  if (truthy(s[slot::text_wrapping])) {
    const double wrap = std::max(1.0, iw);  // never the engine's "no wrapping"
    // Wrapping already fits the width, so only the height decides the scale: 40 pixels of wrapped
    // text in 30 draw at 0.75. From 0.95 up the text is drawn unscaled, except while the element
    // has a tween, when the exact scale is kept.
    double k = unit(std::min(1.0, ih / std::max(1.0, r.string_height_ext(text, -1, wrap))));
    if (!store_[id].tween && k >= 0.95)
      r.draw_text_ext(cx, cy, text, -1, wrap);
    else
      r.draw_text_ext_transformed(cx, cy, text, -1, wrap, k, k, 0);
  } else {
    // A single scale serves both axes, so the tighter one wins: text 200 wide in 150 draws at 0.75
    // even if the height fits. The floor of 1 keeps an empty text from dividing by zero.
    double k = unit(std::min({ih / std::max(1.0, r.string_height(text)), iw / std::max(1.0, r.string_width(text)), 1.0}));
    if (k >= 0.98)
      r.draw_text(cx, cy, text);
    else
      r.draw_text_transformed(cx, cy, text, k, k, 0);
  }
  r.set_halign(eng::HAlign::left);
  r.set_valign(eng::VAlign::top);
}

// Without focus this draws only the text or its tip, shrunk to fit; with focus it adds the
// selection or the caret. It relies on the caller having set the alpha for the text.
void Toolkit::draw_textbox(int id, const DrawBox& b, double a) {
  eng::Renderer& r = renderer_;
  const auto& s = store_[id].slots;
  const std::string text = s[slot::text].str();
  const bool tip = text.empty();
  std::string shown = tip ? s[slot::tip_text].str()
                          : truthy(s[slot::password]) ? std::string(eng::utf8_length(text), '*') : text;
  r.set_font(resolve_font(s[slot::font].num()));
  r.set_colour(colour_of(s[tip ? slot::tip_color : slot::color]));
  r.set_halign(eng::HAlign::centre);
  r.set_valign(eng::VAlign::middle);
  const double raw_w = r.string_width(shown);
  const double tw = std::max(1.0, raw_w), th = std::max(1.0, r.string_height(shown));
  const double cx = std::floor((b.x1 + b.x2) / 2), cy = std::floor((b.y1 + b.y2) / 2);
  double k = std::min({b.h() / th, b.w() / tw, 1.0});
  if (g_.focus_item != id) {
    k = unit(k);
    if (k >= 0.98) r.draw_text(cx, cy, shown);
    else r.draw_text_transformed(cx, cy, shown, k, k, 0);
    return;
  }
  if (!store_[id].tween && k >= 0.95) k = 1;
  // Always scaled, keeping 4 pixels clear on each side.
  r.draw_text_transformed(cx, cy, shown, unit(std::min(k, (b.w() - 8) / tw)), unit(k), 0);
  const double mid = (b.x1 + b.x2) / 2;
  // Select positions count characters from 1, so 1 is the left edge of the text. With five
  // characters of 10 pixels each, position 3 lies at mid - 25 + 20. A password is measured by its
  // stars, one per character, so the same positions apply.
  auto at = [&](int select) {
    if (tip) return mid;
    size_t chars = static_cast<size_t>(std::max<int64_t>(0, whole(s[select].num() - 1)));
    return mid - raw_w / 2 + r.string_width(eng::utf8_substr(shown, 0, chars));
  };
  const double p1 = at(slot::select1), p2 = at(slot::select2);
  // Differing ends mean a selection, tinted over the text already drawn; equal ends mean a caret,
  // shown for 400 ms of every 900.
  if (s[slot::select1] != s[slot::select2]) {
    r.set_colour(colour_of(s[slot::select_color]));
    r.set_alpha(0.3 * a);
    r.draw_rectangle(p1, b.y1 + 2, p2, b.y2 - 2, false);
  } else if (runtime_.platform().now_ms() % 900 < 400) {  // the caret blinks
    r.set_colour(eng::c_black);
    r.set_alpha(a);
    r.draw_line(p1, b.y1 + 2, p1, b.y2 - 2);
  }
}

void Toolkit::draw_scrollbox(int id, const DrawBox& b, double a) {
  eng::Renderer& r = renderer_;
  const auto& s = store_[id].slots;
  const int surface = store_[id].surface;
  if (surface == -1 || !r.surface_exists(surface)) {
    if (g_.debug_mode) {
      r.draw_line(b.x1, b.y1, b.x2, b.y2);
      r.draw_line(b.x1, b.y2, b.x2, b.y1);
    }
    return;
  }
  // The surface holds the visible band only, so its part starts at its top.
  r.draw_surface_part_ext(surface, 0, 0, std::min<double>(r.surface_width(surface), b.w() - 10),
                          std::min<double>(r.surface_height(surface), b.h()), b.x1, b.y1, 1, 1, eng::c_white, a);
  r.set_colour(eng::c_black);
  r.set_alpha((0.1 + 0.1 * s[slot::drag_scroll].num()) * a);
  r.draw_rectangle(b.x2 - 10, b.y1, b.x2, b.y2, false);
  // The thumb's travel is the height it leaves free, scaled by how far the content is scrolled.
  // With height 200, content 600, bar 50 and scroll 200 it sits at 150 * 200 / 400 = 75. Content
  // that fits gets no thumb, which also keeps the divisor above zero.
  const double fh = std::fabs(b.h()), content = s[slot::content_h].num(), bar = s[slot::scrollbar_height].num();
  if (content > fh) {
    double t = std::max(0.0, (fh - bar) * s[slot::scroll].num() / (content - fh));
    r.draw_rectangle(b.x2 - 10, b.y1 + t, b.x2, b.y1 + t + bar, false);
  }
}

void Toolkit::draw_spinner(int id, const DrawBox& b) {
  const double mx = (b.x1 + b.x2) / 2, my = (b.y1 + b.y2) / 2;
  // The figure is laid out on a 48-unit square: a ring of radius 16 with circles of radius 6 down
  // to 2 reaches 22 units from the middle, so it stays inside the box. A 96x96 box gives k = 2.
  const double k = std::min(b.w(), b.h()) / 48, g = store_[id].slots[slot::animation].num();
  for (int i = 0; i < 5; ++i) {
    // The animation slot is an angle in degrees; each smaller circle trails the one before by 36.
    // Subtracting the sine makes a growing angle turn anticlockwise on a screen whose y runs down.
    double rad = (g - 36 * i) * std::numbers::pi / 180;
    renderer_.draw_circle(mx + 16 * k * std::cos(rad), my - 16 * k * std::sin(rad), (6 - i) * k, false);
  }
}

void Toolkit::wle_draw(int root, double, int cull) {
  // The row is a flat list of the tree: entry 0 holds the position just past the last element, the
  // ids start at 1, and skip gives the position where the walk resumes after an element's subtree.
  const CacheRow& row = cache_for(root);
  const int end = row.ids[0];
  const double room_w = runtime_.room_width(), room_h = runtime_.room_height();
  eng::Renderer& r = renderer_;
  int pos = 1;
  while (pos < end) {
    const int id = row.ids[pos];
    const auto& s = store_[id].slots;
    DrawBox b{std::round(s[slot::x1].num()), std::round(s[slot::y1].num()), std::round(s[slot::x2].num()),
          std::round(s[slot::y2].num())};
    // Culling drops the whole subtree, so a child inside the room is not drawn when its parent
    // lies outside. Rounding comes first: a box from 10.2 to 10.4 becomes empty and is skipped.
    // With cull 0 neither test applies.
    if (cull && (b.x1 >= room_w || b.y1 >= room_h || b.x2 <= 0 || b.y2 <= 0 || b.x2 <= b.x1 || b.y2 <= b.y1)) {
      pos = row.skip[pos];
      continue;
    }
    const int k = kind_of(id);
    if (k != et_container) draw_decoration(id, b);
    const double a = k == et_container ? 1 : s[slot::alpha].num();
    // This must follow the decoration, which changes both settings; the kinds below draw with
    // them.
    r.set_alpha(a);
    r.set_colour(colour_of(s[slot::color]));
    switch (k) {
      case et_label:
      case et_text: draw_label(id, b); break;
      case et_arrow: {
        const double cx = (b.x1 + b.x2) / 2, cy = (b.y1 + b.y2) / 2, len = s[slot::arrow_length].num();
        r.draw_arrow(cx, cy - len / 2, cx, cy + len / 2, s[slot::arrow_size].num());
        break;
      }
      case et_textbox: draw_textbox(id, b, a); break;
      case et_scrollbox:
        draw_scrollbox(id, b, a);
        pos = row.skip[pos];  // its children are drawn into its surface
        continue;
      case et_spinner: draw_spinner(id, b); break;
      default: break;
    }
    ++pos;
  }
}

}  // namespace wintk
