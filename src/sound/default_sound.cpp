#include "default_sound.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sound {

namespace {

struct Note {
    double frequency; // Hz
    double seconds;
};

// A rising fourth, E6 then A6, bright and short.
constexpr Note chime[] = {{1318.51, 0.18}, {1760.00, 0.32}};
constexpr double loudness = 0.35; // of full scale
constexpr double decay_per_second = 9.0;
constexpr double attack_seconds = 0.004; // avoids a click at each onset

} // namespace

std::vector<std::int16_t> default_sound_samples() {
    std::vector<std::int16_t> samples;
    for (const Note& note : chime) {
        const int count = static_cast<int>(note.seconds * default_sound_rate);
        for (int i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / default_sound_rate;
            const double envelope =
                std::min(1.0, t / attack_seconds) * std::exp(-decay_per_second * t);
            const double wave = std::sin(2 * std::numbers::pi * note.frequency * t);
            samples.push_back(static_cast<std::int16_t>(32767 * loudness * envelope * wave));
        }
    }
    return samples;
}

} // namespace sound
