// Knives, splatters and flames: a survivor's thrown knife (its flight, its
// stop on the wall pieces a player slides along, its hit on an infected
// own player), the one-shot blood splatter and the small flame prop.
//
//   throw       the act of a survivor in infected mode
//   knife       Knifethrow: user event 12, step, wall hit, timer
//   hit         the Player's collision with a knife
//   props       BloodSplatter and SmallFlame
//   set-up      install_knives
#include <cmath>

#include "core/core.h"
#include "frontend/frontend.h"
#include "round/round.h"

namespace world {

namespace {

void play(eng::Runtime& rt, std::string_view sound) {
  RoundMedia& m = round_media(rt);
  if (m.play_sound) m.play_sound(sound, 10, false, game::state(rt).sound);
}

int named_sprite(eng::Runtime& rt, std::string_view name) {
  RoundMedia& m = round_media(rt);
  return m.sprite_number ? m.sprite_number(name) : -1;
}

}  // namespace

// Throw --------------------------------------------------------------------------------

void throw_knife(eng::Runtime& rt, eng::Instance& target) {
  eng::Instance* own = rt.first(kinds::Player);
  if (!own) return;
  play(rt, "snd_knifethrow");
  if (eng::Instance* ctl = find_controller(rt)) controller_fields(*ctl).time_to_kill = 180;
  eng::Instance* knife = rt.try_create(kinds::Knifethrow, own->x, own->y);
  if (!knife) return;
  sync_instance(rt, *knife, game::is_extended,
                {{"player_x", target.x},
                 {"player_y", target.y},
                 {"angle", eng::point_direction(target.x, target.y, own->x, own->y)}});
}

// Knife ----------------------------------------------------------------------------------

namespace {

constexpr double knife_speed = 10;
constexpr int knife_linger = 60;

// A synced value taken over onto the copy when it is a finite number.
bool take_finite(eng::Runtime& rt, eng::Instance& k, const char* name, double& out) {
  const eng::Value v = synced_value(rt, name);
  if (!v.is_number() || !std::isfinite(v.num())) return false;
  out = v.num();
  k.set_var(name, out);
  return true;
}

bool inside_room(const eng::Runtime& rt, double x, double y) {
  return x >= 0 && y >= 0 && x <= rt.room_width() && y <= rt.room_height();
}

// A copy whose values are no numbers or whose point lies outside the room
// removes itself: a peer must not send a knife anywhere.
void knife_user12(eng::Runtime& rt, eng::Instance& self) {
  double px = 0, py = 0, angle = 0;
  if (!take_finite(rt, self, "player_x", px) || !take_finite(rt, self, "player_y", py) ||
      !take_finite(rt, self, "angle", angle) || !inside_room(rt, px, py)) {
    rt.destroy(self);
    return;
  }
  self.set_motion(eng::point_direction(self.x, self.y, px, py), knife_speed);
  self.angle = angle;
}

void knife_create(eng::Runtime& rt, eng::Instance& self) {
  self.set_var("destroyme", 0);
  apply_depth_rule(rt, self);
}

void knife_step(eng::Runtime& rt, eng::Instance& self) {
  self.depth = -self.y - 50;
  if (!inside_room(rt, self.x, self.y)) rt.destroy(self);
}

void knife_hits_wall(eng::Runtime& rt, eng::Instance& self) {
  if (self.var("destroyme").num() == 1) return;
  self.set_var("destroyme", 1);
  const int nomask = named_sprite(rt, "spr_nomask");
  self.mask = nomask >= 0 ? nomask : -2;
  self.set_motion(self.direction(), 0);
  self.timers[0] = knife_linger;
}

// Hit ----------------------------------------------------------------------------------------

// An infected own player hit by a knife leaves a body and respawns; its
// team stays and nothing is sent.
void player_hit_by_knife(eng::Runtime& rt, eng::Instance& self) {
  const game::State& s = game::state(rt);
  eng::Instance* knife = rt.other();
  if (!knife || s.mode != game::mode_infected || s.team != game::team_imposter) return;
  if (eng::Instance* body = rt.try_create(kinds::DeadPlayer, self.x, self.y))
    sync_instance(rt, *body, game::is_full, {{"colour", sprite_sibling(rt, self.sprite, "walk", "dead")}});
  play(rt, "snd_kill_player");
  rt.destroy(*knife);
  spawnpoint(rt);
}

// Props ----------------------------------------------------------------------------------------

void splatter_create(eng::Runtime& rt, eng::Instance& self) {
  apply_depth_rule(rt, self);
  self.anim_speed = 1;
}

void flame_create(eng::Runtime& rt, eng::Instance& self) {
  apply_depth_rule(rt, self);
  self.anim_speed = 0.25;
}

}  // namespace

// Set-up -------------------------------------------------------------------------------------------

void install_knives(eng::Runtime& rt) {
  using E = eng::EventType;
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Knifethrow)) {
    k->on(E::create, knife_create).on(E::step, knife_step).on_user(12, knife_user12);
    k->on_timer(0, [](eng::Runtime& r, eng::Instance& self) { r.destroy(self); });
    // Both wall families a player slides along stop a knife.
    for (int wall : {kinds::WallParent, kinds::Light, kinds::LightCorner}) k->on_collision(wall, knife_hits_wall);
  }
  if (eng::ObjectKind* k = rt.kind_mut(kinds::BloodSplatter))
    k->on(E::create, splatter_create).on(E::animation_end, [](eng::Runtime& r, eng::Instance& self) { r.destroy(self); });
  if (eng::ObjectKind* k = rt.kind_mut(kinds::SmallFlame)) k->on(E::create, flame_create);
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Player)) k->on_collision(kinds::Knifethrow, player_hit_by_knife);
}

}  // namespace world
