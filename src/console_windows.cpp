/*
 * Picks stdout's buffering by whether it is a character device, and waits with Sleep.
 */
#include "console.hpp"

#include <cstdio>
#include <io.h>
#include <windows.h>

namespace console {

void prepare_standard_streams() {
    buffer_standard_output(_isatty(_fileno(stdout)) != 0);
}

void wait(std::chrono::milliseconds duration) {
    Sleep(static_cast<DWORD>(duration.count()));
}

} // namespace console
