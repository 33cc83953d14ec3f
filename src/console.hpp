#pragma once

#include <chrono>
#include <string_view>

// Standard output and the clock, as the show uses them. One implementation per
// platform is chosen by the build; the parts in console.cpp are shared.
namespace console {

// Run first, before anything is opened: makes standard output safe to write
// whatever it is (closed, a full disk, a pipe whose reader left), and
// buffered as the show wants it: each string at once to a terminal, blocks
// of `block_size` bytes to anything else. Standard error stays silent.
void prepare_standard_streams();

inline constexpr std::size_t block_size = 4096;

// For the back ends' prepare_standard_streams: standard output's buffering,
// unbuffered to a terminal, in blocks of `block_size` to anything else.
void buffer_standard_output(bool to_terminal);

// Writes the bytes as they are. A failed or short write changes nothing.
void write(std::string_view text);

// A relative wait: the time it sleeps is not caught up anywhere.
void wait(std::chrono::milliseconds duration);

// Flushes standard output and ends the process with status 0 at once,
// without exit handlers or static destructors: another thread may still be
// inside the audio libraries.
[[noreturn]] void end_show();

} // namespace console
