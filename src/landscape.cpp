/*
 * Feeds a fresh generator's draws to the two callbacks, so repeated calls write the same strip.
 */
#include "landscape.hpp"

#include "random.hpp"

namespace landscape {

void draw(const WriteText& write, const WaitOneStep& wait) {
    Random random;
    for (unsigned step = 0; step < step_count; ++step) {
        // Drawn before the banners but written after them; reordering the draws changes the
        // landscape.
        const auto piece = pieces[random.next_value() % pieces.size()];
        if (random.next_value() % first_banner_odds == 0)
            write(first_banner);
        if (random.next_value() % second_banner_odds == 0)
            write(second_banner);
        write(piece);
        wait();
    }
}

} // namespace landscape
