// The sound in a web browser. The page has fetched and decoded the sound
// with the browser's own decoder while it loaded; here it is started, once,
// through Web Audio, and this returns at once: the browser plays it beside
// the show, as the sound thread does elsewhere. The built-in chime goes
// along, for the page to play where the file is missing or undecodable.

#include "sound.hpp"

#include "default_sound.hpp"

#include <cstring>
#include <emscripten.h>

namespace sound {

namespace {

// The page copies the chime before this returns. The name is ASCII, read
// byte by byte: the runtime's string helpers are not in every Emscripten
// release's build by default.
EM_JS(void, play_in_page,
      (const char* name, int name_length, const std::int16_t* chime, int count, int rate), {
          Module.playSound(String.fromCharCode(... HEAPU8.subarray(name, name + name_length)),
                           HEAP16.subarray(chime >> 1, (chime >> 1) + count), rate);
      });

} // namespace

void start_sound() {
    const auto chime = default_sound_samples();
    play_in_page(sound_name, static_cast<int>(std::strlen(sound_name)), chime.data(),
                 static_cast<int>(chime.size()), default_sound_rate);
}

} // namespace sound
