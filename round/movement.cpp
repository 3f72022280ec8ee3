// Movement of the own player, the camera, spectating, and what the player
// does when it touches a wall, a door or a solid object.
//
//   movement      pointer or joystick to direction and speed; footsteps;
//                 the camera's follow speeds
//   spectate      the camera on another player once the own one is gone
//   blocking      blocked_at, push_out, push_back
//   sliding       the table and slide_along
//   responses     the collision events of Player, install_collisions
#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "round/round.h"

namespace world {

// Movement -------------------------------------------------------------------------

namespace {

void footsteps_start(eng::Runtime& rt) {
  RoundMedia& m = round_media(rt);
  if (m.play_sound) m.play_sound("snd_footsteps", 8, false, game::state(rt).sound);
}

void footsteps_stop(eng::Runtime& rt) {
  RoundMedia& m = round_media(rt);
  if (m.stop_sound) m.stop_sound("snd_footsteps");
}

int last_frame(eng::Runtime& rt, const eng::Instance& inst) {
  const eng::SpriteFacts* f = rt.sprite_facts(inst.sprite);
  return f ? f->frames - 1 : 0;
}

// The walk cycle skips the standing frame 0.
void walk(eng::Runtime& rt, eng::Instance& p, double direction, double speed, double dx) {
  p.set_motion(direction, speed);
  p.anim_speed = 0.3;
  if (dx != 0) p.xscale = dx > 0 ? 1 : -1;
  const double f = std::floor(p.frame);
  if (f == 0 || f == last_frame(rt, p)) p.frame = 1;
}

// Where the player aims: from the joystick's centre to the finger on a
// phone, from the player to the mouse in the room on desktop.
struct Aim {
  double x1, y1, x2, y2;
};

Aim aim(eng::Runtime& rt, const ControllerFields& c, const eng::Instance& p, bool phone) {
  const eng::Input::Pointer& ptr = rt.input().pointer(0);
  if (phone) return {c.joystick_x_position, c.joystick_y_position, ptr.x, ptr.y};
  return {p.x, p.y, rt.pointer_room_x(0), rt.pointer_room_y(0)};
}

void steer(eng::Runtime& rt, ControllerFields& c, eng::Instance& p) {
  const game::State& s = game::state(rt);
  const bool phone = rt.platform().os != eng::OsType::desktop;
  const eng::Input::Pointer& ptr = rt.input().pointer(0);
  if (phone && ptr.pressed) {
    c.joystick_x_position = ptr.x;
    c.joystick_y_position = ptr.y;
    footsteps_start(rt);
  } else if (!phone && ptr.held) {
    c.joystick_x_position = rt.pointer_room_x(0);
    c.joystick_y_position = rt.pointer_room_y(0);
    footsteps_start(rt);
  }
  if (!ptr.held) {
    stop_player(rt);
    footsteps_stop(rt);
    return;
  }
  const Aim a = aim(rt, c, p, phone);
  // The speed never depends on how far the finger is; a finger that stays
  // where it went down leaves the player as it was.
  if (eng::point_distance(a.x1, a.y1, a.x2, a.y2) == 0) return;
  c.pixels_per_step = s.move_speed;
  walk(rt, p, eng::point_direction(a.x1, a.y1, a.x2, a.y2), game::sync_speed(rt.platform(), c.pixels_per_step),
       a.x2 - a.x1);
}

// The camera keeps up with its instance: at the walking speed while it is
// more than `near` pixels off centre, a little slower closer in, and at
// once beyond 100 pixels.
void camera_speed(eng::View& v, const eng::Instance& followed, double speed, double near) {
  const double d = eng::point_distance(v.x + v.width / 2.0, v.y + v.height / 2.0, followed.x, followed.y);
  double follow = d > near ? speed : speed - 1;
  if (d > 100) follow = -1;
  v.hspeed = follow;
  v.vspeed = follow;
}

}  // namespace

void movement(eng::Runtime& rt, eng::Instance& controller) {
  eng::Instance* p = rt.first(kinds::Player);
  if (!p || rt.exists_kind(kinds::Fade)) return;
  ControllerFields& c = controller_fields(controller);
  if (c.enable_joystick) steer(rt, c, *p);
  else footsteps_stop(rt);
  camera_speed(rt.view(0), *p, game::sync_speed(rt.platform(), c.pixels_per_step), 20);
}

// Spectate -------------------------------------------------------------------------

namespace {

// Remote players a spectator may watch: those in this room.
std::vector<eng::Instance*> watchable(eng::Runtime& rt) {
  std::vector<eng::Instance*> out;
  for (eng::Instance* o : rt.instances(kinds::OtherPlayer))
    if (!parked(*o)) out.push_back(o);
  return out;
}

// The next watchable player after `current` in instance order (step +1) or
// the one before it (step -1), wrapping round; `current` when there is
// no other.
eng::Instance* cycle(eng::Runtime& rt, eng::Instance& current, int step) {
  std::vector<eng::Instance*> all = rt.instances(kinds::OtherPlayer);
  const auto at = std::find(all.begin(), all.end(), &current);
  if (at == all.end()) return &current;
  const int n = static_cast<int>(all.size());
  const int from = static_cast<int>(at - all.begin());
  for (int k = 1; k < n; ++k) {
    eng::Instance* o = all[static_cast<size_t>(((from + step * k) % n + n) % n)];
    if (!parked(*o)) return o;
  }
  return &current;
}

}  // namespace

void spectate(eng::Runtime& rt, eng::Instance& controller) {
  if (rt.exists_kind(kinds::Player)) return;
  eng::View& v = rt.view(0);
  if (!rt.find(v.follow)) {
    std::vector<eng::Instance*> choices = watchable(rt);
    // With nobody to watch the camera stays where it is.
    if (!choices.empty()) v.follow = rt.platform().random.choose(choices)->id;
  }
  eng::Instance* followed = rt.find(v.follow);
  if (followed && followed->kind == kinds::OtherPlayer) {
    const eng::Input& in = rt.input();
    if (in.key_released(round_key::act)) followed = cycle(rt, *followed, +1);
    if (in.key_released(round_key::use)) followed = cycle(rt, *followed, -1);
    v.follow = followed->id;
  }
  // No frame-rate correction here.
  if (followed) camera_speed(v, *followed, controller_fields(controller).pixels_per_step, 30);
}

// Blocking -------------------------------------------------------------------------

namespace {

bool blocked_exactly_at(eng::Runtime& rt, const eng::Instance& self, double x, double y) {
  for (int k : {kinds::WallParent, kinds::LightParent, kinds::Doors})
    if (rt.place_meeting(self, x, y, k)) return true;
  for (int k : push_back_kinds)
    if (rt.place_meeting(self, x, y, k)) return true;
  return false;
}

}  // namespace

// A place counts as free only when the whole pixel the end step rounds it
// to is free as well: a push or a slide may stop half a pixel short of a
// wall, and the rounding would otherwise carry the player into it.
bool blocked_at(eng::Runtime& rt, const eng::Instance& self, double x, double y) {
  return blocked_exactly_at(rt, self, x, y) || blocked_exactly_at(rt, self, std::round(x), std::round(y));
}

bool push_out(eng::Runtime& rt, eng::Instance& self, double direction) {
  const double dx = eng::lengthdir_x(1, direction), dy = eng::lengthdir_y(1, direction);
  const double x0 = self.x, y0 = self.y;
  for (int i = 0; i <= push_limit; ++i) {
    const double x = x0 + dx * i, y = y0 + dy * i;
    if (blocked_at(rt, self, x, y)) continue;
    self.x = x;
    self.y = y;
    return true;
  }
  // Nowhere free within reach: back to where the frame began, which the
  // player stood on without overlapping.
  self.x = self.xprevious;
  self.y = self.yprevious;
  return false;
}

bool push_back(eng::Runtime& rt, eng::Instance& self) { return push_out(rt, self, self.direction() - 180); }

// Sliding ----------------------------------------------------------------------------

// y grows downwards: probe (0, +1) looks below the player, and a direction
// in (180, 270) is down-left. Directions of exactly 0, 90, 180 or 270 fall
// in no open range, so walking straight at a wall stops the player.
const std::array<SlideRow, 16> sliding_table = {{
    {true, -1, +1, 90, 180, -0.25, -0.25},
    {true, -1, +1, 180, 270, +0.25, +0.25},
    {true, +1, -1, 0, 90, -0.25, -0.25},
    {true, +1, -1, 270, 360, +0.25, +0.25},
    {true, -1, -1, 90, 180, +0.25, -0.25},
    {true, -1, -1, 180, 270, -0.25, +0.25},
    {true, +1, +1, 0, 90, +0.25, -0.25},
    {true, +1, +1, 270, 360, -0.25, +0.25},
    {false, 0, +1, 180, 270, -0.5, 0},
    {false, 0, +1, 270, 360, +0.5, 0},
    {false, 0, -1, 90, 180, -0.5, 0},
    {false, 0, -1, 0, 90, +0.5, 0},
    {false, -1, 0, 90, 180, 0, -0.5},
    {false, -1, 0, 180, 270, 0, +0.5},
    {false, +1, 0, 0, 90, 0, -0.5},
    {false, +1, 0, 270, 360, 0, +0.5},
}};

void slide_along(eng::Runtime& rt, eng::Instance& self, int straight_kind, int corner_kind) {
  const double s = self.speed();
  if (s <= 0) return;
  const double d = self.direction();
  for (const SlideRow& row : sliding_table) {
    if (!(d > row.dir_low && d < row.dir_high)) continue;
    const int kind = row.corner ? corner_kind : straight_kind;
    if (!rt.place_meeting(self, self.x + row.probe_x, self.y + row.probe_y, kind)) continue;
    const double x = self.x + row.step_x * s, y = self.y + row.step_y * s;
    if (blocked_at(rt, self, x, y)) continue;
    self.x = x;
    self.y = y;
  }
}

void object_collision(eng::Runtime& rt, eng::Instance& self) { slide_along(rt, self, kinds::Wall, kinds::WallCorner); }

void wall_collisions(eng::Runtime& rt, eng::Instance& self) { slide_along(rt, self, kinds::Light, kinds::LightCorner); }

// Responses -----------------------------------------------------------------------------

namespace {

bool fully_closed(eng::Runtime& rt, const eng::Instance& door) {
  const eng::SpriteFacts* f = rt.sprite_facts(door.sprite);
  return !f || std::floor(door.frame) >= f->frames - 1;
}

// The door lying across the passage pushes a player out up or down it;
// the upright door left or right.
void across_door(eng::Runtime& rt, eng::Instance& self) {
  eng::Instance* door = rt.other();
  if (!door) return;
  if (fully_closed(rt, *door)) push_back(rt, self);
  else push_out(rt, self, self.y >= door->y ? 270 : 90);
}

void upright_door(eng::Runtime& rt, eng::Instance& self) {
  eng::Instance* door = rt.other();
  // Doors2 is a kind of Doors but has its own response: one per door.
  if (!door || rt.is_a(door->kind, kinds::Doors2)) return;
  if (fully_closed(rt, *door)) push_back(rt, self);
  else push_out(rt, self, self.x >= door->x ? 0 : 180);
}

}  // namespace

void install_collisions(eng::Runtime& rt) {
  eng::ObjectKind* k = rt.kind_mut(kinds::Player);
  if (!k) return;
  k->on_collision(kinds::WallParent, [](eng::Runtime& r, eng::Instance& self) {
    push_back(r, self);
    object_collision(r, self);
  });
  for (int light : {kinds::Light, kinds::LightCorner})
    k->on_collision(light, [](eng::Runtime& r, eng::Instance& self) {
      push_back(r, self);
      wall_collisions(r, self);
    });
  k->on_collision(kinds::Doors2, across_door);
  k->on_collision(kinds::Doors, upright_door);
  for (int solid : push_back_kinds)
    k->on_collision(solid, [](eng::Runtime& r, eng::Instance& self) { push_back(r, self); });
}

}  // namespace world
