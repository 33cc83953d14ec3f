#pragma once

#include <string>
#include <string_view>

namespace server {

// Bytes from outside as printable ASCII: anything else, and the backslash
// and quote themselves, as \xNN. Bounded: longer text ends in "...".
std::string escaped(std::string_view bytes, std::size_t bound = 200);

// One line on standard error (the journal under systemd), in one write.
void log_line(std::string_view line);

} // namespace server
