/*
 * Turns outside bytes into printable text and writes finished lines straight to standard error,
 * keeping no buffer between calls.
 */
#include "log.hpp"

#include <unistd.h>

namespace server {

std::string escaped(std::string_view bytes, std::size_t bound) {
    constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes.substr(0, bound)) {
        // Unsigned, so that a byte of 0x80 or more cannot become a negative index into hex: 0xE9
        // comes out as \xe9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= ' ' && byte < 0x7F && c != '\\' && c != '"') {
            text += c;
        } else {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        }
    }
    if (bytes.size() > bound)
        text += "...";
    return text;
}

void log_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    // A write may take only part of the text; the loop goes on with the rest.
    for (std::string_view rest = text; !rest.empty();) {
        const auto written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written <= 0)
            return; // a log that cannot be written is not the show's problem
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace server
