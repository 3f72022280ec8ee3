// The headless driver: frames back to back with no waiting, input fed from
// a script, several runtimes stepped in turn.
#include "engine/runtime/runtime.h"

namespace eng {

InputScript& InputScript::key_tap(uint64_t frame, int code, uint64_t frames) {
  at(frame, [code](Input& in) { in.key_down(code); });
  return at(frame + frames, [code](Input& in) { in.key_up(code); });
}

InputScript& InputScript::tap(uint64_t frame, double x, double y, uint64_t frames, int device) {
  at(frame, [=](Input& in) { in.pointer_down(device, x, y); });
  return at(frame + frames, [=](Input& in) { in.pointer_up(device, x, y); });
}

namespace {

void one_frame(Runtime& rt) {
  rt.step_frame();
  if (rt.platform().mode() == Platform::Mode::test) rt.platform().advance_us(1000000 / rt.frame_rate());
}

}  // namespace

void run_frames(Runtime& rt, uint64_t frames, const InputScript& script) {
  for (uint64_t f = 0; f < frames && rt.running(); ++f) {
    auto [from, to] = script.steps.equal_range(f);
    for (auto it = from; it != to; ++it) it->second(rt.input());
    one_frame(rt);
  }
}

void step_together(const std::vector<Runtime*>& rts, uint64_t frames) {
  for (uint64_t f = 0; f < frames; ++f)
    for (Runtime* rt : rts)
      if (rt->running()) one_frame(*rt);
}

}  // namespace eng
