// The soundtrack: one looping tune behind every screen.
//
//   use_mixer_for_soundtrack   Media's soundtrack slots bound to the mixer
//   start_soundtrack           started once, at the saved volume
//   set_soundtrack_gain        the music buttons' change to the playing tune
//
// The core reaches sound only through Media's slots, so a run without sound
// (empty slots) and the tests (slots of their own) take the same paths.
#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "engine/gfx/gfx.h"

namespace game {

// Without a soundtrack the slots stay empty, which Media reads as "no sound".
void use_mixer_for_soundtrack(State& s, eng::Mixer& mixer, int soundtrack) {
  if (soundtrack < 0) {
    s.media.soundtrack_playing = nullptr;
    s.media.play_soundtrack = nullptr;
    s.media.set_soundtrack_gain = nullptr;
    return;
  }
  s.media.soundtrack_playing = [&mixer, soundtrack] { return mixer.is_playing(soundtrack); };
  s.media.play_soundtrack = [&mixer, soundtrack](double gain) { mixer.play(soundtrack, 10, true, gain); };
  s.media.set_soundtrack_gain = [&mixer, soundtrack](double gain) { mixer.set_gain(soundtrack, gain); };
}

void start_soundtrack(State& s) {
  if (s.media.soundtrack_playing && s.media.soundtrack_playing()) return;
  if (s.media.play_soundtrack) s.media.play_soundtrack(s.volume);
}

void set_soundtrack_gain(State& s, double gain) {
  if (!std::isfinite(gain)) return;
  if (s.media.set_soundtrack_gain) s.media.set_soundtrack_gain(std::clamp(gain, 0.0, 1.0));
}

}  // namespace game
