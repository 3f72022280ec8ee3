// Several runtimes stepped one frame at a time, each frame followed by a
// short pause so a service thread can relay what the frame sent.
#pragma once

#include <unistd.h>

#include <functional>
#include <vector>

#include "engine/runtime/runtime.h"

namespace testing_support {

// One frame of every runtime, then `after` (a test's own look at them).
inline void lockstep_frame(const std::vector<eng::Runtime*>& rts, const std::function<void()>& after = {}) {
  eng::step_together(rts, 1);
  if (after) after();
}

// Frames until `done` holds; false when it still does not after `frames`.
inline bool lockstep_until(const std::vector<eng::Runtime*>& rts, const std::function<bool()>& done, int frames,
                           const std::function<void()>& after = {}, useconds_t pause_us = 300) {
  for (int i = 0; i < frames; ++i) {
    if (done()) return true;
    lockstep_frame(rts, after);
    usleep(pause_us);
  }
  return done();
}

}  // namespace testing_support
