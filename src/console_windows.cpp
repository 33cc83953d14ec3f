#include "console.hpp"

#include <cstdio>
#include <io.h>
#include <windows.h>

namespace console {

void prepare_standard_streams() {
    if (_isatty(_fileno(stdout)))
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    else
        std::setvbuf(stdout, nullptr, _IOFBF, block_size);
}

void wait(std::chrono::milliseconds duration) {
    Sleep(static_cast<DWORD>(duration.count()));
}

} // namespace console
