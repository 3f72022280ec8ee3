// The wall spatial index: a uniform grid of cells over the room, each cell
// listing the indexed instances whose bounding box touches it. A query
// visits only the cells under its rectangle, so its cost follows how
// crowded that spot is, not how many pieces the room holds. Private to the
// runtime.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/runtime/runtime.h"

namespace eng {

class SpatialIndex {
 public:
  static constexpr double cell_size = 64;

  // Sizes the grid for a room; every instance must be inserted again.
  void reset(int room_width, int room_height) {
    cols_ = std::max(1, static_cast<int>(std::ceil(room_width / cell_size)));
    rows_ = std::max(1, static_cast<int>(std::ceil(room_height / cell_size)));
    cells_.assign(static_cast<size_t>(cols_) * static_cast<size_t>(rows_), {});
  }

  // `box` empty: the instance leaves the index (no mask, nothing to find).
  void place(Instance& in, const Rect& box) {
    if (in.in_index_) remove(in);
    if (box.empty() || cells_.empty()) return;
    in.cell_x0_ = cell_x(box.left);
    in.cell_x1_ = cell_x(box.right);
    in.cell_y0_ = cell_y(box.top);
    in.cell_y1_ = cell_y(box.bottom);
    for (int cy = in.cell_y0_; cy <= in.cell_y1_; ++cy)
      for (int cx = in.cell_x0_; cx <= in.cell_x1_; ++cx) cell(cx, cy).push_back(&in);
    in.in_index_ = true;
  }

  void remove(Instance& in) {
    if (!in.in_index_) return;
    for (int cy = in.cell_y0_; cy <= in.cell_y1_; ++cy)
      for (int cx = in.cell_x0_; cx <= in.cell_x1_; ++cx) {
        auto& c = cell(cx, cy);
        auto it = std::find(c.begin(), c.end(), &in);
        if (it != c.end()) {
          *it = c.back();
          c.pop_back();
        }
      }
    in.in_index_ = false;
  }

  // fn(Instance&) once for each indexed instance listed under the area.
  template <class Fn>
  void query(const Rect& area, Fn&& fn) {
    if (cells_.empty()) return;
    ++stamp_;
    const int x0 = cell_x(area.left), x1 = cell_x(area.right);
    const int y0 = cell_y(area.top), y1 = cell_y(area.bottom);
    for (int cy = y0; cy <= y1; ++cy)
      for (int cx = x0; cx <= x1; ++cx)
        for (Instance* in : cell(cx, cy)) {
          if (in->query_stamp_ == stamp_) continue;
          in->query_stamp_ = stamp_;
          fn(*in);
        }
  }

 private:
  // Positions beyond the room fall into the edge cells, so nothing is lost.
  int cell_x(double x) const { return to_cell(x, cols_); }
  int cell_y(double y) const { return to_cell(y, rows_); }
  static int to_cell(double v, int count) {
    const double c = std::floor(v / cell_size);
    if (!(c > 0)) return 0;  // also NaN
    return c >= count - 1 ? count - 1 : static_cast<int>(c);
  }
  std::vector<Instance*>& cell(int cx, int cy) { return cells_[static_cast<size_t>(cy * cols_ + cx)]; }

  int cols_ = 0, rows_ = 0;
  std::vector<std::vector<Instance*>> cells_;
  uint64_t stamp_ = 0;
};

}  // namespace eng
