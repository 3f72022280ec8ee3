// Grids and the other containers the game keeps its state in.
//
// A Grid is a table of Values addressed (column, row). Cells added by
// growing hold 0; a read outside the grid gives 0 and a write outside
// changes nothing, so game code that walks past an edge stays harmless.
#pragma once

#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "engine/base/value.h"

namespace eng {

class Grid {
 public:
  Grid() = default;
  Grid(int width, int height) { resize(width, height); }

  int width() const { return w_; }
  int height() const { return h_; }
  // Either way: new cells hold 0, cut cells are gone. Negative sizes are 0.
  void resize(int width, int height);
  void clear(const Value& v = Value());

  const Value& get(int col, int row) const;
  void set(int col, int row, Value v);
  double num(int col, int row) const { return get(col, row).num(); }
  bool inside(int col, int row) const { return col >= 0 && row >= 0 && col < w_ && row < h_; }

  // Appends one row (cells beyond the given ones hold 0); returns its index.
  int add_row(std::initializer_list<Value> cells = {});

  // Stable sort of all rows on one column: rows with equal keys keep their
  // order, which the game's row removal depends on.
  void sort(int col, bool ascending);
  // The first row whose cell in col equals v, or -1.
  int find(int col, const Value& v) const;
  double column_sum(int col) const;

 private:
  int w_ = 0, h_ = 0;
  std::vector<Value> cells_;  // row-major
};

// Removes one row the way the game always does it: widen by a spare column,
// mark the row 1 there, sort ascending on the mark and shrink by one column
// and one row. Other rows keep their relative order. Nothing happens for a
// row outside the grid.
void remove_row(Grid& g, int row);
// The same steps with the mark -1 and no row lost: the row becomes row 0 and
// the others keep their order.
void bring_row_to_top(Grid& g, int row);

// The other containers, as plain standard types over Value.
using ValueList = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;
using ValueQueue = std::deque<Value>;
using ValueStack = std::vector<Value>;

}  // namespace eng
