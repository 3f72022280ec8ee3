// Doors: the cycle a held door runs (closing, held closed, running open),
// the second kind's differences, the shadow box the lighting draws, and the
// handler of p2p_door.
//
//   fields     door_fields, door_shadow_box
//   create     both kinds' create steps: open, free, the box measured
//   box        the shadow box from view 0's instance
//   cycle      Doors' cycle; Doors2's
//   handler    use_door
//   set-up     install_doors
#include <cmath>

#include "round/map_object_parts.h"

namespace world {

// Fields ------------------------------------------------------------------------------

DoorFields& door_fields(eng::Instance& door) { return door.data_as<DoorFields>(); }

lighting::DoorBox door_shadow_box(const eng::Instance& door) {
  const DoorFields* f = std::any_cast<DoorFields>(&door.data);
  return f ? f->box : lighting::DoorBox{};
}

namespace {

int last_frame(eng::Runtime& rt, const eng::Instance& door) {
  const eng::SpriteFacts* f = rt.sprite_facts(door.sprite);
  return f ? f->frames - 1 : 0;
}

// Create ----------------------------------------------------------------------------------

// The width and height of the door's bounding box with the door's own
// picture as its mask.
eng::Rect measured_box(eng::Runtime& rt, eng::Instance& door) {
  const int mask = door.mask;
  door.mask = door.sprite;
  const eng::Rect box = rt.bbox(door);
  door.mask = mask;
  return box;
}

// Open at once: no mask (the kind's empty one), first frame, no hold, no box.
void open_door(eng::Runtime& rt, eng::Instance& door) {
  const eng::ObjectKind* k = rt.kind(door.kind);
  door.mask = k ? k->mask : -1;
  door.frame = 0;
  door.anim_speed = 0;
  DoorFields& f = door_fields(door);
  f.reopening = 0;
  f.set_alarm = 0;
  f.box = {};
}

void doors_create(eng::Runtime& rt, eng::Instance& self) {
  set_use_state(self, use_free);
  apply_depth_rule(rt, self);
  open_door(rt, self);
  const eng::Rect box = measured_box(rt, self);
  DoorFields& f = door_fields(self);
  f.bwx = box.right - box.left;
  f.bwy = box.bottom - box.top;
}

// Doors2's own create runs no parent's, yet leaves the door as open as
// Doors' does, so a meeting's reset opens it at once.
void doors2_create(eng::Runtime& rt, eng::Instance& self) {
  self.depth = -self.y;
  set_use_state(self, use_free);
  open_door(rt, self);
  const eng::Rect box = measured_box(rt, self);
  DoorFields& f = door_fields(self);
  f.bwx = box.right - box.left;
  f.bwy = door2_box_height;
}

// Box ---------------------------------------------------------------------------------------

// Each corner and the corner pushed 800 px on along the line from the
// instance view 0 follows; nothing changes while it follows none.
void shadow_box(eng::Runtime& rt, eng::Instance& door) {
  const eng::Instance* f = rt.find(rt.view(0).follow);
  if (!f) return;
  DoorFields& d = door_fields(door);
  const double hx = d.bwx / 2, hy = d.bwy / 2;
  const lighting::Point corners[4] = {
      {door.x - hx, door.y - hy}, {door.x - hx, door.y + hy}, {door.x + hx, door.y + hy}, {door.x + hx, door.y - hy}};
  for (size_t i = 0; i < 4; ++i) {
    const lighting::Point c = corners[i];
    const double dir = eng::point_direction(f->x, f->y, c.x, c.y);
    d.box.corner[i] = c;
    d.box.projected[i] = {c.x + eng::lengthdir_x(lighting::door_projection, dir),
                          c.y + eng::lengthdir_y(lighting::door_projection, dir)};
  }
}

// Cycle ---------------------------------------------------------------------------------------

// The hold: 360 on its first frame, then lowered by the compensated frame;
// true on the frame it runs out.
bool hold(eng::Runtime& rt, eng::Instance& door) {
  DoorFields& f = door_fields(door);
  door.anim_speed = 0;
  door.frame = last_frame(rt, door);
  shadow_box(rt, door);
  if (f.set_alarm == 0) {
    f.set_alarm = door_hold_frames;
    return false;
  }
  f.set_alarm -= game::sync_speed(rt.platform(), 1);
  if (f.set_alarm > 0) return false;
  f.set_alarm = 0;
  return true;
}

void doors_step(eng::Runtime& rt, eng::Instance& self) {
  if (use_state(self) == use_free) return;
  DoorFields& f = door_fields(self);
  const int last = last_frame(rt, self);
  if (f.reopening == 0 && self.frame < last) {
    self.anim_speed = 0.5;
    self.mask = self.sprite;
  } else if (f.reopening == 0) {
    if (hold(rt, self)) f.reopening = -1;
  } else if (self.frame > 0) {
    if (self.anim_speed == 0) self.anim_speed = -0.5;
  } else {
    open_door(rt, self);
    set_use_state(self, use_free);
  }
}

// Doors2 is free again as its hold ends and runs open while free. Closed
// again meanwhile, it goes on backward; the animation then wraps past its
// first frame to its last, which is held closed: a new hold starts.
void doors2_step(eng::Runtime& rt, eng::Instance& self) {
  const int last = last_frame(rt, self);
  if (use_state(self) != use_free) {
    if (self.frame < last) {
      if (self.anim_speed == 0) {
        self.anim_speed = 0.5;
        self.mask = self.sprite;
      }
    } else if (hold(rt, self)) {
      set_use_state(self, use_free);
    }
    return;
  }
  if (self.frame > 0) {
    if (self.anim_speed == 0) self.anim_speed = -0.5;
  } else {
    open_door(rt, self);
  }
}

}  // namespace

// Handler ---------------------------------------------------------------------------------------

void use_door(eng::Runtime& rt, int64_t sender, int64_t id) {
  eng::Instance* door = objects::named_object(rt, id, {kinds::Doors});
  if (!door) return objects::dropped(rt, "p2p_door", sender, id, "no such door");
  if (const std::string why = objects::user_refused(rt, sender, true); !why.empty())
    return objects::dropped(rt, "p2p_door", sender, id, why);
  // A door that is not free stays with its first holder until its cycle ends.
  if (use_state(*door) == use_free) set_use_state(*door, static_cast<double>(sender));
}

// Set-up ----------------------------------------------------------------------------------------

void install_doors(eng::Runtime& rt) {
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Doors))
    k->on(eng::EventType::create, doors_create).on(eng::EventType::step, doors_step);
  if (eng::ObjectKind* k = rt.kind_mut(kinds::Doors2))
    k->on(eng::EventType::create, doors2_create).on(eng::EventType::step, doors2_step);
}

}  // namespace world
