#pragma once

#include <cstdint>

// The show's only source of chance: a 32-bit linear congruential generator
// with a fixed start, so that every run draws the same landscape.
struct Random {
    static constexpr std::uint32_t multiplier = 214013;
    static constexpr std::uint32_t increment = 2531011;
    static constexpr std::uint32_t initial_state = 1;

    std::uint32_t state = initial_state;

    // The next value, from 0 to 32767: bits 16 to 30 of the new state.
    int next_value() {
        state = state * multiplier + increment;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};
