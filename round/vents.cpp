// Vents: the partner, the own player's way in and out (walking in,
// entering, leaving), the vent's own messages to target -2, the lid as the
// others' vent pictures say, the hop to the partner, and the handler of
// p2p_vent.
//
//   fields     vent_fields, the partner
//   own use    the three stages while the own player holds the vent
//   lid        what the lid shows for the other players
//   hop        the arrow and the hop, on the screen layer
//   handler    use_vent
//   set-up     install_vents
#include <cmath>

#include "round/map_object_parts.h"

namespace world {

// Fields ------------------------------------------------------------------------------------

VentFields& vent_fields(eng::Instance& vent) { return vent.data_as<VentFields>(); }

namespace {

// The partner: from the furthest other vent, every strictly nearer one in
// instance order; a lone vent has none.
eng::InstanceId partner_of(eng::Runtime& rt, eng::Instance& self) {
  std::vector<eng::Instance*>& vents = objects::scratch(rt, 0);
  rt.instances(kinds::Vent, vents);
  eng::Instance* best = nullptr;
  double best_d = -1;
  for (eng::Instance* v : vents) {
    const double d = eng::point_distance(self.x, self.y, v->x, v->y);
    if (v != &self && d > best_d) best = v, best_d = d;
  }
  for (eng::Instance* v : vents) {
    const double d = eng::point_distance(self.x, self.y, v->x, v->y);
    if (v != &self && d < best_d) best = v, best_d = d;
  }
  return best ? best->id : eng::no_instance;
}

void vent_create(eng::Runtime& rt, eng::Instance& self) {
  set_use_state(self, use_free);
  apply_depth_rule(rt, self);
  self.anim_speed = 0;
  self.frame = 0;
  VentFields& v = vent_fields(self);
  v.vent_active = 0;
}

// Own use ---------------------------------------------------------------------------------------

int last_frame(eng::Runtime& rt, const eng::Instance& inst) {
  const eng::SpriteFacts* f = rt.sprite_facts(inst.sprite);
  return f ? f->frames - 1 : 0;
}

void send_own(eng::Runtime& rt, eng::Instance& vent) {
  objects::send_p2p(rt, game::p2p_vent, game::p2p_target_vent, {eng::Value(static_cast<double>(vent.id)), 0});
}

// At most 1 px a frame, onto the vent exactly once within 1 px of it.
void walk_in(eng::Runtime& rt, eng::Instance& vent, eng::Instance& p) {
  const double dx = vent.x - p.x, dy = vent.y - p.y, d = std::hypot(dx, dy);
  VentFields& v = vent_fields(vent);
  p.set_speed(0);
  if (d == 0) {
    const int pic = sprite_sibling(rt, p.sprite, "walk", "vent");
    if (pic >= 0) p.sprite = pic;
    p.frame = 0;
    p.anim_speed = 0;
    v.vent_active = 1;
    return;
  }
  if (d <= 1) {
    p.x = vent.x;
    p.y = vent.y;
  } else {
    p.x += dx / d;
    p.y += dy / d;
  }
  p.anim_speed = game::sync_speed(rt.platform(), 0.4);
  if (dx != 0) {
    p.xscale = dx > 0 ? 1 : -1;
    p.set_direction(eng::point_direction(p.x, p.y, vent.x, vent.y));
  }
  // The walk never shows its standing frame.
  const double f = std::floor(p.frame);
  if (f == 0 || f == last_frame(rt, p)) p.frame = 1;
}

// True when the vent is done for this frame.
bool entering(eng::Runtime& rt, eng::Instance& vent, eng::Instance& p) {
  vent.frame = 1;
  p.anim_speed = game::sync_speed(rt.platform(), 0.4);
  if (p.frame < 4) return false;
  vent.frame = 0;
  p.anim_speed = 0;
  p.frame = 5;
  p.alpha = 0;
  if (eng::Instance* ctl = find_controller(rt)) controller_fields(*ctl).enable_button_1 = 1;
  vent_fields(vent).vent_active = -1;
  set_use_state(vent, use_done);
  send_own(rt, vent);
  return true;
}

void leaving(eng::Runtime& rt, eng::Instance& vent, eng::Instance& p) {
  vent.frame = 1;
  p.alpha = 1;
  p.anim_speed = game::sync_speed(rt.platform(), 0.4);
  if (p.frame < last_frame(rt, p)) return;
  vent.frame = 0;
  const int walk = sprite_sibling(rt, p.sprite, "vent", "walk");
  if (walk >= 0) p.sprite = walk;
  p.frame = 0;
  p.anim_speed = 0;
  objects::controls(rt, 1);
  vent_fields(vent).vent_active = 0;
  set_use_state(vent, use_done);
  send_own(rt, vent);
}

// True when the vent is done for this frame.
bool own_use(eng::Runtime& rt, eng::Instance& vent) {
  objects::controls(rt, 0);
  eng::Instance* p = objects::own_player(rt);
  if (!p) return false;
  switch (vent_fields(vent).vent_active) {
    case 0:
      walk_in(rt, vent, *p);
      return false;
    case 1:
      return entering(rt, vent, *p);
    default:
      leaving(rt, vent, *p);
      return false;
  }
}

// Lid --------------------------------------------------------------------------------------------

// Every other player in a vent picture counts, wherever it stands, and the
// last decides: open while going down or coming out, shut while inside.
void lid(eng::Runtime& rt, eng::Instance& vent) {
  if (use_state(vent) == use_free) {
    vent.frame = 0;
    return;
  }
  std::vector<eng::Instance*>& others = objects::scratch(rt, 1);
  rt.instances(kinds::OtherPlayer, others);
  for (eng::Instance* o : others) {
    const std::string name = objects::name_of_sprite(rt, o->sprite);
    if (name.size() >= 4 && name.ends_with("vent")) vent.frame = o->frame == 5 ? 0 : 1;
  }
}

void vent_step(eng::Runtime& rt, eng::Instance& self) {
  vent_fields(self).nearest_vent = partner_of(rt, self);
  if (held_by_own(rt, self) && own_use(rt, self)) return;
  lid(rt, self);
}

}  // namespace

// Hop -----------------------------------------------------------------------------------------------

std::optional<HopArrow> hop_arrow(eng::Runtime& rt, eng::Instance& vent) {
  VentFields& v = vent_fields(vent);
  eng::Instance* to = v.vent_active == -1 ? rt.find(v.nearest_vent) : nullptr;
  if (!to || !rt.is_a(to->kind, kinds::Vent)) return std::nullopt;
  double dx = to->x - vent.x, dy = to->y - vent.y;
  const double len = std::hypot(dx, dy);
  if (len == 0) return std::nullopt;
  if (len > 35) dx *= 35 / len, dy *= 35 / len;
  return HopArrow{vent.x + dx, vent.y + 15 + dy, eng::point_direction(0, 0, dx, dy)};
}

void vent_hop(eng::Runtime& rt, eng::Instance& vent) {
  VentFields& v = vent_fields(vent);
  eng::Instance* to = rt.find(v.nearest_vent);
  eng::Instance* p = rt.first(kinds::Player);
  if (!to || !p) return;
  p->x = to->x;
  p->y = to->y;
  eng::View& view = rt.view(0);
  view.hspeed = view.vspeed = -1;  // the camera jumps
  vent_fields(*to).vent_active = -1;
  v.vent_active = 0;
}

namespace {

void vent_gui(eng::Runtime& rt, eng::Instance& self) {
  const std::optional<HopArrow> a = hop_arrow(rt, self);
  if (!a) return;
  const eng::View& view = rt.view(0);
  objects::draw_named(rt, "spr_vent_arrow", 0, a->x - view.x, a->y - view.y, 1, 1, a->angle);
  const eng::Input& in = rt.input();
  if (!in.mouse_released(eng::MouseButton::left)) return;
  if (eng::point_distance(rt.pointer_room_x(0), rt.pointer_room_y(0), a->x, a->y) <= 20) vent_hop(rt, self);
}

}  // namespace

// Handler ------------------------------------------------------------------------------------------------

void use_vent(eng::Runtime& rt, int64_t sender, int64_t id) {
  eng::Instance* vent = objects::named_object(rt, id, {kinds::Vent});
  if (!vent) return objects::dropped(rt, "p2p_vent", sender, id, "no such vent");
  if (const std::string why = objects::user_refused(rt, sender, true); !why.empty())
    return objects::dropped(rt, "p2p_vent", sender, id, why);
  const double state = use_state(*vent);
  VentFields& v = vent_fields(*vent);
  if (v.own_message_due && sender == objects::own_id(rt)) {
    // The vent's own message from before the meeting: left alone it would
    // hold the freed vent and send the own player back into it.
    v.own_message_due = false;
    return objects::dropped(rt, "p2p_vent", sender, id, "sent before the meeting's reset");
  }
  if (state == use_free) {
    set_use_state(*vent, static_cast<double>(sender));
  } else if (state == static_cast<double>(sender) || (state == use_done && sender == objects::own_id(rt))) {
    // The vent's own message frees it on the sender's client (done there)
    // and on every other (held by the sender there).
    set_use_state(*vent, use_free);
  }
}

// Set-up ---------------------------------------------------------------------------------------------------

void install_vents(eng::Runtime& rt) {
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Vent))
    k->on(eng::EventType::create, vent_create)
        .on(eng::EventType::step, vent_step)
        .on(eng::EventType::draw_screen, vent_gui);
}

}  // namespace world
