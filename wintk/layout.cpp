// The box layout of a window tree: a measure pass from the leaves up that
// turns size specs, paddings, texts and children into content sizes and
// render ranges, then a place pass from the root down.
//
//   size specs   wle_set_renderwh
//   text         fonts resolved at each use, measured only when changed
//   measure      the work list with tween copies, by kind
//   cells        wle_element_position
//   place        rows, columns, overlapping containers, scroll boxes, each
//                in three runs (to-copies, from-copies, the elements)
#include <algorithm>
#include <cmath>

#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "wintk/element.h"

namespace wintk {

namespace {

// A finite number, so sums and shares of unbounded ranges stay plain arithmetic: a row of two such
// children just has a maximum of 131070 plus margins.
constexpr double kUnbounded = 65535;

bool text_kind(int k) { return k == et_text || k == et_label || k == et_textbox; }
// These kinds have their children measured and placed. A kind missing here, such as an arrow, is a
// leaf to both passes.
bool holder_kind(int k) {
  return k == et_multielement || k == et_container || k == et_canvas || k == et_scrollbox;
}

// One axis of a size setting: the case picked by the nearest integer.
void resolve_size(double size, double content, double pad, double lower, double preferred, double& lo,
                  double& hi) {
  // Rounding only picks the case. A size that matches none of the three is fixed and keeps its
  // fraction: 120.4 with 10 of padding makes both ends 130.4.
  switch (whole32(std::round(size))) {
    case size_min: lo = hi = content + pad; break;
    case size_max: lo = content + pad; hi = kUnbounded; break;  // no padding on "unbounded"
    case size_preferred: lo = lower + pad; hi = preferred + pad; break;
    default: lo = hi = size + pad;
  }
}

}  // namespace

int Toolkit::kind_of(int id) const { return whole32(store_[id].slots[slot::element_type].num()); }

// The three named values are tested before the clamp, so they match whatever their sign. Any other
// value below -1 becomes -1, and the rest pass through as font numbers.
int Toolkit::resolve_font(double value) const {
  int f = whole32(value);
  if (f == font_title) return g_.f_title;
  if (f == font_text) return g_.f_text;
  if (f == font_small) return g_.f_small;
  return f < -1 ? -1 : f;
}

// -- Size specs -----------------------------------------------------------------------

void Toolkit::wle_set_renderwh(int id, double wspec, double hspec, double cw, double ch) {
  set_renderwh(rec(id), wspec, hspec, cw, ch);
}

// Turns both size settings into the render ranges that the parent's measure and place steps read.
// The caller decides what counts as content, which matters only for the minimum and maximum cases.
void Toolkit::set_renderwh(Element& e, double wspec, double hspec, double cw, double ch) {
  auto n = [&](int s) { return e.slots[s].num(); };
  double lo, hi;
  resolve_size(wspec, cw, n(slot::padding_left) + n(slot::padding_right), n(slot::min_width),
               n(slot::preferred_width), lo, hi);
  e.slots[slot::render_min_width] = lo;
  e.slots[slot::render_max_width] = hi;
  resolve_size(hspec, ch, n(slot::padding_top) + n(slot::padding_bottom), n(slot::min_height),
               n(slot::preferred_height), lo, hi);
  e.slots[slot::render_min_height] = lo;
  e.slots[slot::render_max_height] = hi;
}

// -- Measure ------------------------------------------------------------------------------

void Toolkit::measure_text(int id) {
  Element& e = store_[id];
  // Cleared here so the text is not measured again on every layout. Code that changes the text or
  // its font must set the flag again for new sizes to be taken.
  e.slots[slot::content_changed] = 0;
  eng::Font& font = renderer_.fonts().get(resolve_font(e.slots[slot::font].num()));
  const std::string text = e.slots[slot::text].str();
  if (truthy(e.slots[slot::text_wrapping])) {
    eng::TextStyle widest, placed;
    widest.wrap_width = 1;  // every word on its own line
    // The width it received last time; below 1 it still wraps, at 1.
    placed.wrap_width = std::max(1.0, e.slots[slot::x2].num() - e.slots[slot::x1].num());
    // Width and height come from different wraps. The width is that of the longest word, the least
    // a wrapped text needs, while the height counts the lines at the width it was last placed in.
    e.slots[slot::content_w] = eng::text_width(font, text, widest);
    e.slots[slot::content_h] = eng::text_height(font, text, placed);
  } else {
    e.slots[slot::content_w] = eng::text_width(font, text);
    e.slots[slot::content_h] = eng::text_height(font, text);
  }
}

// Needs the children's render ranges to be up to date, so children must be measured before their
// holder. It fills the content slots and then derives this element's own render range from them.
void Toolkit::measure(int id) {
  const int k = kind_of(id);
  if (text_kind(k) && truthy(store_[id].slots[slot::content_changed])) measure_text(id);
  Element& e = store_[id];
  auto n = [&](int s) { return e.slots[s].num(); };
  if (text_kind(k) || k == et_arrow) {
    // Runs even when the text was not measured again, so a changed size setting or padding still
    // takes effect.
    set_renderwh(e, n(slot::width), n(slot::height), n(slot::content_w), n(slot::content_h));
    e.slots[slot::content_min_w] = e.slots[slot::content_w];
    e.slots[slot::content_min_h] = e.slots[slot::content_h];
    return;
  }
  if (!holder_kind(k)) return;  // a spinner keeps its render ranges
  const bool row = k == et_multielement;
  // Rows add up widths and take the tallest height, stacks add up heights and take the widest
  // width, and overlapping holders take the largest of both.
  const bool stacked = !row && !truthy(e.slots[slot::overlapping]);
  double min_w = 0, max_w = 0, min_h = 0, max_h = 0;
  for (int c : child_list(id)) {
    const auto& cs = store_[c].slots;
    double hm = cs[slot::margin_left].num() + cs[slot::margin_right].num();
    double vm = cs[slot::margin_top].num() + cs[slot::margin_bottom].num();
    // Margins are added to both ends of the range, so they take up room without making the child
    // any more stretchable.
    double a = cs[slot::render_min_width].num() + hm, b = cs[slot::render_max_width].num() + hm;
    double c1 = cs[slot::render_min_height].num() + vm, d = cs[slot::render_max_height].num() + vm;
    if (row) {
      min_w += a, max_w += b;
      min_h = std::max(min_h, c1), max_h = std::max(max_h, d);
    } else {
      min_w = std::max(min_w, a), max_w = std::max(max_w, b);
      if (stacked) min_h += c1, max_h += d;
      else min_h = std::max(min_h, c1), max_h = std::max(max_h, d);
    }
  }
  // Both sums are kept because the place pass needs them: the minimum to find the spare room, the
  // maximum to divide it by.
  e.slots[slot::content_w] = max_w;
  e.slots[slot::content_h] = max_h;
  e.slots[slot::content_min_w] = min_w;
  e.slots[slot::content_min_h] = min_h;
  if (row || k != et_scrollbox)
    set_renderwh(e, n(slot::width), n(slot::height), min_w, min_h);
  else
    set_renderwh(e, n(slot::width), n(slot::height), max_w, 64);
}

// -- Cells ---------------------------------------------------------------------------------

int Toolkit::wle_element_position(int id, double cx1, double cy1, double cx2, double cy2, double w,
                                  double h, int force) {
  return place_cell(rec(id), cx1, cy1, cx2, cy2, w, h, force);
}

// The result says which flow the element takes room in: 1 along a row, 2 down a stack. Callers
// move their cursor only on their own bit, so floating and centred elements leave the following
// siblings where they are.
int Toolkit::place_cell(Element& e, double cx1, double cy1, double cx2, double cy2, double w, double h,
                        int force) {
  const bool center = truthy(e.slots[slot::center]);
  const bool hfloat = truthy(e.slots[slot::horizontal_float]);
  const bool vfloat = truthy(e.slots[slot::vertical_float]);
  // A tweening element is not moved in run 0, but its flags are still returned. Without them the
  // siblings after it would slide into its room.
  if (force == 0 && e.tween) return center ? 0 : (hfloat ? 0 : 1) + (vfloat ? 0 : 2);
  // Offsets are fractions of the room, not pixels: 0.1 in a room 800 wide shifts by 80. They move
  // the element without changing the flow.
  const double xo = e.slots[slot::x_offset].num() * runtime_.room_width();
  const double yo = e.slots[slot::y_offset].num() * runtime_.room_height();
  if (center) {
    double mx = (cx1 + cx2) / 2, my = (cy1 + cy2) / 2;
    e.slots[slot::x1] = mx + xo - w / 2;
    e.slots[slot::x2] = mx + xo + w / 2;
    e.slots[slot::y1] = my + yo - h / 2;
    e.slots[slot::y2] = my + yo + h / 2;
    return 0;
  }
  int flags = 0;
  if (hfloat) {
    e.slots[slot::x1] = cx2 + xo - w;
    e.slots[slot::x2] = cx2 + xo;
  } else {
    e.slots[slot::x1] = cx1 + xo;
    e.slots[slot::x2] = cx1 + xo + w;
    flags |= 1;
  }
  if (vfloat) {
    e.slots[slot::y1] = cy2 + yo - h;
    e.slots[slot::y2] = cy2 + yo;
  } else {
    e.slots[slot::y1] = cy1 + yo;
    e.slots[slot::y2] = cy1 + yo + h;
    flags |= 2;
  }
  return flags;
}

// -- Place ------------------------------------------------------------------------------------

// Run 2 places the to-copies of tweening children, run 1 their from-copies,
// run 0 the elements themselves (a tweening one stays where its tween puts it).
void Toolkit::place_children(int p, int target) {
  // The holder's own rectangle must be set before this runs, since the inner area is cut from it.
  const int k = kind_of(p);
  const auto& ps = store_[p].slots;
  auto n = [&](int s) { return ps[s].num(); };
  const double ix1 = n(slot::x1) + n(slot::padding_left), iy1 = n(slot::y1) + n(slot::padding_top);
  const double ix2 = n(slot::x2) - n(slot::padding_right), iy2 = n(slot::y2) - n(slot::padding_bottom);
  const bool overlapping = k != et_multielement && k != et_scrollbox && truthy(ps[slot::overlapping]);
  // Example: a row 1000 wide inside, with children of 50..50 and 30..65535, has minimum 80 and
  // maximum 65585. The share is 920 / 65585, about 0.014, so the first stays 50 and the second
  // gets about 949. An empty holder has content 0 and takes share 0 instead of dividing by it.
  const double share_w = n(slot::content_w) <= 0 ? 0 : (ix2 - ix1 - n(slot::content_min_w)) / n(slot::content_w);
  const double share_h = n(slot::content_h) <= 0 ? 0 : (iy2 - iy1 - n(slot::content_min_h)) / n(slot::content_h);
  const double scroll_w = n(slot::x2) - n(slot::x1) - n(slot::padding_left) - n(slot::padding_right) - 10;
  const double room_w = runtime_.room_width(), room_h = runtime_.room_height();
  // Children of a scroll box are placed from 0,0 in the box's own coordinates, the others in those
  // of the holder's rectangle.
  double cursor = k == et_multielement ? ix1 : k == et_scrollbox ? 0 : iy1;
  double total = 0;
  for (int child : child_list(p)) {
    const Element& ce = store_[child];
    // A child without a tween stands for itself in all three runs, so siblings of a copy are laid
    // out around that copy.
    const int a = ce.tween && target == 2 ? ce.tween_to : ce.tween && target == 1 ? ce.tween_from : child;
    if (!wle_live(a)) continue;
    auto& cs = store_[a].slots;
    auto c = [&](int s) { return cs[s].num(); };
    const double ml = c(slot::margin_left), mr = c(slot::margin_right);
    const double mt = c(slot::margin_top), mb = c(slot::margin_bottom);
    const double rminw = c(slot::render_min_width), rmaxw = c(slot::render_max_width);
    const double rminh = c(slot::render_min_height), rmaxh = c(slot::render_max_height);
    if (overlapping) {
      if (target == 0 && ce.tween) continue;
      const double xo = c(slot::x_offset) * room_w, yo = c(slot::y_offset) * room_h;
      cs[slot::x1] = ix1 + xo + ml;
      cs[slot::y1] = iy1 + yo + mt;
      // The margins are taken out of the clamped width: inner width 200, range 50..120 and margins
      // of 5 give a width of 110.
      cs[slot::x2] = ix1 + xo - mr + std::min(rmaxw, std::max(rminw, ix2 - ix1));
      cs[slot::y2] = iy1 + yo - mb + std::min(rmaxh, std::max(rminh, iy2 - iy1));
    } else if (k == et_multielement) {
      double w = std::min(rmaxw, rminw + (rmaxw - rminw) * share_w);
      double h = std::min(rmaxh, iy2 - iy1 - mt - mb);
      if (place_cell(store_[a], cursor + ml, iy1 + mt, ix2 - mr, iy2 - mb, w, h, target) & 1)
        cursor += w + ml + mr;
    } else if (k == et_scrollbox) {
      double w = std::min(rmaxw, std::max(rminw, scroll_w));
      // Height is not shared out here, since the list may run past the box: each child gets its
      // full maximum.
      double h = rmaxh;
      if (place_cell(store_[a], ml, cursor + mt, scroll_w - mr, kUnbounded - mb, w, h, target) & 2) {
        cursor += h + mt + mb;
        total += h + mt + mb;
      }
    } else {
      double w = std::min(rmaxw, ix2 - ix1 - ml - mr);
      double h = std::min(rmaxh, rminh + (rmaxh - rminh) * share_h);
      if (place_cell(store_[a], ix1 + ml, cursor + mt, ix2 - mr, iy2 - mb, w, h, target) & 2)
        cursor += h + mt + mb;
    }
  }
  // Replaces the height from the measure pass with the length of the placed list. Run 0 comes
  // last, so its total is the one that stays.
  if (k == et_scrollbox) store_[p].slots[slot::content_h] = total;
}

// -- The whole tree ------------------------------------------------------------------------------

const CacheRow& Toolkit::cache_for(int root) {
  const Element& r = rec(root);
  // A row number may outlive its row, so a failed lookup leads to a rebuild just as -1 does.
  const CacheRow* row = r.cache == -1 ? nullptr : cache_row(r.cache);
  if (!row) row = cache_row(wle_build_cache(root));
  return *row;
}

void Toolkit::wle_position(int root, double x1, double y1, double x2, double y2) {
  const CacheRow& row = cache_for(root);
  // The first entry is the end index, not an element: 4 means elements at 1, 2 and 3.
  const int end = row.ids[0];
  // Measure, leaves first: a tweening element's copies stand in for it
  // (to-copy, then from-copy, in the list; so the from-copy is measured first).
  work_.clear();
  for (int pos = 1; pos < end; ++pos) {
    const Element& e = store_[row.ids[pos]];
    if (e.tween) {
      work_.push_back(e.tween_to);
      work_.push_back(e.tween_from);
    } else {
      work_.push_back(row.ids[pos]);
    }
  }
  // Walking the list backwards reaches children before the holders that add up their ranges.
  for (auto it = work_.rbegin(); it != work_.rend(); ++it)
    if (wle_live(*it)) measure(*it);
  // The root takes the rectangle exactly.
  auto& rs = store_[root].slots;
  // Its render range is not consulted. wle_tick compares these four slots with the region by
  // equality, so storing them unchanged is what keeps an unmoved window from being laid out every
  // frame.
  rs[slot::x1] = x1;
  rs[slot::y1] = y1;
  rs[slot::x2] = x2;
  rs[slot::y2] = y2;
  for (int pos = 1; pos < end; ++pos) {
    int p = row.ids[pos];
    if (!holder_kind(kind_of(p))) continue;
    // Run 0 must be last: children without a tween are written in every run, and their final place
    // has to follow the elements, not the copies.
    for (int target : {2, 1, 0}) place_children(p, target);
  }
}

}  // namespace wintk
