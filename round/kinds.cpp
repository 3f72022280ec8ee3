// The kinds table and its registration with the runtime.
//
//   table        every kind with its fixed number, parent, sprite, mask and
//                depth rule
//   registering  apply_depth_rule, define_round_kinds
#include <cmath>

#include "round/round.h"

namespace world {

namespace {

using F = DepthRule::Form;
constexpr DepthRule none{};
constexpr DepthRule fixed(double d) { return {F::fixed, d}; }
constexpr DepthRule below_y(double base) { return {F::below_y, base}; }

// Sprite numbers of assets/sprites.tsv.
namespace spr {
constexpr int red_walk = 6, red_dead = 7, nomask = 117, doors = 128, door2 = 129, vent = 130, console = 131,
              console2 = 132, console3 = 133, console4 = 134, security_cameras = 135, customise = 136, spawn = 137,
              wall = 138, wall_corner = 139, light = 140, light_corner = 141, knife = 142, blood = 143,
              small_flame = 144, crate = 145, plant = 146, barrel = 147, large_flame = 202, table = 203;
}  // namespace spr

using namespace kinds;

// Parents come before their children. Doors open with no collision mask
// (spr_nomask); the door cycle gives them their own sprite as mask while
// they close. Doors2 is a kind of Doors, so every rule about doors (the
// clear line, the meeting reset, the shadow pass) covers it too.
constexpr KindEntry table[] = {
    {Player, "Player", -1, spr::red_walk, -1, below_y(0)},
    {OtherPlayer, "OtherPlayer", -1, spr::red_walk, -1, below_y(0)},
    {DeadPlayer, "DeadPlayer", -1, spr::red_dead, -1, below_y(-1)},
    {DummyPlayer, "DummyPlayer", -1, spr::red_walk, -1, below_y(0)},

    {ObjectsParent, "ObjectsParent", -1, -1, -1, none},
    {Doors, "Doors", ObjectsParent, spr::doors, spr::nomask, below_y(60)},
    {Doors2, "Doors2", Doors, spr::door2, spr::nomask, below_y(0)},
    {Vent, "Vent", ObjectsParent, spr::vent, -1, fixed(900)},  // a floor grate, under every walker
    {Console, "Console", ObjectsParent, spr::console, -1, below_y(60)},
    {Console2, "Console2", ObjectsParent, spr::console2, -1, below_y(60)},
    {Console3, "Console3", ObjectsParent, spr::console3, -1, below_y(60)},
    {Console4, "Console4", ObjectsParent, spr::console4, -1, below_y(60)},
    {SecurityCameras, "SecurityCameras", ObjectsParent, spr::security_cameras, -1, below_y(60)},
    {Customise, "Customise", ObjectsParent, spr::customise, -1, below_y(-10)},

    {EnvironmentParent, "EnvironmentParent", -1, -1, -1, below_y(0)},
    {LargeFlame, "LargeFlame", EnvironmentParent, spr::large_flame, -1, below_y(0)},
    {Storage, "Storage", EnvironmentParent, spr::crate, -1, below_y(0)},
    {SmallFlame, "SmallFlame", EnvironmentParent, spr::small_flame, -1, below_y(0)},
    // Our own props are kinds of Storage: solid like it, and redrawn with
    // it in the lighting's static scene, so they stay in hidden areas.
    {Table, "Table", Storage, spr::table, -1, below_y(0)},
    {Plant, "Plant", Storage, spr::plant, -1, below_y(0)},
    {Barrel, "Barrel", Storage, spr::barrel, -1, below_y(0)},

    {Spawn, "Spawn", -1, spr::spawn, -1, below_y(20)},
    // Partitions: they stop walkers but not sight, and stay drawn.
    {WallParent, "WallParent", -1, -1, -1, none, true, true},
    {Wall, "Wall", WallParent, spr::wall, -1, none, true, true},
    {WallCorner, "WallCorner", WallParent, spr::wall_corner, -1, none, true, true},
    // Sight blockers under the hull: the hull picture shows these walls.
    {LightParent, "LightParent", -1, -1, -1, none, false, true},
    {Light, "Light", LightParent, spr::light, -1, none, false, true},
    {LightCorner, "LightCorner", LightParent, spr::light_corner, -1, none, false, true},

    // Visible without a sprite: an invisible instance runs no draw event,
    // and the controller draws the HUD on the screen layer.
    {Controller, "Controller", -1, -1, -1, none},
    {Shadows, "Shadows", -1, -1, -1, none, false},
    {Perk1, "Perk1", -1, -1, -1, none},
    {Perk2, "Perk2", -1, -1, -1, none},
    {Perk3, "Perk3", -1, -1, -1, none},
    {Perk4, "Perk4", -1, -1, -1, none},
    {LobbyScreen, "LobbyScreen", -1, -1, -1, none},
    {EndScreen, "EndScreen", -1, -1, -1, none},
    {Fade, "Fade", -1, -1, -1, none, true, false, true},
    {Surface, "Surface", -1, -1, -1, none},
    {Knifethrow, "Knifethrow", -1, spr::knife, -1, none},
    {BloodSplatter, "BloodSplatter", -1, spr::blood, -1, below_y(-10)},
    {Perk5, "Perk5", -1, -1, -1, none},
    {Perk7, "Perk7", -1, -1, -1, none},
    {Perk9, "Perk9", -1, -1, -1, none},
    {Perk10, "Perk10", -1, -1, -1, none},
    {Perk11, "Perk11", -1, -1, -1, none},
    {Perk12, "Perk12", -1, -1, -1, none},
    {Perk13, "Perk13", -1, -1, -1, none},
    {Perk14, "Perk14", -1, -1, -1, none},
};

}  // namespace

std::span<const KindEntry> kinds_table() { return table; }

const KindEntry* kind_entry(int number) {
  for (const KindEntry& k : table)
    if (k.number == number) return &k;
  return nullptr;
}

// Registering -------------------------------------------------------------------------

void apply_depth_rule(const eng::Runtime& rt, eng::Instance& inst) {
  for (int k = inst.kind; k >= 0;) {
    const KindEntry* e = kind_entry(k);
    if (!e) return;
    if (e->depth.form == F::fixed) inst.depth = e->depth.base;
    else if (e->depth.form == F::below_y) inst.depth = e->depth.base - inst.y;
    if (e->depth.form != F::none) return;
    const eng::ObjectKind* ok = rt.kind(k);
    k = ok ? ok->parent : -1;
  }
}

void define_round_kinds(eng::Runtime& rt) {
  for (const KindEntry& e : table) {
    eng::ObjectKind& k = rt.define_kind(e.number, e.name, e.parent);
    k.sprite = e.sprite;
    k.mask = e.mask;
    k.visible = e.visible;
    k.indexed = e.indexed;
    k.persistent = e.persistent;
    if (e.depth.form != F::none)
      k.on(eng::EventType::create, [](eng::Runtime& r, eng::Instance& in) { apply_depth_rule(r, in); });
  }
}

}  // namespace world
