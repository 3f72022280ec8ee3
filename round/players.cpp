// The player kinds: the own Player, remote OtherPlayers, practice
// DummyPlayers and DeadPlayer bodies.
//
//   sprites      walk, vent and dead sprites by name, family siblings
//   peer values  team, rank and hat of a remote player, checked
//   hat          the bob and the hat drawing
//   names        shown name, name colour, the name drawing
//   Player       create, timer 0, step, end step, draw
//   OtherPlayer  create, step, end step (animation, checked mirroring), draw
//   DummyPlayer  create, step, draw
//   DeadPlayer   create, timer 0, step, animation end, user event 12, draw
//   set-up       install_player_kinds
#include <cmath>

#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "frontend/frontend.h"
#include "round/round.h"

namespace world {

PlayerFields& player_fields(eng::Instance& inst) { return inst.data_as<PlayerFields>(); }

namespace {
// Outline and name colours (engine colours, red in the low byte).
constexpr uint32_t red_colour = 255, green_colour = 65280;
}  // namespace

// Sprites ------------------------------------------------------------------------------

namespace {

size_t count_of(std::string_view hay, std::string_view needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size())) ++n;
  return n;
}

std::string sprite_name(eng::Runtime& rt, int sprite) {
  const game::State& s = game::state(rt);
  return sprite >= 0 && s.media.sprite_name ? s.media.sprite_name(sprite) : "";
}

int sprite_number(eng::Runtime& rt, std::string_view name) {
  RoundMedia& m = round_media(rt);
  return m.sprite_number ? m.sprite_number(name) : -1;
}

// The look a mirrored player may take: a walk or a vent sprite.
bool is_player_sprite(std::string_view name) { return is_walk_sprite(name) || is_vent_sprite(name); }

bool infected_imposter(const game::State& s) {
  return s.mode == game::mode_infected && s.team == game::team_imposter;
}

}  // namespace

bool is_walk_sprite(std::string_view name) { return count_of(name, "walk") == 1; }
bool is_vent_sprite(std::string_view name) { return name.find("vent") != std::string_view::npos; }
bool is_dead_sprite(std::string_view name) { return name.find("dead") != std::string_view::npos; }

int sprite_sibling(eng::Runtime& rt, int sprite, std::string_view from, std::string_view to) {
  std::string name = sprite_name(rt, sprite);
  size_t at = name.find(from);
  if (at == std::string::npos) return -1;
  name.replace(at, from.size(), to);
  return sprite_number(rt, name);
}

// Peer values ---------------------------------------------------------------------------

int peer_team(const game::ClientRoutines& c, int64_t player) {
  double t = c.cvn_other_get_real(player, "global.team");
  return t == -1 || t == 0 || t == 1 ? static_cast<int>(t) : 0;
}

int peer_rank(const game::ClientRoutines& c, int64_t player) {
  double r = c.cvn_other_get_real(player, "global.rank");
  if (!std::isfinite(r)) return 0;
  return static_cast<int>(std::clamp(std::floor(r), 0.0, 4.0));
}

int peer_hat(const game::State& s, const game::ClientRoutines& c, int64_t player) {
  double h = c.cvn_other_get_real(player, "global.hat");
  if (h == 0 || h == -1) return -1;
  for (int row = 0; row < s.hats_list.height(); ++row)
    if (s.hats_list.get(game::hats_col::item, row).num() == h) return static_cast<int>(h);
  return -1;
}

bool parked(const eng::Instance& inst) { return !inst.visible && inst.x == parked_x && inst.y == parked_y; }

// Hat --------------------------------------------------------------------------------------

void hat_bob(eng::Runtime& rt, eng::Instance& inst) {
  PlayerFields& f = player_fields(inst);
  const std::string name = sprite_name(rt, inst.sprite);
  const bool running = inst.anim_speed != 0;
  if (!running) {
    f.hat_yy = 0;
    return;
  }
  if (is_walk_sprite(name)) {
    // The lift holds one frame at each end: 0, 4, 8, 8, 6, 4, 2, 0, 0, 4 ...
    if (f.hat_y == 0) {
      if (f.hat_yy < 8) f.hat_yy += 4;
      else f.hat_y = 1;
    } else {
      if (f.hat_yy > 0) f.hat_yy -= 2;
      else f.hat_y = 0;
    }
  } else if (is_vent_sprite(name)) {
    if (f.hat_yy < 8) f.hat_yy += 2;
    else f.hat_y = 1;
  }
}

namespace {

void draw_hat(eng::Runtime& rt, const eng::Instance& inst, int hat, double hat_yy) {
  game::State& s = game::state(rt);
  if (!s.drawing.renderer || !s.drawing.sprites) return;
  const eng::Sprite* spr = s.drawing.sprites->find(hat);
  if (!spr) return;
  s.drawing.renderer->draw_sprite_ext(*spr, inst.frame, inst.x, inst.y - 15 - hat_yy, inst.xscale * 0.5, 0.5, 0,
                                      eng::c_white, inst.alpha);
}

void outline(eng::Runtime& rt, const eng::Instance& inst, uint32_t colour) {
  game::State& s = game::state(rt);
  if (!s.drawing.renderer || !s.drawing.sprites) return;
  game::sprite_outline(*s.drawing.renderer, *s.drawing.sprites, inst, inst.x, inst.y, 2, colour, 4);
}

bool is_nearest_player(eng::Runtime& rt, const eng::Instance& inst) {
  eng::Instance* c = find_controller(rt);
  return c && controller_fields(*c).nearest_player == inst.id;
}

bool crew_outside_infected(const game::State& s) {
  return s.team == game::team_crew && s.mode != game::mode_infected;
}

}  // namespace

// Names -------------------------------------------------------------------------------------

std::string shown_name(std::string_view name) {
  constexpr std::string_view guest = "Guest_";
  if (name.starts_with(guest)) name.remove_prefix(guest.size());
  return std::string(name);
}

uint32_t name_colour(bool online, int peer_team, int own_team, bool own_player_exists) {
  // Fellow imposters know each other; a dead spectator sees every imposter.
  if (online && peer_team == game::team_imposter && (own_team == game::team_imposter || !own_player_exists))
    return red_colour;
  return eng::c_white;
}

namespace {

void draw_name(eng::Runtime& rt, const eng::Instance& inst, const std::string& name, uint32_t colour) {
  game::State& s = game::state(rt);
  if (!s.drawing.renderer) return;
  eng::Renderer& r = *s.drawing.renderer;
  r.set_alpha(inst.alpha);
  r.set_colour(colour);
  r.set_font(s.drawing.fnt_Arial);
  r.set_halign(eng::HAlign::centre);
  r.set_valign(eng::VAlign::top);
  game::draw_text_outline(r, inst.x, inst.y - 55, shown_name(name), 1, eng::c_black, 8, 0.5, 0.5);
  r.set_alpha(1);
}

// The create every player kind shares; it also gives the instance its
// kind's depth at once (the step keeps it up).
void parent_create(eng::Runtime& rt, eng::Instance& self) {
  self.set_var("name", "");
  apply_depth_rule(rt, self);
}

void empty_mask(eng::Runtime& rt, eng::Instance& self) {
  int nomask = sprite_number(rt, "spr_nomask");
  // Without the art a mask-less sprite number still collides with nothing.
  self.mask = nomask >= 0 ? nomask : -2;
}

void stand_still(eng::Instance& self) {
  self.anim_speed = 0;
  self.frame = 0;
}

// What every player kind but the own does at creation: no hat lift, no
// animation, no collision mask, no name yet.
void other_kind_create(eng::Runtime& rt, eng::Instance& self) {
  PlayerFields& f = player_fields(self);
  f.hat_y = 0;
  f.hat_yy = 0;
  stand_still(self);
  empty_mask(rt, self);
  parent_create(rt, self);
}

}  // namespace

// Player ---------------------------------------------------------------------------------------

namespace {

void player_create(eng::Runtime& rt, eng::Instance& self) {
  game::State& s = game::state(rt);
  stand_still(self);
  PlayerFields& f = player_fields(self);
  f.start_xpos = self.x;
  f.start_ypos = self.y;
  f.hat_y = 0;
  f.hat_yy = 0;
  parent_create(rt, self);
  if (s.online && s.colour != 0) {
    int walk = sprite_sibling(rt, static_cast<int>(s.colour), "head", "walk");
    if (walk >= 0) self.sprite = walk;
  }
  if (infected_imposter(s)) {
    int zombie = sprite_number(rt, "spr_zombie_walk");
    if (zombie >= 0) self.sprite = zombie;
    self.timers[0] = 60;
  }
}

void player_timer0(eng::Runtime& rt, eng::Instance& self) {
  if (!infected_imposter(game::state(rt))) return;
  int zombie = sprite_number(rt, "spr_zombie_walk");
  if (zombie >= 0) self.sprite = zombie;
}

void player_step(eng::Runtime& rt, eng::Instance& self) {
  self.depth = -self.y;
  game::State& s = game::state(rt);
  if (!s.online) return;
  game::ClientRoutines* c = game::find_client_routines(rt);
  if (!c) return;
  c->cvn_self_set("global.team", s.team);
  c->cvn_self_set("global.hat", s.hat);
  c->cvn_self_set("global.rank", s.rank);
}

void round_position(eng::Runtime&, eng::Instance& self) {
  self.x = std::round(self.x);
  self.y = std::round(self.y);
}

void player_draw(eng::Runtime& rt, eng::Instance& self) {
  rt.draw_self(self);
  game::State& s = game::state(rt);
  if (!s.online) return;
  hat_bob(rt, self);
  if (s.hat != -1) draw_hat(rt, self, static_cast<int>(s.hat), player_fields(self).hat_yy);
}

}  // namespace

// OtherPlayer ----------------------------------------------------------------------------------

namespace {

void other_create(eng::Runtime& rt, eng::Instance& self) {
  self.set_var("player_id", 0);
  other_kind_create(rt, self);
}

void depth_by_y(eng::Runtime&, eng::Instance& self) { self.depth = -self.y; }

int64_t player_id_of(const eng::Instance& self) { return static_cast<int64_t>(self.var("player_id").num()); }

// What the network client mirrored, taken only when it can stand: a
// position or speed that is no number parks the player out of sight, and
// a sprite that is no player's look gives way to the last good one.
void check_mirrored(eng::Runtime& rt, eng::Instance& self) {
  PlayerFields& f = player_fields(self);
  if (game::ClientRoutines* c = game::find_client_routines(rt)) {
    const int64_t id = player_id_of(self);
    for (const char* v : {"x", "y", "speed", "direction"}) {
      if (std::isfinite(c->cvn_other_get_real(id, v))) continue;
      self.set_motion(0, 0);
      self.x = parked_x;
      self.y = parked_y;
      self.visible = false;
      break;
    }
  }
  if (is_player_sprite(sprite_name(rt, self.sprite))) f.last_good_sprite = self.sprite;
  else self.sprite = f.last_good_sprite;
}

void other_end_step(eng::Runtime& rt, eng::Instance& self) {
  round_position(rt, self);
  check_mirrored(rt, self);
  const std::string name = sprite_name(rt, self.sprite);
  if (self.anim_speed != 0) {
    self.anim_speed = 0.3;
    if (is_walk_sprite(name) && std::floor(self.frame) == 0) self.frame = 1;
    return;
  }
  if (is_walk_sprite(name)) self.frame = 0;
  else if (is_vent_sprite(name)) self.frame = 5;
}

bool ally_of(const game::State& s, const std::string& name) {
  int row = s.players.find(game::players_col::name, name);
  return row >= 0 && s.players.get(game::players_col::ally, row).num() == 1;
}

void other_draw(eng::Runtime& rt, eng::Instance& self) {
  game::State& s = game::state(rt);
  const std::string name = self.var("name").str();
  if (crew_outside_infected(s) && ally_of(s, name)) outline(rt, self, green_colour);
  else if (is_nearest_player(rt, self)) outline(rt, self, red_colour);
  rt.draw_self(self);
  game::ClientRoutines* c = game::find_client_routines(rt);
  const int64_t id = player_id_of(self);
  const int team = c ? peer_team(*c, id) : 0;
  draw_name(rt, self, name, name_colour(s.online, team, s.team, rt.exists_kind(kinds::Player)));
  if (!s.online) return;
  PlayerFields& f = player_fields(self);
  f.hat_sprite = c ? peer_hat(s, *c, id) : -1;
  hat_bob(rt, self);
  if (f.hat_sprite != -1) draw_hat(rt, self, f.hat_sprite, f.hat_yy);
}

}  // namespace

// DummyPlayer ------------------------------------------------------------------------------------

namespace {

void dummy_draw(eng::Runtime& rt, eng::Instance& self) {
  if (is_nearest_player(rt, self) && !crew_outside_infected(game::state(rt))) outline(rt, self, red_colour);
  rt.draw_self(self);
  draw_name(rt, self, self.var("username").str(), eng::c_white);
}

}  // namespace

// DeadPlayer --------------------------------------------------------------------------------------

namespace {

void dead_create(eng::Runtime& rt, eng::Instance& self) {
  empty_mask(rt, self);
  self.anim_speed = 1;
  parent_create(rt, self);
  // A body lasts 3 s in infected mode.
  if (game::state(rt).mode == game::mode_infected) self.timers[0] = 180;
}

void dead_timer0(eng::Runtime& rt, eng::Instance& self) { rt.destroy(self); }

int frame_count(eng::Runtime& rt, int sprite) {
  const eng::SpriteFacts* f = rt.sprite_facts(sprite);
  return f ? f->frames : 1;
}

void dead_step(eng::Runtime& rt, eng::Instance& self) {
  self.depth = -self.y - 1;
  if (self.frame < frame_count(rt, self.sprite) - 1) self.anim_speed = game::sync_speed(rt.platform(), 0.5);
}

void dead_animation_end(eng::Runtime& rt, eng::Instance& self) {
  self.anim_speed = 0;
  self.frame = frame_count(rt, self.sprite) - 1;
}

// The synced "colour" becomes the body's sprite; one that is no body's
// sprite leaves it without one, so it draws nothing.
void dead_user12(eng::Runtime& rt, eng::Instance& self) {
  const eng::Value colour = synced_value(rt, "colour");
  self.set_var("colour", colour);
  const int sprite = colour.is_number() && std::isfinite(colour.num()) ? static_cast<int>(colour.num()) : -1;
  self.sprite = is_dead_sprite(sprite_name(rt, sprite)) ? sprite : -1;
}

void dead_draw(eng::Runtime& rt, eng::Instance& self) {
  if (is_nearest_player(rt, self)) outline(rt, self, eng::c_white);
  if (self.sprite >= 0) rt.draw_self(self);
}

}  // namespace

// Set-up ------------------------------------------------------------------------------------------

void install_player_kinds(eng::Runtime& rt) {
  using E = eng::EventType;
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Player))
    k->on(E::create, player_create)
        .on_timer(0, player_timer0)
        .on(E::step, player_step).on(E::end_step, round_position).on(E::draw, player_draw);
  if (eng::ObjectKind* k = rt.kind_mut(kinds::OtherPlayer))
    k->on(E::create, other_create).on(E::step, depth_by_y).on(E::end_step, other_end_step).on(E::draw, other_draw);
  if (eng::ObjectKind* k = rt.kind_mut(kinds::DummyPlayer))
    k->on(E::create, other_kind_create).on(E::step, depth_by_y).on(E::draw, dummy_draw);
  if (eng::ObjectKind* k = rt.kind_mut(kinds::DeadPlayer))
    k->on(E::create, dead_create)
        .on_timer(0, dead_timer0)
        .on(E::step, dead_step)
        .on(E::animation_end, dead_animation_end)
        .on_user(12, dead_user12)
        .on(E::draw, dead_draw);
}

}  // namespace world
