// The sound on Windows: the platform's own sound service, which looks the
// name up as a registered sound, then as a file, and plays its default
// sound when it finds neither.

#include "sound.hpp"

#include <windows.h>

// After windows.h, which it builds on.
#include <mmsystem.h>

namespace sound {

namespace {

DWORD WINAPI sound_thread(LPVOID) {
    PlaySoundA(sound_name, nullptr, 0);
    return 0;
}

} // namespace

// The handle is discarded: nobody waits for the thread, and the end of the
// process reclaims it.
void start_sound() {
    CreateThread(nullptr, 0, sound_thread, nullptr, 0, nullptr);
}

} // namespace sound
