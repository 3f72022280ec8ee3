// The engine's objects: ids, events and handlers, positions and angles,
// object kinds and their instances. The registry and the frame that runs
// them are the Runtime's (runtime.h).
//
//   ids and events     InstanceId, KindId, EventType, Event, Handler
//   geometry           point_distance, point_direction, lengthdir, angles
//   object kinds       ObjectKind
//   instances          Instance: built-in fields, timers, free variables;
//                      InstanceTable, the runtime's record of them
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/platform.h"
#include "engine/base/value.h"
namespace eng {

class Runtime;
struct Instance;
class SpatialIndex;

// ---------------------------------------------------------------- ids, events

using InstanceId = int64_t;
using KindId = int;

// The engine's "no instance" answer (also what a missing link reads as).
constexpr InstanceId no_instance = -4;
// Stands for every kind in queries (count(all_kinds), each(all_kinds, ...)).
constexpr KindId all_kinds = -3;
constexpr KindId no_kind = -1;
// Instances placed by rooms carry the room file's ids, 1 .. last_placed_id;
// instances made while running get ids from first_dynamic_id up to
// id_limit - 1 and then wrap, skipping live ones. The network client keeps
// id_limit and above for its own sync ids.
constexpr InstanceId last_placed_id = 199999;
constexpr InstanceId first_dynamic_id = 200000;
constexpr InstanceId id_limit = 1000000;

constexpr KindId max_kind = 65535;
constexpr int timer_count = 12;
constexpr int user_event_count = 16;
constexpr int view_count = 8;

enum class EventType {
  create, destroy, begin_step, step, end_step, draw, draw_screen,
  room_start, room_end, game_end, animation_end, async_network,
  timer,      // sub = timer 0..11
  user,       // sub = user event 0..15
  collision,  // sub = the other kind (its children collide too)
};

struct Event {
  EventType type = EventType::create;
  int sub = 0;
  bool operator<(const Event& o) const {
    return type != o.type ? type < o.type : sub < o.sub;
  }
  bool operator==(const Event& o) const { return type == o.type && sub == o.sub; }
};

// Every event handler: the runtime and the instance the event runs for.
// In a collision event Runtime::other() is the instance touched.
using Handler = std::function<void(Runtime&, Instance&)>;

// ------------------------------------------------------------------ geometry
// Angles in degrees, counter-clockwise, with y growing downward: 0 is right,
// 90 is up the screen.

double point_distance(double x1, double y1, double x2, double y2);
// 0 for two equal points.
double point_direction(double x1, double y1, double x2, double y2);
double lengthdir_x(double len, double dir);
double lengthdir_y(double len, double dir);
// The signed smallest turn from `from` to `to`, in (-180, 180].
double angle_difference(double to, double from);
// Any angle into [0, 360).
double wrap_angle(double deg);

struct Rect {  // room or sprite pixels; right and bottom exclusive
  double left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  bool overlaps(const Rect& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

// -------------------------------------------------------------- object kinds

struct ObjectKind {
  KindId number = no_kind;  // fixed: the same on every client and build
  std::string name;
  KindId parent = no_kind;  // registered before this kind
  bool persistent = false;  // default for new instances
  int sprite = -1;          // default sprite, -1 none
  int mask = -1;            // collision sprite, -1 = the sprite itself
  double depth = 0;
  bool visible = true;
  // Many instances that rarely move (wall pieces): kept in the wall spatial
  // index, so place tests against them cost the same however many there
  // are. Children of an indexed kind are indexed too. Set it before the
  // kind's first instance is made. See Runtime::reindex.
  bool indexed = false;
  // Handlers added or removed later take effect from the next frame (at
  // once after define_kind or kind_mut).
  std::map<Event, Handler> handlers;

  // Chainable set-up: kind.on(EventType::step, f).on_user(12, g)
  ObjectKind& on(EventType type, Handler h) { handlers[{type, 0}] = std::move(h); return *this; }
  ObjectKind& on_timer(int n, Handler h) { handlers[{EventType::timer, n}] = std::move(h); return *this; }
  ObjectKind& on_user(int n, Handler h) { handlers[{EventType::user, n}] = std::move(h); return *this; }
  ObjectKind& on_collision(KindId other, Handler h) { handlers[{EventType::collision, other}] = std::move(h); return *this; }
};

// ----------------------------------------------------------------- instances

struct Instance {
  // Identity, set by the runtime.
  InstanceId id = no_instance;
  KindId kind = no_kind;

  double x = 0, y = 0;
  double xprevious = 0, yprevious = 0;  // position at the start of the frame
  double xstart = 0, ystart = 0;        // where it was created
  double depth = 0;                     // greater depth draws first (behind)
  bool visible = true;
  bool persistent = false;              // survives room changes
  int sprite = -1;
  double frame = 0;                     // fractional frame index
  double anim_speed = 1;                // frames per frame
  double xscale = 1, yscale = 1;
  double angle = 0;                     // image rotation in degrees
  int blend = 0xFFFFFF;                 // engine colour, blue in the top byte
  double alpha = 1;
  int mask = -1;                        // collision sprite, -1 = sprite
  // Frames left, -1 = off. They count down only on kinds that handle a
  // timer event (their own or a parent's).
  std::array<int, timer_count> timers{};

  // Free named variables (synced variables, room creation values, ...).
  ValueMap vars;
  Value var(const std::string& name) const;  // 0 when missing
  void set_var(const std::string& name, Value v) { vars[name] = std::move(v); }
  bool has_var(const std::string& name) const { return vars.count(name) != 0; }

  // A typed record of the kind's own fields, when a kind prefers one.
  std::any data;
  template <class T> T& data_as() {
    if (!data.has_value()) data = T{};
    return std::any_cast<T&>(data);
  }

  // Built-in motion: speed and direction and hspeed and vspeed are kept in
  // step with one another.
  double speed() const { return speed_; }
  double direction() const { return direction_; }
  double hspeed() const { return hspeed_; }
  double vspeed() const { return vspeed_; }
  void set_speed(double s);
  void set_direction(double d);
  void set_motion(double dir, double s) { direction_ = wrap_angle(dir); set_speed(s); }
  void set_hspeed(double h);
  void set_vspeed(double v);

  // The runtime's view of the instance.
  bool alive() const { return alive_; }    // false once destroyed
  bool active() const { return active_; }  // false while deactivated
  uint64_t serial() const { return serial_; }  // creation order

  Instance() { timers.fill(-1); }

 private:
  friend class Runtime;
  friend class SpatialIndex;
  double speed_ = 0, direction_ = 0, hspeed_ = 0, vspeed_ = 0;
  bool alive_ = true, active_ = true, dying_ = false;
  uint64_t serial_ = 0;
  // Spatial index bookkeeping (indexed kinds only).
  struct IndexKey {
    double x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
    int sprite = -1, mask = -1;
    bool operator==(const IndexKey&) const = default;
  };
  IndexKey indexed_as_;
  bool in_index_ = false;
  int cell_x0_ = 0, cell_y0_ = 0, cell_x1_ = -1, cell_y1_ = -1;
  uint64_t query_stamp_ = 0;
};

// The runtime's instances: every one in creation order (the dead ones until
// the end of the phase), the live ones by id, the ones of indexed kinds and
// their spatial index, and the next serial number and dynamic id.
struct InstanceTable {
  std::vector<Instance*> indexed;               // instances of indexed kinds
  std::vector<std::unique_ptr<Instance>> all;   // creation order
  std::map<InstanceId, Instance*> by_id;
  uint64_t next_serial = 1;
  InstanceId next_id = first_dynamic_id;
  bool dead_pending = false;                    // some in `all` wait for removal
  std::unique_ptr<SpatialIndex> index;
};

}  // namespace eng
