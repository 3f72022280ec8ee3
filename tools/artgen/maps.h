// The rooms that artgen builds from assets/maps: the room files, the
// outline tables, the pictures drawn from the same outlines, the overview.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/resources/resources.h"
#include "round/map_source.h"
#include "tools/artgen/canvas.h"

namespace artgen {

// Compiles every .map in `maps_dir` into `out`/rooms/<room>.json (and
// <room>.outlines.tsv when it has outlines); false with the source's file,
// line and reason at the first mistake.
bool build_rooms(const std::filesystem::path& maps_dir, const eng::ResourceRegistry& reg,
                 const std::filesystem::path& out, std::vector<world::CompiledRoom>* rooms, std::string* error);

// Draws a background that a room source names as its floor or hull
// picture; false when no source names it.
bool draw_map_background(Canvas& c, const eng::BackgroundInfo& b, const std::vector<world::CompiledRoom>& rooms);

// The map for people: floors, walls, outlines, pieces, objects, spawn
// numbers, partners joined by lines and the camera rectangles.
Canvas map_overview(const world::CompiledRoom& room);

}  // namespace artgen
