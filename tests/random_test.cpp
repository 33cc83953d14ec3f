/*
 * Pins the generator's first ten values and the exact range of a million draws.
 */
#include "random.hpp"

#include <gtest/gtest.h>

#include <vector>

TEST(Random, StartsWithTheFixedSequence) {
    Random random;
    std::vector<int> first;
    for (int i = 0; i < 10; ++i)
        first.push_back(random.next_value());
    EXPECT_EQ(first,
              (std::vector<int>{41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}));
}

TEST(Random, EveryValueIsFrom0To32767) {
    Random random;
    int lowest = 32767, highest = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        const int value = random.next_value();
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // Equality asks for more than staying within bounds: both 0 and 32767 must turn up among the
    // draws.
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}
