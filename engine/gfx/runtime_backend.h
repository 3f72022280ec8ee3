// The renderer and the sprite store as the runtime meets them.
//
//   RuntimeBackend   DrawBackend: the frame into the application surface,
//                    each view through its transform and clipped to its port,
//                    the screen layer scaled onto the same surface
//   StoreSprites     SpriteSource: sprite facts and precise masks from the store
#pragma once

#include <map>

#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"

namespace eng {

class RuntimeBackend : public DrawBackend {
 public:
  RuntimeBackend(Renderer& renderer, const SpriteStore& sprites) : r_(renderer), sprites_(sprites) {}

  void begin_frame(Runtime& rt, int surface_width, int surface_height) override;
  void begin_view(Runtime& rt, int index, const View& view) override;
  void draw_background(Runtime& rt, const Background& bg) override;
  void draw_instance(Runtime& rt, const Instance& inst) override;
  void end_view(Runtime& rt, int index) override;
  void begin_screen_layer(Runtime& rt, int width, int height) override;
  void end_frame(Runtime& rt) override;

  int frames_drawn() const { return frames_; }

 private:
  Renderer& r_;
  const SpriteStore& sprites_;
  int frames_ = 0;
};

// Facts are made when a sprite is added (from the store's frames, so the
// masks match what is drawn) and stay until it is added again.
class StoreSprites : public SpriteSource {
 public:
  explicit StoreSprites(const SpriteStore& store) : store_(store) {}
  // False when the store has no such sprite.
  bool add(int number, MaskKind kind = MaskKind::precise);
  // Another store's facts, for a store copied from that one's sprites.
  void copy_facts(const StoreSprites& other) { facts_ = other.facts_; }
  const SpriteFacts* sprite(int number) const override;

 private:
  const SpriteStore& store_;
  std::map<int, SpriteFacts> facts_;
};

SpriteFacts facts_of(const Sprite& sprite, MaskKind kind);

}  // namespace eng
