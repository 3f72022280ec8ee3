// Lighting and line of sight: the wall outlines' shadows cast from the
// viewed player, the darkened static scene over what is hidden, and the
// sight disc.
//
//   map facts      Outlines, DoorBox, Kinds, SceneArt, Config: what the map
//                  and the round hand the lighting (kind numbers, art, the
//                  outline source, the door boxes)
//   Shadows        the four outline tables and their projection
//   Surface        the culling step and the two overlay passes
//   surfaces       s and s2 on the game state, and the one routine freeing them
//   offered        omit_shadows and set_shadows, which the game never calls
//
// The lighting meets the map through Config alone: attach() takes one and
// gives the map's Shadows and Surface kinds their events.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"
#include "engine/runtime/runtime.h"

namespace lighting {

// ------------------------------------------------------------------ map facts

struct Point {
  double x = 0, y = 0;
};

// The four closed wall outlines of the map, shadow0 to shadow3, each its
// vertices in outline order (counter-clockwise on the screen, the first
// vertex not repeated). A missing outline is an empty list.
using Outlines = std::array<std::vector<Point>, 4>;

// A door's shadow box: its corners (top-left, bottom-left, bottom-right,
// top-right) and each corner pushed 800 px away from the viewed player.
// All zero while the door casts no shadow.
struct DoorBox {
  std::array<Point, 4> corner{}, projected{};
};

// Kind numbers of the map (no_kind for a kind a room does not have).
// Queries by kind take in the kinds derived from it.
struct Kinds {
  eng::KindId shadows = eng::no_kind, surface = eng::no_kind;
  // Culled outside view 0 every step.
  eng::KindId light = eng::no_kind, wall = eng::no_kind, environment_parent = eng::no_kind;
  // Doors2 is registered as a kind of Doors, so it casts and shows like one.
  eng::KindId doors = eng::no_kind;
  eng::KindId vent = eng::no_kind, security_cameras = eng::no_kind, storage = eng::no_kind;
  eng::KindId large_flame = eng::no_kind;
  std::array<eng::KindId, 4> consoles{eng::no_kind, eng::no_kind, eng::no_kind, eng::no_kind};
  // The wall pieces the static scene redraws: those of this kind and its children.
  eng::KindId visible_wall = eng::no_kind;
};

// The kinds by the names the map registers them under ("Shadows",
// "Surface", "Light", "Wall", "EnvironmentParent", "Doors", "Vent",
// "Console" .. "Console4", "SecurityCameras", "Storage", "LargeFlame"), with
// the designated visible-wall kind named by the caller; no_kind for a name
// not registered.
Kinds kinds_by_name(const eng::Runtime& rt, const std::string& visible_wall);

// The static scene's pictures: background numbers in the renderer's
// background store (-1 none) and where the map places them.
struct SceneArt {
  int bg_space = -1, bg_map1_floor = -1, bg_map1 = -1;
  // The part of the floor drawn, and where.
  double floor_left = 0, floor_top = 0, floor_width = 2200, floor_height = 1240;
  Point floor_at{240, 240};
  Point hull_at{62, 200};
};

struct Config {
  Kinds kinds;
  SceneArt art;
  // The outline source, read once by each Shadows' create.
  std::function<Outlines()> outlines;
  // A door's box as the round keeps it; empty: the door fields as free
  // variables x1, y1 ... x4, y4 and x11, y11 ... x41, y41.
  std::function<DoorBox(const eng::Instance&)> door_box;
  // Surface draws after everything else of the map.
  double surface_depth = -1e7;
};

// Keeps the config on the runtime and gives the kinds config.kinds.shadows
// and config.kinds.surface (registered by the map) their events.
void attach(eng::Runtime& rt, Config config);
const Config* config(const eng::Runtime& rt);

// -------------------------------------------------------------------- Shadows

inline constexpr double kProjection = 1500;  // how far vertices are pushed
inline constexpr double door_projection = 800;

struct ShadowRow {
  double x = 0, y = 0;    // the vertex, fixed at creation
  double px = 0, py = 0;  // its projection, 0 until the first step
};

// The fields of a Shadows instance: shadow0 .. shadow3.
struct ShadowsData {
  std::array<std::vector<ShadowRow>, 4> shadow;
};

// Fills the four tables from the outline source.
void shadows_create(eng::Runtime& rt, eng::Instance& self);
// Pushes every vertex kProjection px further along the ray from the
// instance view 0 follows; with no such instance the projections stay.
void shadows_step(eng::Runtime& rt, eng::Instance& self);
// The tables of the room's Shadows, null when it has none.
const ShadowsData* shadows_of(eng::Runtime& rt);

// -------------------------------------------------------------------- Surface

struct SurfaceData {
  double bx = 0;  // offset of the tiled space background on both overlays
};

// What the round-start fade and the meeting's result do: a Surface is made
// unless one exists. The one there afterwards.
eng::Instance* create_surface(eng::Runtime& rt);

void surface_create(eng::Runtime& rt, eng::Instance& self);
// Culls walls, sight blockers and props to view 0 (and to a camera view
// while one is shown instead).
void surface_step(eng::Runtime& rt, eng::Instance& self);
// The shadow pass and the sight pass, drawn while view 0 is drawn.
void surface_draw(eng::Runtime& rt, eng::Instance& self);

// The sight disc's diameter for a light distance: kept to 220 .. 420, and
// 270 for a value that is not a number.
double sight_diameter(double light_distance);

// ------------------------------------------------------------------- surfaces

// Frees s and s2, whichever exist, and marks them absent (-1). The
// controller's room end and the meeting's result call it.
void free_surfaces(game::State& state);

// -------------------------------------------------------------------- offered

// Whether the quadrilateral lies wholly in the shadow of one Light piece
// other than `me`, seen from the instance view 0 follows: 0 when it does,
// 1 when not, nothing when view 0 follows no instance.
std::optional<int> omit_shadows(eng::Runtime& rt, double x1, double y1, double x2, double y2, double x3,
                                double y3, double x4, double y4, const eng::Instance& me);

// The outline of one 40 px wall block at the instance's position, in the
// map outlines' order: rows (x, y), (x, y + 40), (x + 40, y + 40),
// (x + 40, y), each with three further columns of 0.
using BlockShadow = std::array<std::array<double, 5>, 4>;
BlockShadow set_shadows(const eng::Instance& self);

}  // namespace lighting
