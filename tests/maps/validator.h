// The room validator: each check takes a room as the program loads it and
// answers the problems it found (none when the room is sound).
//
//   outlines     counts, bounds, telling rows, grid, edge directions, simple,
//                counter-clockwise, the inner three inside the outer and apart
//   sight        random segments meet a sight blocker exactly when they cross
//                an outline
//   spawns       the twelve fixed points free and marked
//   reach        a flood fill from the meeting point; doors close their mouths
//   partners     consoles and vents paired mutually, without ties; the walk
//                into each vent; the walk between partners against their
//                straight distance
//   approach     every usable object can be used from open floor
//   singletons   the objects there is one of, their order, the ids
//   cameras      the three camera views
//   lobby        the lobby's rules
//   art          the hull and floor pictures against the outlines
#pragma once

#include <string>
#include <vector>

#include "engine/gfx/gfx.h"
#include "tests/maps/map_fixture.h"

namespace maptest {

using Problems = std::vector<std::string>;

// The twelve spawn points of the round start, in table order.
struct SpawnPoint {
  double x, y;
};
extern const SpawnPoint spawn_points[12];

// Free for the own player's collision box: no wall piece, partition,
// push-back prop or closed door under it.
bool player_free(MapRun& m, double x, double y);

Problems check_outlines(const std::vector<world::Outline>& outlines);
Problems check_sight(MapRun& m, unsigned seed, int segments);
Problems check_spawns(MapRun& m);
Problems check_reach(MapRun& m);
Problems check_partners(MapRun& m);
// The walk between the members of each pair, as a share of the straight
// distance: each pair is listed as "kind id-id ratio".
std::vector<std::pair<std::string, double>> partner_walks(MapRun& m);
// Pairs whose walk is under `ratio` times their straight distance.
Problems check_partner_walks(MapRun& m, double ratio);
Problems check_approach(MapRun& m);
Problems check_singletons(const MapRun& m);
Problems check_cameras(const MapRun& m);
Problems check_lobby(MapRun& m);
// The hull drawn at (hull_x, hull_y) and the floor at (floor_x, floor_y).
Problems check_art(const std::vector<world::Outline>& outlines, const eng::Image& hull, double hull_x, double hull_y,
                   const eng::Image& floor, double floor_x, double floor_y);

}  // namespace maptest
