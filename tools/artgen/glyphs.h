// The pictograms on buttons and icons, as shapes in a box from -10 to 10
// around (0, 0), and the plates they sit on.
#pragma once

#include "tools/artgen/art.h"

namespace artgen {

enum class Glyph {
  knife, hand, alert, next, previous, virus, bell, gear, info, bars, chat, cross,
  refresh, list, people, person_plus, heart, kick, envelope, check, play, skip,
  lock, globe, door, replay, crown, enter, dice, shield, plus, minus, speaker,
  note, lightning, radar, ear, footprints, question,
};

Sdf glyph(Glyph g);
// The glyph at `centre` scaled to `size` pixels across, in white with the
// common outline.
void draw_glyph(Canvas& c, Glyph g, Vec centre, float size, Rgba colour = hex(0xffffff));

// A rounded plate with a top-to-bottom gradient, the outline and a soft
// gloss on its upper half.
void plate(Canvas& c, const Sdf& shape, Rgba top, Rgba bottom, float y0, float y1,
           float outline = 1.6f);
// The dark translucent panel of windows and backings.
void panel(Canvas& c, Vec centre, Vec half, float radius, float opacity = 0.94f);

}  // namespace artgen
