#include "console.hpp"

#include <cstdio>
#include <cstdlib>

namespace console {

void write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void end_show() {
    std::fflush(stdout);
    std::_Exit(EXIT_SUCCESS);
}

} // namespace console
