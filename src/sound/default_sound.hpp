#pragma once

#include <cstdint>
#include <vector>

namespace sound {

// The sound played when "s.wav" is missing or cannot be played: a short
// two-note chime, made in code so that it needs no file.
inline constexpr int default_sound_rate = 44100;
inline constexpr int default_sound_channels = 1;

std::vector<std::int16_t> default_sound_samples();

} // namespace sound
