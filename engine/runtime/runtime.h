// The engine runtime: rooms, object kinds, instances and their per-frame
// events, collisions, views and input, run one frame at a time. One Runtime
// is one game client; nothing here is process-wide, so a test can step
// several side by side. The types it works on have headers of their own:
//
//   instances.h        ids, events, geometry, ObjectKind, Instance
//   sprites.h          Mask, SpriteFacts, SpriteSource, DrawBackend
//   rooms.h            Background, View, Placement, RoomData
//   input.h            key codes, Input
//   engine/socket      SocketEvent, the network events queued between frames
//
//   the runtime        Runtime: components, frame, rooms, queries
//   headless driver    InputScript, run_frames, step_together
//
// The order of one frame and the rules around it are described in
// docs/ARCHITECTURE.md and at Runtime::step_frame.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/base/grid.h"
#include "engine/base/platform.h"
#include "engine/base/value.h"
#include "engine/socket/socket.h"
#include "engine/runtime/input.h"
#include "engine/runtime/instances.h"
#include "engine/runtime/rooms.h"
#include "engine/runtime/sprites.h"

namespace eng {

// --------------------------------------------------------------- the runtime

class Runtime {
 public:
  explicit Runtime(Platform::Mode mode = Platform::Mode::test);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Platform& platform() { return platform_; }
  const Platform& platform() const { return platform_; }
  Input& input() { return input_; }
  const Input& input() const { return input_; }

  // --- components: one of each type, destroyed in reverse order of
  // attachment before anything else of the runtime.
  template <class T, class... A> T& emplace(A&&... args);
  template <class T> T& get();  // throws std::logic_error when missing
  template <class T> T* find();
  template <class T> const T* find() const;

  // --- attachments (not owned)
  void set_draw_backend(DrawBackend* b) { backend_ = b; }
  DrawBackend* draw_backend() const { return backend_; }
  void set_sprite_source(const SpriteSource* s) { sprites_ = s; }
  const SpriteSource* sprite_source() const { return sprites_; }
  const SpriteFacts* sprite_facts(int sprite) const;
  // Hooks run at the start of every frame, before network events.
  void add_poller(std::function<void()> poll) { pollers_.push_back(std::move(poll)); }
  void post_async_network(SocketEvent ev) { net_queue_.push_back(std::move(ev)); }
  // The event being delivered, during an async_network handler; else null.
  const SocketEvent* async_network() const { return current_net_; }

  // --- object kinds. Numbers run from 0 to max_kind; the parent must be
  // registered first.
  ObjectKind& define_kind(KindId number, std::string name, KindId parent = no_kind);
  const ObjectKind* kind(KindId number) const;
  ObjectKind* kind_mut(KindId number);
  KindId kind_by_name(const std::string& name) const;  // no_kind if none
  // True when `k` is `ancestor` or inherits from it (all_kinds matches all).
  bool is_a(KindId k, KindId ancestor) const;

  // --- instances
  // The create event runs inside the call; the reference stays valid until
  // the end of the current frame phase even if the instance is destroyed.
  Instance& create(KindId kind, double x, double y);  // throws for an unknown kind
  // The same for numbers that come from outside (network, files): null for
  // a kind that is not registered.
  Instance* try_create(KindId kind, double x, double y);
  // Runs the destroy event at once; later calls on a dead instance do
  // nothing. Safe while iterating.
  void destroy(Instance& inst);
  void destroy(InstanceId id);
  Instance* find(InstanceId id);  // live and active only
  bool exists(InstanceId id) const;
  bool exists_kind(KindId kind) const { return count(kind) > 0; }
  int count(KindId kind) const;
  // Live, active instances of the kind and its children, in creation order.
  // Instances created during the walk are not visited.
  std::vector<Instance*> instances(KindId kind);
  // The same into a list the caller keeps: once it has grown, a frame that
  // walks its instances this way allocates nothing.
  void instances(KindId kind, std::vector<Instance*>& out);
  void each(KindId kind, const std::function<void(Instance&)>& fn);
  Instance* first(KindId kind);
  Instance* nth(KindId kind, int n);
  // By distance from the point to the instance's position; ties go to the
  // earlier-created. `except` is left out (an instance asking about others).
  Instance* nearest(double x, double y, KindId kind, const Instance* except = nullptr);
  Instance* furthest(double x, double y, KindId kind, const Instance* except = nullptr);
  Instance* random_instance(KindId kind);  // each equally likely

  // Deactivated instances run no events, draw nothing, collide with nothing
  // and are invisible to every query until reactivated.
  void deactivate_kind(KindId kind);
  void activate_kind(KindId kind);
  // Reactivates the deactivated instances whose bounding box (or position,
  // without a mask) lies inside the rectangle, wholly or in part.
  void activate_region(double left, double top, double width, double height);
  void deactivate_instance(Instance& inst);
  void activate_instance(Instance& inst);

  // --- events
  // Runs one event of the instance now (the kind's handler or the nearest
  // ancestor's). User events 0..15 by number.
  void perform(Instance& inst, Event ev);
  void event_user(Instance& inst, int n) { perform(inst, {EventType::user, n}); }
  // From inside a handler: runs the parent kind's handler of the same event.
  void event_inherited(Instance& inst);
  // The other instance during a collision event; null otherwise.
  Instance* other() const { return other_; }
  // The view being drawn during draw events (-1 when views are off).
  int current_view() const { return views_.current; }
  // The default draw, for draw events that draw the instance too. An
  // invisible instance runs neither its draw nor its screen-layer event.
  void draw_self(const Instance& inst);

  // --- built-in variables by name (the names the network client syncs):
  // "x", "y", "sprite_index", "image_index", "image_speed", "depth", ...
  std::optional<Value> builtin_get(const Instance& inst, const std::string& name) const;
  // Writes only writable built-ins; false for any other name. Callers that
  // allow fewer names (the network client) keep their own list.
  bool builtin_set(Instance& inst, const std::string& name, const Value& v);

  // --- collisions. Every test leaves out `self` and considers only
  // instances that are live, active and have a non-empty mask.
  Rect bbox(const Instance& inst) const;  // empty when it has no mask
  bool place_meeting(const Instance& self, double x, double y, KindId kind);
  Instance* instance_place(const Instance& self, double x, double y, KindId kind);
  bool place_empty(const Instance& self, double x, double y) { return !place_meeting(self, x, y, all_kinds); }
  bool instances_overlap(const Instance& a, const Instance& b) const;
  // The earliest-created instance of the kind whose mask the segment crosses
  // (precise: exact pixels, else bounding boxes), or null.
  Instance* collision_line(double x1, double y1, double x2, double y2, KindId kind,
                           bool precise = true, const Instance* except = nullptr);
  Instance* collision_point(double x, double y, KindId kind, bool precise = true,
                            const Instance* except = nullptr);
  Instance* collision_rectangle(double x1, double y1, double x2, double y2, KindId kind,
                                bool precise = true, const Instance* except = nullptr);
  // Picks up an indexed instance's new position, sprite, mask, scale or
  // angle at once; otherwise that happens at the start of the next frame
  // (or when built-in motion moves it).
  void reindex(Instance& inst);

  // --- rooms. The room order is the order of adding.
  int add_room(RoomData room);
  int room_count() const { return static_cast<int>(rooms_.list.size()); }
  const RoomData& room_data(int index) const { return rooms_.list.at(static_cast<size_t>(index)); }
  int room_index(const std::string& name) const;  // -1 if none
  int room() const { return rooms_.current; }              // -1 before start()
  std::string room_name() const;
  int room_colour() const { return rooms_.current >= 0 ? rooms_.list[static_cast<size_t>(rooms_.current)].colour : 0; }
  int room_width() const { return rooms_.width; }
  int room_height() const { return rooms_.height; }
  // Enters the first room (or `room`): its instances, then room start.
  void start(int room = 0);
  // Requests; the change happens at the end of the frame. The last request
  // of a frame wins. Going past either end of the order is ignored.
  void goto_room(int index);
  void goto_next();
  void goto_previous();
  void restart_room();
  int pending_room() const { return rooms_.pending; }  // -1 none
  std::vector<Background>& backgrounds() { return rooms_.backgrounds; }
  // Background names ("bg_space") for room files and the game's drawing;
  // the program names every background of its table.
  void add_background_name(const std::string& name, int number) { rooms_.background_names[name] = number; }
  int background_number(std::string_view name) const;  // -1 for none

  // --- views
  bool views_enabled = false;
  View& view(int i) { return views_.list.at(static_cast<size_t>(i)); }
  const View& view(int i) const { return views_.list.at(static_cast<size_t>(i)); }
  // Pointer position in the room, through the topmost visible view whose
  // port holds it (screen-layer coordinates scaled to the surface).
  double pointer_room_x(int device = 0) const;
  double pointer_room_y(int device = 0) const;
  void screen_to_room(double sx, double sy, double& rx, double& ry) const;
  // A room position as seen through view `index` (or the whole room when
  // views are off), in screen-layer coordinates.
  void room_to_screen(int index, double rx, double ry, double& sx, double& sy) const;

  // --- surface and screen layer
  void set_surface_size(int w, int h) { views_.surface_w = w; views_.surface_h = h; }
  int surface_width() const { return views_.surface_w; }
  int surface_height() const { return views_.surface_h; }
  void set_screen_layer_size(int w, int h) { views_.screen_w = w; views_.screen_h = h; }
  int screen_width() const { return views_.screen_w > 0 ? views_.screen_w : views_.surface_w; }
  int screen_height() const { return views_.screen_h > 0 ? views_.screen_h : views_.surface_h; }

  // --- the frame
  // Frames per second the game asks for (the room's speed until set).
  int frame_rate() const { return frame_rate_; }
  void set_frame_rate(int fps) { frame_rate_ = fps > 0 ? fps : 1; }
  // Runs one whole frame without waiting (details: docs/ARCHITECTURE.md):
  // pollers, network events, previous positions, begin step, timers, step,
  // motion, collisions, end step, animation, backgrounds and view follow,
  // draw, screen layer, then game end or room change, then input edges are
  // cleared. Only kinds that handle a phase's event take part in it, in
  // creation order; an instance created during a phase joins from the next
  // phase. A timer counts down only on kinds that handle a timer event.
  void step_frame();
  uint64_t frame_count() const { return frames_; }
  // Requests the end of the game: at the end of the frame every instance
  // gets its game-end event and the runtime stops.
  void end_game() { end_requested_ = true; }
  bool running() const { return running_; }

 private:
  struct ComponentBase { virtual ~ComponentBase() = default; };
  template <class T> struct Component : ComponentBase {
    template <class... A> explicit Component(A&&... a) : value(std::forward<A>(a)...) {}
    T value;
  };
  static constexpr int simple_events = static_cast<int>(EventType::timer);
  // A kind's handlers looked up through its parents once, and looked up
  // again when any handler table along the chain has grown or shrunk.
  struct Resolved {
    std::array<const Handler*, simple_events> handler{};
    std::array<KindId, simple_events> level{};
    std::vector<std::pair<KindId, KindId>> collisions;  // (other kind, level)
    std::vector<size_t> sizes;
    bool valid = false;
    bool any_timer = false;
    uint64_t checked = 0;  // resolve_epoch_ when last checked
  };
  struct KindInfo {
    ObjectKind kind;
    std::vector<KindId> ancestors;  // self first, then parent, ...
    std::vector<KindInfo*> chain;   // the same as records
    std::vector<Instance*> members;  // live or dead-pending, creation order
    mutable Resolved resolved;
  };
  KindInfo* info_of(KindId k) const {
    return k >= 0 && static_cast<size_t>(k) < slots_.size() ? slots_[static_cast<size_t>(k)] : nullptr;
  }
  const Resolved& resolve(const KindInfo& ki) const {
    return ki.resolved.valid && ki.resolved.checked == resolve_epoch_ ? ki.resolved : resolve_again(ki);
  }
  const Resolved& resolve_again(const KindInfo& ki) const;
  // The handler of a plain event (not a timer, user or collision event).
  const Handler* simple_handler(const Instance& in, EventType t) const {
    const KindInfo* ki = info_of(in.kind);
    return ki ? resolve(*ki).handler[static_cast<size_t>(t)] : nullptr;
  }
  bool kind_indexed(KindId k) const;
  struct EventContext { Instance* inst; Event ev; KindId level; };

  // instances
  Instance& make_instance(KindId kind, InstanceId id, double x, double y);
  void unlink(Instance& inst);  // out of the id map and the index; marked dead
  InstanceId next_dynamic_id();
  void compact();
  const std::vector<KindId>& family(KindId kind) const;
  const Handler* find_handler(KindId from_level, Event ev, KindId* found_level) const;
  void invoke(Instance& inst, Event ev, KindId level, const Handler& h);
  void run_event(Instance& inst, Event ev);
  void run_phase(EventType type);
  // Live instances whose kind handles the event, in creation order.
  std::vector<Instance*> handled(EventType type) const;
  // frame parts
  void deliver_network();
  void run_timers();
  void run_motion();
  void run_collisions();
  void run_animation();
  void follow_views();
  void draw_frame();
  void change_room(int index);
  void enter_room(int index);
  void refresh_index();
  // collisions
  template <class Fn> void for_candidates(KindId kind, const Rect& area, const Instance* except, Fn&& fn);
  bool covers(const Instance& inst, double px, double py) const;
  bool overlaps_at(const Instance& self, double x, double y, const Instance& other) const;

  Platform platform_;
  Input input_;
  std::vector<std::pair<std::type_index, std::unique_ptr<ComponentBase>>> components_;
  DrawBackend* backend_ = nullptr;
  const SpriteSource* sprites_ = nullptr;
  std::vector<std::function<void()>> pollers_;
  std::vector<SocketEvent> net_queue_;
  const SocketEvent* current_net_ = nullptr;

  std::map<KindId, KindInfo> kinds_;
  std::vector<KindInfo*> slots_;  // by kind number, for lookups in the frame
  // Kinds with their descendants, dropped whenever a kind is defined.
  mutable std::map<KindId, std::vector<KindId>> family_cache_;
  // Handler tables are checked for changes once per epoch: every frame, and
  // whenever a kind is defined or handed out for change.
  mutable uint64_t resolve_epoch_ = 1;
  InstanceTable table_;  // every instance, by creation and by id (instances.h)

  std::vector<EventContext> context_;
  Instance* other_ = nullptr;

  RoomState rooms_;  // rooms.cpp
  ViewState views_;  // views.cpp
  int frame_rate_ = 60;
  uint64_t frames_ = 0;
  int64_t fps_window_start_us_ = -1;
  int fps_window_frames_ = 0;
  bool end_requested_ = false, running_ = true;
};

template <class T, class... A>
T& Runtime::emplace(A&&... args) {
  const std::type_index key(typeid(T));
  for (auto it = components_.begin(); it != components_.end(); ++it) {
    if (it->first == key) { components_.erase(it); break; }
  }
  auto holder = std::make_unique<Component<T>>(std::forward<A>(args)...);
  T& ref = holder->value;
  components_.emplace_back(key, std::move(holder));
  return ref;
}

template <class T>
T* Runtime::find() {
  const std::type_index key(typeid(T));
  for (auto& [k, c] : components_)
    if (k == key) return &static_cast<Component<T>*>(c.get())->value;
  return nullptr;
}

template <class T>
const T* Runtime::find() const {
  return const_cast<Runtime*>(this)->find<T>();
}

template <class T>
T& Runtime::get() {
  if (T* t = find<T>()) return *t;
  throw std::logic_error(std::string("runtime has no component ") + typeid(T).name());
}

// ----------------------------------------------------------- headless driver

// Input to feed before given frames: frame number (0 = the first frame run
// by run_frames) -> what to do to the input before that frame.
struct InputScript {
  std::multimap<uint64_t, std::function<void(Input&)>> steps;
  InputScript& at(uint64_t frame, std::function<void(Input&)> f) {
    steps.emplace(frame, std::move(f));
    return *this;
  }
  // Convenience: a key held down for `frames` frames from `frame`.
  InputScript& key_tap(uint64_t frame, int code, uint64_t frames = 1);
  // A pointer press at (x, y) on the screen layer held for `frames` frames.
  InputScript& tap(uint64_t frame, double x, double y, uint64_t frames = 1, int device = 0);
};

// Runs `frames` frames back to back with no waiting, feeding the script.
// In the platform's test mode the clock advances by one frame interval
// per frame. Stops early when the game ends.
void run_frames(Runtime& rt, uint64_t frames, const InputScript& script = {});
// Several runtimes, one frame each in turn, for `frames` frames.
void step_together(const std::vector<Runtime*>& rts, uint64_t frames);

}  // namespace eng
