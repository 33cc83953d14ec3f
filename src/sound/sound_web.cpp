// The sound in a web browser. The page has fetched and decoded its tune
// with the browser's own decoder while it loaded, and plays it through Web
// Audio beside the show, as the sound thread does elsewhere. What the
// program alone has is the built-in chime: it is handed over here, once,
// for the page to play where the tune is missing or undecodable, and this
// returns at once.

#include "sound.hpp"

#include "default_sound.hpp"

#include <emscripten.h>

namespace sound {

namespace {

// The page copies the chime before this returns.
EM_JS(void, start_in_page, (const std::int16_t* chime, int count, int rate),
      { Module.startSound(HEAP16.subarray(chime >> 1, (chime >> 1) + count), rate); });

} // namespace

void start_sound() {
    const auto chime = default_sound_samples();
    start_in_page(chime.data(), static_cast<int>(chime.size()), default_sound_rate);
}

} // namespace sound
