// World and round play: the object kinds the rooms place and the round
// makes, with their fixed numbers, and the rooms themselves as the build
// writes them (room files and outline tables under <build>/assets/rooms).
//
//   kinds        the kinds table: number, name, parent, sprite, mask, depth
//                rule; the named kind groups; define_round_kinds
//   rooms        load_room (one room file with its outlines), the outlines
//                kept on the runtime for Shadows, add_round_rooms
//
// The map sources and the pieces made from them: round/map_source.h.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/runtime/runtime.h"
#include "round/map_source.h"

namespace world {

// Kinds ------------------------------------------------------------------------

// Kind numbers never change: the network client creates instances by
// number. The player kinds keep the numbers the core gave them.
namespace kinds {
inline constexpr int Player = 2, OtherPlayer = 3, DeadPlayer = 4;
inline constexpr int ObjectsParent = 100, Doors = 101, Doors2 = 102, Vent = 103, Console = 104, Console2 = 105,
                     Console3 = 106, Console4 = 107, SecurityCameras = 108, Customise = 109;
inline constexpr int EnvironmentParent = 110, LargeFlame = 111, Storage = 112, SmallFlame = 113, Table = 114,
                     Plant = 115, Barrel = 116;
inline constexpr int Spawn = 120, WallParent = 121, Wall = 122, WallCorner = 123, LightParent = 124, Light = 125,
                     LightCorner = 126;
inline constexpr int Controller = 130, Shadows = 131, Perk1 = 132, Perk2 = 133, Perk3 = 134, Perk4 = 135,
                     LobbyScreen = 136, EndScreen = 137, DummyPlayer = 138, Fade = 139, Surface = 140,
                     Knifethrow = 141, BloodSplatter = 142;
}  // namespace kinds

// Depth at creation: none, a fixed depth, or `base` - y (an instance lower
// on the screen draws over one above it).
struct DepthRule {
  enum class Form { none, fixed, below_y } form = Form::none;
  double base = 0;
};

struct KindEntry {
  int number;
  const char* name;
  int parent;  // -1 none
  int sprite;  // -1 none
  int mask;    // -1: the sprite's own
  DepthRule depth;
  bool visible = true;
  bool indexed = false;     // wall pieces, in the runtime's spatial index
  bool persistent = false;
};

// Every kind the rooms place and the round makes, parents before children.
std::span<const KindEntry> kinds_table();
const KindEntry* kind_entry(int number);

// The kinds a player only bounces off (push back, no sliding): props and
// solid map objects. Our own props (Table, Plant, Barrel) are kinds of
// Storage.
inline constexpr int push_back_kinds[5] = {kinds::Storage, kinds::Console, kinds::Console2, kinds::Console3,
                                           kinds::Console4};
// The static scene of the lighting redraws the Wall pieces of this kind
// and its children.
inline constexpr int visible_wall_kind = kinds::WallParent;
// Every piece that blocks sight (Light and LightCorner), and every door
// (Doors2 is a kind of Doors): together what a clear line may not touch.
// Light and LightCorner are siblings, not parent and child, so the slide
// rule can test straight and corner pieces apart; the same holds for Wall
// and WallCorner under WallParent.
inline constexpr int sight_blocker_kind = kinds::LightParent;
inline constexpr int door_kind = kinds::Doors;
// The console kinds, whose partners are searched among all four.
inline constexpr int console_kinds[4] = {kinds::Console, kinds::Console2, kinds::Console3, kinds::Console4};

// The depth rule of the kind (or of its nearest ancestor with one).
void apply_depth_rule(const eng::Runtime& rt, eng::Instance& inst);

// Registers every kind of the table (the player kinds included) with its
// sprite, mask and visibility, and a create event that applies the depth
// rule. The round's behaviour adds its own events on top; a kind that
// replaces the create event calls apply_depth_rule itself.
void define_round_kinds(eng::Runtime& rt);

// Rooms ---------------------------------------------------------------------------

// The rooms the program adds at start-up, in this order.
inline constexpr const char* round_rooms[] = {"rm_lobby", "rm_map1", "rm_end"};

class RoomLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LoadedRoom {
  eng::RoomData room;
  std::vector<Outline> outlines;  // empty for a room without outlines
};

// <assets>/rooms/<name>.json and, when present, <name>.outlines.tsv. The
// kinds must be registered. Throws RoomLoadError naming the file and why.
LoadedRoom load_room(const eng::Runtime& rt, const std::string& assets_dir, const std::string& name);

// The outline tables of every added room, kept on the runtime: Shadows
// fills its four tables from here (shadow0 .. shadow3 of rm_map1).
struct RoomOutlines {
  std::map<std::string, std::vector<Outline>> by_room;
  // null when the room has no outline of that name
  const Outline* find(const std::string& room, const std::string& outline) const;
};

// Loads and adds the three rooms and hangs their outlines on the runtime;
// the message naming the missing or damaged file when one fails (then no
// room is added).
std::optional<std::string> add_round_rooms(eng::Runtime& rt, const std::string& assets_dir);

}  // namespace world
