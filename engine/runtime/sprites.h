// What the runtime needs of sprites and of drawing, both implemented by the
// graphics layer: collision masks and sprite facts, and the DrawBackend the
// frame talks to.
//
//   sprites            Mask, SpriteFacts, SpriteSource, SpriteTable
//   drawing            DrawBackend
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/value.h"
#include "engine/runtime/instances.h"

namespace eng {

// ------------------------------------------------------------------- sprites

// One frame's collision pixels, packed one bit per pixel, row by row.
class Mask {
 public:
  Mask() = default;
  Mask(int width, int height);
  int width() const { return w_; }
  int height() const { return h_; }
  bool test(int x, int y) const;  // false outside
  void set(int x, int y, bool on = true);

 private:
  int w_ = 0, h_ = 0, words_per_row_ = 0;
  std::vector<uint64_t> bits_;
};

enum class MaskKind {
  precise,      // the pixels of each frame
  bounding_box,  // the whole bounding box
  empty,        // nothing ever collides (a sprite used as "no mask")
};

struct SpriteFacts {
  int frames = 1;
  int width = 0, height = 0;
  int xorigin = 0, yorigin = 0;
  // Collision bounding box in sprite pixels, inclusive (as editors show it).
  int bbox_left = 0, bbox_top = 0, bbox_right = -1, bbox_bottom = -1;
  MaskKind mask_kind = MaskKind::bounding_box;
  // Precise masks: one per frame, or a single one shared by every frame.
  std::vector<Mask> masks;
};

// Sprite facts by sprite number. The resources side implements it; the
// runtime never owns it and only asks while it runs a frame or a query.
class SpriteSource {
 public:
  virtual ~SpriteSource() = default;
  // nullptr for a number that names no sprite.
  virtual const SpriteFacts* sprite(int number) const = 0;
};

// A SpriteSource held in a map, for tests and tools.
class SpriteTable : public SpriteSource {
 public:
  const SpriteFacts* sprite(int number) const override;
  SpriteFacts& add(int number, SpriteFacts facts);
  // A w x h sprite whose mask is its full box (or empty / precise-all-set).
  SpriteFacts& add_box(int number, int w, int h, int xorigin = 0, int yorigin = 0,
                       MaskKind kind = MaskKind::bounding_box, int frames = 1);

 private:
  std::map<int, SpriteFacts> sprites_;
};

// ------------------------------------------------------------------- drawing

struct Background;
struct View;

// What the runtime tells the renderer each frame, in this order:
//   begin_frame
//   for each visible view (or once for the whole room when views are off):
//     begin_view, draw_background (not foreground), draw_instance for each
//     instance without a draw event (and draw_self calls), draw_background
//     (foreground), end_view
//   begin_screen_layer, end_frame
// The renderer is free to do its own drawing between these calls (the game's
// draw events call it directly).
class DrawBackend {
 public:
  virtual ~DrawBackend() = default;
  // surface: the application surface every view is drawn into.
  virtual void begin_frame(Runtime& rt, int surface_width, int surface_height) = 0;
  // index -1 with the whole room when views are off. The view's room
  // rectangle (x, y, width, height) maps onto its port on the surface.
  virtual void begin_view(Runtime& rt, int index, const View& view) = 0;
  virtual void draw_background(Runtime& rt, const Background& bg) = 0;
  // The default draw: the instance's sprite at its frame, position, scales,
  // angle, blend colour and alpha.
  virtual void draw_instance(Runtime& rt, const Instance& inst) = 0;
  virtual void end_view(Runtime& rt, int index) = 0;
  // Screen-layer coordinates: (0, 0) to the screen-layer size, no view.
  virtual void begin_screen_layer(Runtime& rt, int width, int height) = 0;
  virtual void end_frame(Runtime& rt) = 0;
};

}  // namespace eng
