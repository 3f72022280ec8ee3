// The engine runtime: rooms, object kinds, instances and their per-frame
// events, collisions, views and input, run one frame at a time. One Runtime
// is one game client; nothing here is process-wide, so a test can step
// several side by side.
//
//   ids and events     InstanceId, KindId, EventType, Event, Handler
//   geometry           point_distance, point_direction, lengthdir, angles
//   sprites            Mask, SpriteFacts, SpriteSource (implemented by gfx)
//   drawing            DrawBackend (implemented by gfx)
//   object kinds       ObjectKind, the registry inside the Runtime
//   instances          Instance: built-in fields, timers, free variables
//   rooms              Background, View, Placement, RoomData, room files
//   input              Input: keys, text, pointers and touches, virtual keys
//   network events     the socket layer's SocketEvent, queued between frames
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
#include <typeindex>
#include <vector>

#include "engine/base/grid.h"
#include "engine/base/platform.h"
#include "engine/base/value.h"
#include "engine/socket/socket.h"

namespace eng {

class Runtime;
struct Instance;
class SpatialIndex;

// ---------------------------------------------------------------- ids, events

using InstanceId = int64_t;
using KindId = int;

// The engine's "no instance" answer (also what a missing link reads as).
constexpr InstanceId kNoInstance = -4;
// Stands for every kind in queries (count(kAll), each(kAll, ...)).
constexpr KindId kAll = -3;
constexpr KindId kNoKind = -1;
// Instances placed by rooms carry the room file's ids, 1 .. kLastPlacedId;
// instances made while running get ids from kFirstDynamicId up to
// kIdLimit - 1 and then wrap, skipping live ones. The network client keeps
// kIdLimit and above for its own sync ids.
constexpr InstanceId kLastPlacedId = 199999;
constexpr InstanceId kFirstDynamicId = 200000;
constexpr InstanceId kIdLimit = 1000000;

constexpr KindId kMaxKind = 65535;
constexpr int kTimerCount = 12;
constexpr int kUserEventCount = 16;
constexpr int kViewCount = 8;

enum class EventType {
  Create, Destroy, BeginStep, Step, EndStep, Draw, DrawScreen,
  RoomStart, RoomEnd, GameEnd, AnimationEnd, AsyncNetwork,
  Timer,      // sub = timer 0..11
  User,       // sub = user event 0..15
  Collision,  // sub = the other kind (its children collide too)
};

struct Event {
  EventType type = EventType::Create;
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

// ------------------------------------------------------------------- sprites

// One frame's collision pixels, packed one bit per pixel, row by row.
class Mask {
 public:
  Mask() = default;
  Mask(int width, int height);
  int width() const { return w_; }
  int height() const { return h_; }
  bool test(int x, int y) const;  // false outside
  void set(int x, int y, bool on = true);

 private:
  int w_ = 0, h_ = 0, words_per_row_ = 0;
  std::vector<uint64_t> bits_;
};

enum class MaskKind {
  Precise,      // the pixels of each frame
  BoundingBox,  // the whole bounding box
  Empty,        // nothing ever collides (a sprite used as "no mask")
};

struct SpriteFacts {
  int frames = 1;
  int width = 0, height = 0;
  int xorigin = 0, yorigin = 0;
  // Collision bounding box in sprite pixels, inclusive (as editors show it).
  int bbox_left = 0, bbox_top = 0, bbox_right = -1, bbox_bottom = -1;
  MaskKind mask_kind = MaskKind::BoundingBox;
  // Precise masks: one per frame, or a single one shared by every frame.
  std::vector<Mask> masks;
};

// Sprite facts by sprite number. The resources side implements it; the
// runtime never owns it and only asks while it runs a frame or a query.
class SpriteSource {
 public:
  virtual ~SpriteSource() = default;
  // nullptr for a number that names no sprite.
  virtual const SpriteFacts* sprite(int number) const = 0;
};

// A SpriteSource held in a map, for tests and tools.
class SpriteTable : public SpriteSource {
 public:
  const SpriteFacts* sprite(int number) const override;
  SpriteFacts& add(int number, SpriteFacts facts);
  // A w x h sprite whose mask is its full box (or empty / precise-all-set).
  SpriteFacts& add_box(int number, int w, int h, int xorigin = 0, int yorigin = 0,
                       MaskKind kind = MaskKind::BoundingBox, int frames = 1);

 private:
  std::map<int, SpriteFacts> sprites_;
};

// ------------------------------------------------------------------- drawing

struct Background;
struct View;

// What the runtime tells the renderer each frame, in this order:
//   begin_frame
//   for each visible view (or once for the whole room when views are off):
//     begin_view, draw_background (not foreground), draw_instance for each
//     instance without a draw event (and draw_self calls), draw_background
//     (foreground), end_view
//   begin_screen_layer, end_frame
// The renderer is free to do its own drawing between these calls (the game's
// draw events call it directly).
class DrawBackend {
 public:
  virtual ~DrawBackend() = default;
  // surface: the application surface every view is drawn into.
  virtual void begin_frame(Runtime& rt, int surface_width, int surface_height) = 0;
  // index -1 with the whole room when views are off. The view's room
  // rectangle (x, y, width, height) maps onto its port on the surface.
  virtual void begin_view(Runtime& rt, int index, const View& view) = 0;
  virtual void draw_background(Runtime& rt, const Background& bg) = 0;
  // The default draw: the instance's sprite at its frame, position, scales,
  // angle, blend colour and alpha.
  virtual void draw_instance(Runtime& rt, const Instance& inst) = 0;
  virtual void end_view(Runtime& rt, int index) = 0;
  // Screen-layer coordinates: (0, 0) to the screen-layer size, no view.
  virtual void begin_screen_layer(Runtime& rt, int width, int height) = 0;
  virtual void end_frame(Runtime& rt) = 0;
};

// -------------------------------------------------------------- object kinds

struct ObjectKind {
  KindId number = kNoKind;  // fixed: the same on every client and build
  std::string name;
  KindId parent = kNoKind;  // registered before this kind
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

  // Chainable set-up: kind.on(EventType::Step, f).on_user(12, g)
  ObjectKind& on(EventType type, Handler h) { handlers[{type, 0}] = std::move(h); return *this; }
  ObjectKind& on_timer(int n, Handler h) { handlers[{EventType::Timer, n}] = std::move(h); return *this; }
  ObjectKind& on_user(int n, Handler h) { handlers[{EventType::User, n}] = std::move(h); return *this; }
  ObjectKind& on_collision(KindId other, Handler h) { handlers[{EventType::Collision, other}] = std::move(h); return *this; }
};

// ----------------------------------------------------------------- instances

struct Instance {
  // Identity, set by the runtime.
  InstanceId id = kNoInstance;
  KindId kind = kNoKind;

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
  std::array<int, kTimerCount> timers{};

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

// --------------------------------------------------------------------- rooms

struct Background {
  int image = -1;            // background/sprite number
  bool visible = true;
  bool foreground = false;   // drawn over the instances
  bool tile_h = true, tile_v = true;
  double x = 0, y = 0;       // offset; moves by hspeed/vspeed every frame
  double hspeed = 0, vspeed = 0;
  double xscale = 1, yscale = 1;
  int blend = 0xFFFFFF;
  double alpha = 1;
};

struct View {
  bool visible = false;
  double x = 0, y = 0;        // top-left in the room
  int width = 0, height = 0;  // in room pixels
  int port_x = 0, port_y = 0, port_width = 0, port_height = 0;  // on the surface
  double angle = 0;
  InstanceId follow = kNoInstance;
  // Keep the followed instance this far from the view's edges.
  int hborder = 0, vborder = 0;
  // Most the view moves per frame to do so; -1 = no limit.
  double hspeed = -1, vspeed = -1;
};

struct Placement {
  KindId kind = kNoKind;
  InstanceId id = kNoInstance;  // fixed: the same on every client
  double x = 0, y = 0;
  // Applied after the create event: built-in names ("image_xscale",
  // "depth", ...) set the field, other names set a free variable.
  std::vector<std::pair<std::string, Value>> values;
};

struct RoomData {
  std::string name;
  int width = 640, height = 480;
  int speed = 60;                  // frames per second
  int colour = 0;                  // the clear colour
  bool views_enabled = false;
  std::array<View, kViewCount> views{};
  // Kind name or number that views follow at room start, per view ("" none).
  std::array<std::string, kViewCount> view_follow{};
  std::vector<Background> backgrounds;
  std::vector<Placement> placements;  // created in this order
};

class RoomError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Room files are JSON (see assets/rooms/README.md). Kinds are named by name
// or number and must be registered in `rt`. Throws RoomError with the file
// and the reason for any malformed or inconsistent content.
RoomData parse_room(const std::string& json_text, const Runtime& rt,
                    const std::string& source_name = "room");
RoomData load_room_file(const std::string& path, const Runtime& rt);

// --------------------------------------------------------------------- input

// Key codes the game reads.
namespace key {
constexpr int backspace = 8, tab = 9, enter = 13, shift = 16, control = 17,
              alt = 18, escape = 27, space = 32, left = 37, up = 38, right = 39,
              down = 40, a = 65, q = 81, z = 90, add = 107, subtract = 109,
              lshift = 160, rshift = 161, lcontrol = 162, rcontrol = 163,
              lalt = 164, ralt = 165;
constexpr int count = 256;
}  // namespace key

enum class MouseButton { Left, Right, Middle };
constexpr int kPointerCount = 5;  // pointer 0 is the mouse and the first touch

// Input as the game reads it during a frame. The platform layer (or a test)
// feeds it between frames, in screen-layer coordinates; pressed and released
// hold for the one frame that follows the change.
class Input {
 public:
  // --- feeding
  void key_down(int code);
  void key_up(int code);
  void type_text(const std::string& utf8);  // typed characters
  // Pointer `device`: the mouse (device 0, left button) or a finger.
  void pointer_move(int device, double screen_x, double screen_y);
  void pointer_down(int device, double screen_x, double screen_y);
  void pointer_up(int device, double screen_x, double screen_y);
  void mouse_button_down(MouseButton b);  // right / middle; Left = pointer 0
  void mouse_button_up(MouseButton b);
  void wheel(int steps);                  // > 0 up, < 0 down

  // --- keys
  bool key_held(int code) const;
  bool key_pressed(int code) const;
  bool key_released(int code) const;
  bool any_key_held() const;
  bool any_key_pressed() const;
  int last_key = 0;
  std::string last_char;        // the last character typed
  // The typed-text buffer: keeps the last 1024 characters; each Backspace
  // press (key or virtual key) removes one. The game may set it.
  std::string keyboard_string;
  void clear_key(int code);     // forget held/pressed/released of one key
  void clear_mouse();           // forget every pointer's buttons

  // --- pointers, screen-layer coordinates (room ones: Runtime::pointer_room_x/y)
  struct Pointer {
    double x = 0, y = 0;
    bool held = false, pressed = false, released = false;
  };
  const Pointer& pointer(int device) const;
  bool mouse_held(MouseButton b) const;
  bool mouse_pressed(MouseButton b) const;
  bool mouse_released(MouseButton b) const;
  bool wheel_up() const { return wheel_ > 0; }
  bool wheel_down() const { return wheel_ < 0; }

  // --- virtual keys: screen-layer rectangles that act exactly like a key
  // while a pointer holds them. A room change removes them all (the new
  // room's create events add its own).
  int add_virtual_key(double x, double y, double w, double h, int code);
  void delete_virtual_key(int handle);
  void clear_virtual_keys();

  // Runtime: the end of a frame drops pressed/released and the wheel.
  void end_frame();

 private:
  struct KeyState { bool physical = false; int virtual_holds = 0; bool held = false, pressed = false, released = false; };
  struct VirtualKey { int handle; double x, y, w, h; int code; };
  bool held_by_anything(int code) const;  // itself or a side, physically or on screen
  void refresh(int code);
  bool valid(int code) const { return code >= 0 && code < key::count; }
  void press_virtual(int device, double x, double y);
  void release_virtual(int device);
  std::array<KeyState, key::count> keys_{};
  std::array<Pointer, kPointerCount> pointers_{};
  std::array<std::vector<int>, kPointerCount> pointer_vkeys_{};  // codes held by each pointer
  std::array<Pointer, 3> buttons_{};
  std::vector<VirtualKey> vkeys_;
  int next_vkey_ = 1;
  int wheel_ = 0;
};

// --------------------------------------------------------------- the runtime

class Runtime {
 public:
  explicit Runtime(Platform::Mode mode = Platform::Mode::Test);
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
  // The event being delivered, during an AsyncNetwork handler; else null.
  const SocketEvent* async_network() const { return current_net_; }

  // --- object kinds. Numbers run from 0 to kMaxKind; the parent must be
  // registered first.
  ObjectKind& define_kind(KindId number, std::string name, KindId parent = kNoKind);
  const ObjectKind* kind(KindId number) const;
  ObjectKind* kind_mut(KindId number);
  KindId kind_by_name(const std::string& name) const;  // kNoKind if none
  // True when `k` is `ancestor` or inherits from it (kAll matches all).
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
  void event_user(Instance& inst, int n) { perform(inst, {EventType::User, n}); }
  // From inside a handler: runs the parent kind's handler of the same event.
  void event_inherited(Instance& inst);
  // The other instance during a collision event; null otherwise.
  Instance* other() const { return other_; }
  // The view being drawn during draw events (-1 when views are off).
  int current_view() const { return current_view_; }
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
  bool place_empty(const Instance& self, double x, double y) { return !place_meeting(self, x, y, kAll); }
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
  int room_count() const { return static_cast<int>(rooms_.size()); }
  const RoomData& room_data(int index) const { return rooms_.at(static_cast<size_t>(index)); }
  int room_index(const std::string& name) const;  // -1 if none
  int room() const { return room_; }              // -1 before start()
  std::string room_name() const;
  int room_colour() const { return room_ >= 0 ? rooms_[static_cast<size_t>(room_)].colour : 0; }
  int room_width() const { return room_width_; }
  int room_height() const { return room_height_; }
  // Enters the first room (or `room`): its instances, then room start.
  void start(int room = 0);
  // Requests; the change happens at the end of the frame. The last request
  // of a frame wins. Going past either end of the order is ignored.
  void goto_room(int index);
  void goto_next();
  void goto_previous();
  void restart_room();
  int pending_room() const { return pending_room_; }  // -1 none
  std::vector<Background>& backgrounds() { return backgrounds_; }

  // --- views
  bool views_enabled = false;
  View& view(int i) { return views_.at(static_cast<size_t>(i)); }
  const View& view(int i) const { return views_.at(static_cast<size_t>(i)); }
  // Pointer position in the room, through the topmost visible view whose
  // port holds it (screen-layer coordinates scaled to the surface).
  double pointer_room_x(int device = 0) const;
  double pointer_room_y(int device = 0) const;
  void screen_to_room(double sx, double sy, double& rx, double& ry) const;
  // A room position as seen through view `index` (or the whole room when
  // views are off), in screen-layer coordinates.
  void room_to_screen(int index, double rx, double ry, double& sx, double& sy) const;

  // --- surface and screen layer
  void set_surface_size(int w, int h) { surface_w_ = w; surface_h_ = h; }
  int surface_width() const { return surface_w_; }
  int surface_height() const { return surface_h_; }
  void set_screen_layer_size(int w, int h) { screen_w_ = w; screen_h_ = h; }
  int screen_width() const { return screen_w_ > 0 ? screen_w_ : surface_w_; }
  int screen_height() const { return screen_h_ > 0 ? screen_h_ : surface_h_; }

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
  static constexpr int kSimpleEvents = static_cast<int>(EventType::Timer);
  // A kind's handlers looked up through its parents once, and looked up
  // again when any handler table along the chain has grown or shrunk.
  struct Resolved {
    std::array<const Handler*, kSimpleEvents> handler{};
    std::array<KindId, kSimpleEvents> level{};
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
  std::vector<Instance*> indexed_;  // instances of indexed kinds
  std::vector<std::unique_ptr<Instance>> all_;  // creation order
  std::map<InstanceId, Instance*> by_id_;
  uint64_t next_serial_ = 1;
  InstanceId next_id_ = kFirstDynamicId;
  bool dead_pending_ = false;
  std::unique_ptr<SpatialIndex> index_;

  std::vector<EventContext> context_;
  Instance* other_ = nullptr;
  int current_view_ = -1;

  std::vector<RoomData> rooms_;
  int room_ = -1, pending_room_ = -1;
  int room_width_ = 0, room_height_ = 0;
  std::vector<Background> backgrounds_;
  std::array<View, kViewCount> views_{};

  int surface_w_ = 640, surface_h_ = 480, screen_w_ = 0, screen_h_ = 0;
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
