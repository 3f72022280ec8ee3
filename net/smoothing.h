// The smoothing state of one moving record (an other player, a full sync
// record) and the two steps over it: the update step when a new target
// arrives and the smoothing step once per network step. Plain fields, no
// string keys: a step does a fixed amount of arithmetic and allocates
// nothing.
//
//   Smoothing              target, shown position and the tick's state
//   smoothing methods      the eleven methods by number
//   XServer_updatecoords   the update step
//   XServer_updateposition the smoothing step
#pragma once

#include <cstdint>

#include "net/wire/wire.h"

namespace net {

struct Smoothing {
  wire::Pos4D target;  // the last received 4D position
  wire::Pos4D shown;   // what readers and the mirrored instance get
  double last_xto = 0, last_yto = 0;  // the target before the last one
  double last_x = 0, last_y = 0;      // the start point of the current tick
  double last_speed = 0;              // the last speed above 0.01 in size
  double last_direction = 0;
  double speed_up = 0;          // catch-up speed of the last update step
  double speed_correction = 0;  // distance to a new target per frame since the last
  double smooth_speed = 0;      // px per ms from the tick's start to its target
  bool sharp_turn = false;
  double tickstart = 0, tickend = 0;  // ms of the clock
  int delay = 0;                      // frames since the last target

  // A sync record starts with every point at the announced position.
  void start_at(const wire::Pos4D& p);
  // A new target: the old one becomes the one before it.
  void retarget(const wire::Pos4D& p) {
    last_xto = target.x;
    last_yto = target.y;
    target = p;
  }
};

enum SmoothingMethod : int {
  smooth_linear = 0,
  smooth_near_blend = 1,
  smooth_snap = 2,
  smooth_trail = 3,
  smooth_frozen = 4,
  smooth_adaptive = 5,
  smooth_extrapolate = 6,
  smooth_predict = 7,
  smooth_half_linear = 8,
  smooth_dead_reckoning = 9,
  smooth_chase = 10,
};

// The update step, run after a new target is stored.
void XServer_updatecoords(Smoothing& s, int64_t now_us, double tick_length_us);
// The smoothing step with the given method; a number outside 0-10 works as
// no method (the shown position moves only by the update step's jump).
void XServer_updateposition(Smoothing& s, int method, int64_t now_us, double tick_length_us);

}  // namespace net
