#pragma once

namespace sound {

// The sound's file name, looked up as the platform's back end decides.
inline constexpr const char* sound_name = "s.wav";

// Starts the sound, played once beside the show, and returns at once: on a
// thread of its own, or in a browser by the browser itself. Nobody waits for
// it: when the show ends, the process ends and the sound is cut off. If it
// cannot be started, the show simply runs without sound.
void start_sound();

} // namespace sound
