#pragma once

namespace sound {

// The sound's file name, looked up as the platform's back end decides.
inline constexpr const char* sound_name = "s.wav";

// Starts a thread that plays the sound once and then ends. Nobody waits for
// it: when the show ends, the process ends and the sound is cut off. If the
// thread cannot be started, the show simply runs without sound.
void start_sound_thread();

} // namespace sound
