// The runtime's drawing and sprite interfaces over the renderer and store.
//
//   frame and views   surface size, room colour, view transforms and ports
//   default draws     backgrounds and instances
//   sprite facts      frames, origin, box and masks for collisions
#include "engine/gfx/runtime_backend.h"

namespace eng {

// Frame and views ---------------------------------------------------------------

void RuntimeBackend::begin_frame(Runtime& rt, int surface_width, int surface_height) {
  r_.begin_frame(surface_width, surface_height);
  r_.clear(static_cast<Colour>(rt.room_colour()), 1);
}

void RuntimeBackend::begin_view(Runtime&, int, const View& view) {
  int pw = view.port_width > 0 ? view.port_width : view.width;
  int ph = view.port_height > 0 ? view.port_height : view.height;
  r_.set_transform(Transform::view(view.x, view.y, view.width, view.height, view.port_x, view.port_y, pw, ph));
  r_.set_clip(view.port_x, view.port_y, pw, ph);
}

void RuntimeBackend::end_view(Runtime&, int) {
  r_.set_transform({});
  r_.reset_clip();
  // A draw event that left a target pushed must not leak into the next view.
  while (r_.target_depth() > 0) r_.surface_reset_target();
}

void RuntimeBackend::begin_screen_layer(Runtime& rt, int width, int height) {
  double sx = width > 0 ? static_cast<double>(rt.surface_width()) / width : 1;
  double sy = height > 0 ? static_cast<double>(rt.surface_height()) / height : 1;
  r_.set_transform(Transform::scale(sx, sy));
  r_.reset_clip();
  r_.set_blend_mode(BlendMode::normal);
}

void RuntimeBackend::end_frame(Runtime&) {
  while (r_.target_depth() > 0) r_.surface_reset_target();
  r_.set_transform({});
  ++frames_;
}

// Default draws -----------------------------------------------------------------

// A room background names a picture of the renderer's background store,
// never a sprite.
void RuntimeBackend::draw_background(Runtime&, const Background& bg) {
  r_.draw_room_background(bg.image, bg.x, bg.y, bg.xscale, bg.yscale, static_cast<Colour>(bg.blend), bg.alpha,
                          bg.tile_h, bg.tile_v);
}

void RuntimeBackend::draw_instance(Runtime&, const Instance& inst) {
  if (const Sprite* s = sprites_.find(inst.sprite))
    r_.draw_sprite_ext(*s, inst.frame, inst.x, inst.y, inst.xscale, inst.yscale, inst.angle,
                       static_cast<Colour>(inst.blend), inst.alpha);
}

// Sprite facts ------------------------------------------------------------------

SpriteFacts facts_of(const Sprite& sprite, MaskKind kind) {
  SpriteFacts f;
  f.frames = sprite.frame_count();
  f.width = sprite.width;
  f.height = sprite.height;
  f.xorigin = sprite.xorigin;
  f.yorigin = sprite.yorigin;
  f.bbox_left = sprite.bbox.left;
  f.bbox_top = sprite.bbox.top;
  f.bbox_right = sprite.bbox.right;
  f.bbox_bottom = sprite.bbox.bottom;
  f.mask_kind = kind;
  if (kind == MaskKind::precise) {
    for (const Image& frame : sprite.frames) {
      Mask m(frame.width, frame.height);
      for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
          if (pixel_alpha(frame.get(x, y)) > 0) m.set(x, y);
      f.masks.push_back(std::move(m));
    }
  }
  return f;
}

bool StoreSprites::add(int number, MaskKind kind) {
  const Sprite* s = store_.find(number);
  if (!s) return false;
  facts_[number] = facts_of(*s, kind);
  return true;
}

const SpriteFacts* StoreSprites::sprite(int number) const {
  auto it = facts_.find(number);
  return it == facts_.end() ? nullptr : &it->second;
}

}  // namespace eng
