/*
 * Sends all text through C stdio's stdout, whose buffering must be set before the first write.
 */
#include "console.hpp"

#include <cstdio>
#include <cstdlib>

namespace console {

void buffer_standard_output(bool to_terminal) {
    if (to_terminal)
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    else
        std::setvbuf(stdout, nullptr, _IOFBF, block_size);
}

void write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void end_show() {
    // _Exit need not flush stdio, so buffered text could be lost.
    std::fflush(stdout);
    std::_Exit(EXIT_SUCCESS);
}

} // namespace console
