/*
 * Stores a table of Values row by row in one vector, with a cell at row * width + column. get()
 * and set() do the bounds checks that the other calls lean on. Removing or raising a row combines
 * resize(), set() and sort(): a mark in a temporary extra column decides where the row lands.
 */
#include "engine/base/grid.h"

#include <algorithm>
#include <numeric>

namespace eng {

void Grid::resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // With the width unchanged no cell index changes, so rows are added or cut at the end. Otherwise
  // cells move: column 1 of row 2 goes from index 7 at width 3 to 9 at width 4.
  if (width == w_) {
    cells_.resize(static_cast<size_t>(width) * height);
  } else {
    std::vector<Value> next(static_cast<size_t>(width) * height);
    int cw = std::min(width, w_), ch = std::min(height, h_);
    for (int r = 0; r < ch; ++r)
      for (int c = 0; c < cw; ++c)
        next[static_cast<size_t>(r) * width + c] = std::move(cells_[static_cast<size_t>(r) * w_ + c]);
    cells_ = std::move(next);
  }
  w_ = width;
  h_ = height;
}

void Grid::clear(const Value& v) { std::fill(cells_.begin(), cells_.end(), v); }

const Value& Grid::get(int col, int row) const {
  static const Value zero_value;  // immutable
  if (!inside(col, row)) return zero_value;
  return cells_[static_cast<size_t>(row) * w_ + col];
}

void Grid::set(int col, int row, Value v) {
  if (!inside(col, row)) return;
  cells_[static_cast<size_t>(row) * w_ + col] = std::move(v);
}

int Grid::add_row(std::initializer_list<Value> cells) {
  int row = h_;
  resize(w_, h_ + 1);
  int c = 0;
  for (const Value& v : cells) set(c++, row, v);
  return row;
}

void Grid::sort(int col, bool ascending) {
  if (col < 0 || col >= w_ || h_ < 2) return;
  std::vector<int> order(h_);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const Value& va = get(col, a);
    const Value& vb = get(col, b);
    // Swapping the operands, instead of reversing the result, keeps equal rows in order when
    // descending too.
    return ascending ? va < vb : vb < va;
  });
  std::vector<Value> next;
  next.reserve(cells_.size());
  for (int r : order)
    for (int c = 0; c < w_; ++c) next.push_back(std::move(cells_[static_cast<size_t>(r) * w_ + c]));
  cells_ = std::move(next);
}

int Grid::find(int col, const Value& v) const {
  // Without this test a search for 0 in a column outside the grid would match row 0, as get()
  // gives 0 there.
  if (col < 0 || col >= w_) return -1;
  for (int r = 0; r < h_; ++r)
    if (get(col, r) == v) return r;
  return -1;
}

double Grid::column_sum(int col) const {
  double s = 0;
  for (int r = 0; r < h_; ++r) s += get(col, r).num();
  return s;
}

static void sort_on_spare_mark(Grid& g, int row, double mark) {
  int w = g.width();
  g.resize(w + 1, g.height());
  g.set(w, row, mark);
  g.sort(w, true);
}

void remove_row(Grid& g, int row) {
  if (!g.inside(0, row)) return;
  int w = g.width(), h = g.height();
  // Marking row 1 of A, B, C gives 0, 1, 0 and the order A, C, B, so the resize cuts B along with
  // the spare column.
  sort_on_spare_mark(g, row, 1);
  g.resize(w, h - 1);
}

void bring_row_to_top(Grid& g, int row) {
  if (!g.inside(0, row)) return;
  int w = g.width(), h = g.height();
  sort_on_spare_mark(g, row, -1);
  g.resize(w, h);
}

}  // namespace eng
