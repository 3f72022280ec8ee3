// What artgen's picture modules offer to its driver, and the look they share.
//
// Sections: the recipe interface; the shared palette; the crew figure.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/resources/resources.h"
#include "tools/artgen/canvas.h"

namespace artgen {

// The recipe interface -----------------------------------------------------

// Draws frame `frame` of a sprite into a canvas of one frame's size whose
// origin (the sprite's origin) is `at`. Each module answers false for a
// recipe key it does not know.
struct FrameJob {
  const eng::ResourceRegistry& reg;
  const eng::SpriteInfo& sprite;
  std::string_view key, arg;  // "walk", "red"
  int frame;
  Xform at;                   // origin of the sprite, 1 unit = 1 pixel
};

// A module's table of drawers by recipe key, and its lookup: the drawer of
// `job.key` runs, false when the table has none.
using Recipe = std::pair<std::string_view, void (*)(Canvas&, const FrameJob&)>;
bool draw_recipe(std::span<const Recipe> recipes, Canvas& c, const FrameJob& job);  // main.cpp

bool draw_figure(Canvas& c, const FrameJob& job);     // figures.cpp
bool draw_hat(Canvas& c, const FrameJob& job);        // hats.cpp
bool draw_interface(Canvas& c, const FrameJob& job);  // interface.cpp
bool draw_world(Canvas& c, const FrameJob& job);      // world.cpp
bool draw_lettering(Canvas& c, const FrameJob& job);  // lettering.cpp
bool draw_map_sprite(Canvas& c, const FrameJob& job); // maps.cpp

// Writes a small plain label (for the contact sheet); returns its width in
// pixels, or -1 when the face cannot be read. With `measure_only` nothing
// is drawn.
int draw_label(Canvas& c, std::string_view text, Vec at, Rgba colour, bool measure_only = false);

// Backgrounds are single pictures; `recipe` as in the table (the rooms'
// floor and hull pictures, recipe "map", are drawn in maps.cpp).
bool draw_background(Canvas& c, std::string_view recipe);  // world.cpp

// The shared palette ---------------------------------------------------------

namespace palette {
inline const Rgba ink = hex(0x1b1e2b);        // every outline
inline const Rgba panel_top = hex(0x2a3a5e);  // panels and windows
inline const Rgba panel_bottom = hex(0x1a2440);
inline const Rgba panel_edge = hex(0x8fb4ff);
inline const Rgba button_top = hex(0x4f8cff);
inline const Rgba button_bottom = hex(0x2f5fd0);
inline const Rgba glass_top = hex(0xc9f1ff);   // visors and screens
inline const Rgba glass_bottom = hex(0x4f8fc4);
inline const Rgba danger = hex(0xe5484d);
inline const Rgba good = hex(0x46c46e);
inline const Rgba amber = hex(0xf5b83d);
inline const Rgba paper = hex(0xf4f6fb);
inline const Rgba metal = hex(0x8d99ae);
inline const Rgba metal_dark = hex(0x4a5568);
inline const Rgba blood = hex(0xa3213a);
}  // namespace palette

// The body colour of a colour word ("red"), the neutral "grey" and the
// infected "zombie"; false for an unknown word.
bool body_colour(std::string_view word, Rgba* c);

// The crew figure --------------------------------------------------------------

// One pose of the figure: 1 unit = 1 pixel of a walk sprite; (0, 0) is the
// walk sprite's origin, the head top is at y -15 and the feet at y 17.
struct Pose {
  float leg_phase = -1;   // walk cycle 0..1, or -1 standing
  float bob = 0;          // lift of the body, units
  bool legs = true;
  bool dead_eyes = false; // a cross over the visor
};

// Where walk frame f is in the step cycle (0..1), and the lift of the body
// on it, which the hats follow too.
float walk_phase(int frame);
float walk_bob(int frame);
void draw_crew(Canvas& c, const Xform& xf, std::string_view word, const Pose& pose);

}  // namespace artgen
