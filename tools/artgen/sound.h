// artgen's sounds: synthesised from code, written as 16-bit mono WAV.
#pragma once

#include <string>
#include <vector>

#include "engine/resources/resources.h"

namespace artgen {

// The sound's samples at eng::sound_sample_rate, -1..1; empty when its
// recipe is unknown.
std::vector<float> synthesise(const eng::SoundInfo& s);
bool write_wav(const std::string& path, const std::vector<float>& samples, std::string* error);

}  // namespace artgen
