// The hidden-area overlay and the sight disc, drawn by Surface.
//
//   view 0          its rectangle in whole room pixels
//   create, step    the surfaces; culling to view 0 (and a shown camera view)
//   static scene    the darkened empty map, item by item
//   shadow pass     outlines and closed doors on s, the scene inside them
//   sight pass      grey outside the disc on s2; both passes' scene drawn
//                   once, where either overlay is opaque
//   draw            both passes while view 0 is drawn
//   surfaces        free_surfaces, sight_diameter
#include <algorithm>
#include <cmath>

#include "engine/gfx/gfx.h"
#include "lighting/lighting.h"

namespace lighting {

namespace {

constexpr double min_sight = 220, max_sight = 420, default_sight = 270;

// View 0 ---------------------------------------------------------------------------

// View 0's rectangle widened to whole room pixels: everything drawn onto
// the overlays is clipped to it, and only it is drawn back.
struct ViewRect {
  int x = 0, y = 0, w = 0, h = 0;
  double cx = 0, cy = 0;  // the view's centre
  eng::Rect room() const { return {double(x), double(y), double(x + w), double(y + h)}; }
};

ViewRect rect_of(const eng::View& v) {
  ViewRect r;
  r.x = static_cast<int>(std::floor(v.x));
  r.y = static_cast<int>(std::floor(v.y));
  r.w = static_cast<int>(std::ceil(v.x + v.width)) - r.x;
  r.h = static_cast<int>(std::ceil(v.y + v.height)) - r.y;
  r.cx = v.x + v.width / 2.0;
  r.cy = v.y + v.height / 2.0;
  return r;
}

// Everything a pass draws with.
struct Pass {
  eng::Runtime& rt;
  game::State& state;
  eng::Renderer& r;
  const eng::SpriteStore& sprites;
  const eng::BackgroundStore& backgrounds;  // the three map pictures
  const Config& config;
  ViewRect view;
  double bx;
};

// The door's box from its free variables, as the round names them.
DoorBox door_box_from_fields(const eng::Instance& door) {
  static constexpr const char* corner_kind[4][2] = {{"x1", "y1"}, {"x2", "y2"}, {"x3", "y3"}, {"x4", "y4"}};
  static constexpr const char* kProjected[4][2] = {{"x11", "y11"}, {"x21", "y21"}, {"x31", "y31"}, {"x41", "y41"}};
  DoorBox box;
  for (int i = 0; i < 4; ++i) {
    box.corner[i] = {door.var(corner_kind[i][0]).num(), door.var(corner_kind[i][1]).num()};
    box.projected[i] = {door.var(kProjected[i][0]).num(), door.var(kProjected[i][1]).num()};
  }
  return box;
}

int bg_space_width(const eng::BackgroundStore& backgrounds, const Config& c) {
  return backgrounds.width(c.art.bg_space);
}

// Makes a missing overlay again, as large as the room.
int ensure_surface(eng::Runtime& rt, eng::Renderer& r, int& id) {
  if (!r.surface_exists(id)) id = r.surface_create(rt.room_width(), rt.room_height());
  return id;
}

}  // namespace

// Create and step ---------------------------------------------------------------------

eng::Instance* create_surface(eng::Runtime& rt) {
  const Config* c = config(rt);
  if (!c || !rt.kind(c->kinds.surface)) return nullptr;
  if (eng::Instance* there = rt.first(c->kinds.surface)) return there;
  return &rt.create(c->kinds.surface, 0, 0);
}

void surface_create(eng::Runtime& rt, eng::Instance& self) {
  const Config* c = config(rt);
  game::State* state = rt.find<game::State>();
  if (c) self.depth = c->surface_depth;
  SurfaceData& data = self.data_as<SurfaceData>();
  if (!c || !state || !state->drawing.renderer) return;
  // Alpha testing is never on in our renderer: nothing to switch off.
  eng::Renderer& r = *state->drawing.renderer;
  // Surfaces a previous Surface left are freed first: two room-sized
  // surfaces would otherwise be lost with every new one.
  free_surfaces(*state);
  state->s = r.surface_create(rt.room_width(), rt.room_height());
  if (state->mode != game::mode_infected) state->s2 = r.surface_create(rt.room_width(), rt.room_height());
  data.bx = bg_space_width(r.backgrounds(), *c);
}

void surface_step(eng::Runtime& rt, eng::Instance&) {
  const Config* c = config(rt);
  if (!c) return;
  for (eng::KindId k : {c->kinds.light, c->kinds.wall, c->kinds.environment_parent})
    if (rt.kind(k)) rt.deactivate_kind(k);
  auto activate = [&](const eng::View& v) { rt.activate_region(v.x, v.y, v.width, v.height); };
  activate(rt.view(0));
  // While view 0 is hidden, the views shown instead are the cameras': they
  // show the live room, walls and props included, so those inside them
  // stay active too. The overlays are not drawn there.
  if (!rt.view(0).visible)
    for (int k = 1; k < eng::view_count; ++k)
      if (rt.view(k).visible) activate(rt.view(k));
}

// The static scene -----------------------------------------------------------------------

namespace {

// The props of the static scene, in drawing order.
struct SceneProp {
  eng::KindId Kinds::*kind;
  int console = -1;  // an index into Kinds::consoles instead of `kind`
  bool first_frame;  // drawn at frame 0 instead of its current frame
  bool grey;
  bool own_xscale;
};

constexpr SceneProp scene_props[] = {
    {&Kinds::large_flame, -1, false, false, false},
    {&Kinds::doors, -1, false, true, false},  // its current frame: a closed door shows closed
    {&Kinds::vent, -1, true, true, false},
    {nullptr, 0, false, true, true},
    {nullptr, 1, false, true, true},
    {nullptr, 2, false, true, true},
    {nullptr, 3, false, true, true},
    {&Kinds::security_cameras, -1, false, true, false},
    {&Kinds::storage, -1, false, false, false},
    {&Kinds::visible_wall, -1, false, true, true},
};

// Whether the sprite drawn at the instance can reach the rectangle.
bool may_show(const eng::Sprite& s, const eng::Instance& inst, double xscale, const eng::Rect& view) {
  double w = std::abs(s.width * xscale), h = s.height;
  double reach = std::hypot(w, h);  // any rotation about any origin stays within
  double left = inst.x - std::abs(s.xorigin * xscale) - reach, top = inst.y - s.yorigin - reach;
  return eng::Rect{left, top, inst.x + 2 * reach, inst.y + 2 * reach}.overlaps(view);
}

void draw_props(const Pass& p) {
  const eng::Rect view = p.view.room();
  for (const SceneProp& prop : scene_props) {
    eng::KindId kind = prop.kind ? p.config.kinds.*prop.kind : p.config.kinds.consoles[size_t(prop.console)];
    if (!p.rt.kind(kind)) continue;
    for (eng::Instance* inst : p.rt.instances(kind)) {
      const eng::Sprite* s = p.sprites.find(inst->sprite);
      if (!s) continue;
      double xscale = prop.own_xscale ? inst->xscale : 1;
      // Skipping what cannot reach view 0 changes nothing that shows.
      if (!may_show(*s, *inst, xscale, view)) continue;
      // Unrotated and opaque, whatever the instance's own angle and alpha.
      p.r.draw_sprite_ext(*s, prop.first_frame ? 0 : inst->frame, inst->x, inst->y, xscale, 1, 0,
                          prop.grey ? eng::c_grey : eng::c_white, 1);
    }
  }
}

void static_scene(const Pass& p) {
  const SceneArt& art = p.config.art;
  if (const eng::Sprite* space = p.backgrounds.find(art.bg_space))
    p.r.draw_sprite_tiled_ext(*space, 0, p.bx, 0, 1, 1, eng::c_white, 1);
  if (const eng::Sprite* floor = p.backgrounds.find(art.bg_map1_floor))
    p.r.draw_sprite_part_ext(*floor, 0, art.floor_left, art.floor_top, art.floor_width, art.floor_height,
                             art.floor_at.x, art.floor_at.y, 1, 1, eng::c_grey, 1);
  if (const eng::Sprite* hull = p.backgrounds.find(art.bg_map1))
    p.r.draw_sprite_ext(*hull, 0, art.hull_at.x, art.hull_at.y, 1, 1, 0, eng::c_white, 1);
  draw_props(p);
}

// The scene lands only where the overlay is opaque, and there replaces the
// grey wherever it is opaque itself. Its colour is weighted by its alpha,
// so the soft edges of the art never add more than they cover; the overlay's
// alpha never changes.
const eng::BlendState scene_blend =
    eng::BlendState::premultiplied_factors(eng::BlendFactor::dest_alpha, eng::BlendFactor::inv_src_alpha);

// Starts drawing onto an overlay, clipped to view 0.
void begin_overlay(const Pass& p, int surface) {
  p.r.surface_set_target(surface);
  p.r.set_clip(p.view.x, p.view.y, p.view.w, p.view.h);
}

// Ends it and draws the overlay's part under view 0 at that same place.
void end_overlay(const Pass& p, int surface) {
  p.r.set_blend(eng::BlendState::normal());
  p.r.surface_reset_target();
  p.r.draw_surface_part_ext(surface, p.view.x, p.view.y, p.view.w, p.view.h, p.view.x, p.view.y, 1, 1,
                            eng::c_white, 1);
}

void fill_view(const Pass& p) {
  p.r.draw_rectangle(p.view.x, p.view.y, p.view.x + p.view.w - 1, p.view.y + p.view.h - 1, false);
}

// The shadow pass --------------------------------------------------------------------------

void outline_strips(const Pass& p) {
  const ShadowsData* shadows = shadows_of(p.rt);
  if (!shadows) return;  // a room without outlines hides nothing behind them
  for (const auto& table : shadows->shadow) {
    if (table.empty()) continue;
    p.r.primitive_begin(eng::PrimitiveKind::triangle_strip);
    for (size_t i = 0; i <= table.size(); ++i) {
      const ShadowRow& row = table[i % table.size()];
      p.r.vertex(row.x, row.y);
      p.r.vertex(row.px, row.py);
    }
    p.r.primitive_end();
  }
}

void door_strips(const Pass& p) {
  if (!p.rt.kind(p.config.kinds.doors)) return;
  const eng::Rect view = p.view.room();
  for (eng::Instance* door : p.rt.instances(p.config.kinds.doors)) {
    if (!p.rt.bbox(*door).overlaps(view)) continue;
    DoorBox box = p.config.door_box ? p.config.door_box(*door) : door_box_from_fields(*door);
    p.r.primitive_begin(eng::PrimitiveKind::triangle_strip);
    for (int i = 0; i <= 4; ++i) {
      p.r.vertex(box.corner[size_t(i % 4)].x, box.corner[size_t(i % 4)].y);
      p.r.vertex(box.projected[size_t(i % 4)].x, box.projected[size_t(i % 4)].y);
    }
    p.r.primitive_end();
  }
}

// Opaque grey exactly where the outlines and closed doors hide something.
// Blending off: drawn pixels replace colour and alpha.
void shadow_shapes(const Pass& p) {
  p.r.set_blend_enabled(false);
  p.r.set_colour(eng::c_grey);
  p.r.set_alpha(1);
  outline_strips(p);
  door_strips(p);
}

// The shadow mask on s: cleared to clear black, then the shadow shapes.
void shadow_mask(const Pass& p) {
  begin_overlay(p, ensure_surface(p.rt, p.r, p.state.s));
  p.r.set_blend_enabled(false);
  p.r.set_colour(eng::c_black);
  p.r.set_alpha(0);
  fill_view(p);
  shadow_shapes(p);
}

void advance_scroll(Pass& p, SurfaceData& data) {
  double space = bg_space_width(p.backgrounds, p.config);
  data.bx = data.bx > 0 ? data.bx - 2 : space;
  p.bx = data.bx;
}

// The static scene where the overlay is opaque, then the overlay's part
// under view 0 drawn back.
void scene_and_draw_back(const Pass& p, int surface) {
  p.r.set_blend(scene_blend);
  static_scene(p);
  end_overlay(p, surface);
}

// The sight pass ---------------------------------------------------------------------------

// Opaque grey outside the sight disc, clear inside it.
void sight_mask(const Pass& p) {
  // A surface made again here is not cleared: the fill below covers the view.
  begin_overlay(p, ensure_surface(p.rt, p.r, p.state.s2));
  p.r.set_blend(eng::BlendState::normal());
  p.r.set_colour(eng::c_grey);
  p.r.set_alpha(1);
  fill_view(p);
  // Every channel, alpha included, times (1 - source): the disc's alpha is 1
  // everywhere, so the whole disc turns clear and its edge is hard.
  p.r.set_blend_mode(eng::BlendMode::subtract);
  double radius = sight_diameter(p.state.light_distance) / 2;
  p.r.draw_ellipse_colour(p.view.cx - radius, p.view.cy - radius, p.view.cx + radius, p.view.cy + radius,
                          eng::c_white, eng::c_black, false);
}

// Both passes draw the same static scene over the same opaque grey, and
// each lays it over the room only where its overlay is opaque: so drawing
// it once where either overlay is opaque, and drawing that back once,
// shows exactly the same pixels for half the work. The shadow shapes go
// straight onto the sight mask, which then holds both; s stays made for
// the shadow pass of infected mode.
void both_passes(Pass& p, SurfaceData& data) {
  ensure_surface(p.rt, p.r, p.state.s);
  sight_mask(p);
  shadow_shapes(p);
  advance_scroll(p, data);
  scene_and_draw_back(p, p.state.s2);
}

// In infected mode there is no sight disc: the shadow pass alone.
void shadow_pass(Pass& p, SurfaceData& data) {
  shadow_mask(p);
  advance_scroll(p, data);
  scene_and_draw_back(p, p.state.s);
}

}  // namespace

// Draw ----------------------------------------------------------------------------------------

void surface_draw(eng::Runtime& rt, eng::Instance& self) {
  const Config* c = config(rt);
  game::State* state = rt.find<game::State>();
  if (!c || !state || !state->drawing.renderer || !state->drawing.sprites) return;
  // Only while view 0 is drawn: hidden (the cameras show another view) the
  // overlays are not drawn and the scroll stands still.
  if (!rt.view(0).visible || rt.current_view() != 0) return;
  eng::Renderer& r = *state->drawing.renderer;
  const eng::Colour colour = r.colour();
  const double alpha = r.alpha();
  Pass p{rt, *state, r, *state->drawing.sprites, r.backgrounds(), *c, rect_of(rt.view(0)), 0};
  if (state->mode == game::mode_infected) shadow_pass(p, self.data_as<SurfaceData>());
  else both_passes(p, self.data_as<SurfaceData>());
  r.set_blend(eng::BlendState::normal());
  r.set_colour(colour);
  r.set_alpha(alpha);
}

// Surfaces ------------------------------------------------------------------------------------

void free_surfaces(game::State& state) {
  if (eng::Renderer* r = state.drawing.renderer) {
    for (int id : {state.s, state.s2})
      if (id >= 0 && r->surface_exists(id)) r->surface_free(id);
  }
  state.s = -1;
  state.s2 = -1;
}

double sight_diameter(double light_distance) {
  // The value comes from the host's session key: anything but a finite
  // number gives the default, anything out of range its nearest end.
  if (!std::isfinite(light_distance)) return default_sight;
  return std::clamp(light_distance, min_sight, max_sight);
}

}  // namespace lighting
