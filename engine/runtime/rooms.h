// Rooms as data: backgrounds, views, placements and the room description a
// room file gives (rooms.cpp reads and checks them).
//
//   rooms              Background, View, Placement, RoomData, RoomError
//   the runtime's      RoomState (rooms.cpp), ViewState (views.cpp)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/value.h"
#include "engine/runtime/instances.h"

namespace eng {

// --------------------------------------------------------------------- rooms

struct Background {
  int image = -1;            // background number (their own numbering, not a sprite's)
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
  InstanceId follow = no_instance;
  // Keep the followed instance this far from the view's edges.
  int hborder = 0, vborder = 0;
  // Most the view moves per frame to do so; -1 = no limit.
  double hspeed = -1, vspeed = -1;
};

struct Placement {
  KindId kind = no_kind;
  InstanceId id = no_instance;  // fixed: the same on every client
  double x = 0, y = 0;
  // Set before the create event runs, so it sees them: built-in names
  // ("image_xscale", "depth", ...) set the field, other names set a free
  // variable.
  std::vector<std::pair<std::string, Value>> values;
};

struct RoomData {
  std::string name;
  int width = 640, height = 480;
  int speed = 60;                  // frames per second
  int colour = 0;                  // the clear colour
  bool views_enabled = false;
  std::array<View, view_count> views{};
  // Kind name or number that views follow at room start, per view ("" none).
  std::array<std::string, view_count> view_follow{};
  std::vector<Background> backgrounds;
  std::vector<Placement> placements;  // created in this order
};

// The runtime's rooms: the order, the room it is in and the one asked for,
// the current room's size and backgrounds.
struct RoomState {
  std::vector<RoomData> list;  // the room order
  int current = -1, pending = -1;
  int width = 0, height = 0;
  std::vector<Background> backgrounds;
  std::map<std::string, int, std::less<>> background_names;  // for room files and drawing
};

// The runtime's views and the two sizes they map between: the application
// surface the views draw into and the screen layer the pointer lives on
// (0: the surface's size).
struct ViewState {
  std::array<View, view_count> list{};
  int current = -1;  // the view being drawn, -1 when none
  int surface_w = 640, surface_h = 480, screen_w = 0, screen_h = 0;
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

}  // namespace eng
