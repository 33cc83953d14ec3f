#include "console.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace console {

namespace {

// A closed standard stream would hand its number to the next open, and the
// show's bytes would then go into a sound file or an audio library's socket.
void reopen_closed_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", O_RDWR); // takes the lowest free number: fd
    }
}

// The show has nothing to say on standard error, but the libraries behind
// the sound print their diagnostics there by default (libmpg123, inside
// libsndfile, even while merely probing a file), with no switch to stop them.
void silence_standard_error() {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return;
    dup2(null, STDERR_FILENO);
    close(null);
}

} // namespace

void prepare_standard_streams() {
    reopen_closed_standard_streams();
    silence_standard_error();
    // A reader that has gone must not end the show: the write just fails.
    std::signal(SIGPIPE, SIG_IGN);
    buffer_standard_output(isatty(STDOUT_FILENO));
}

void wait(std::chrono::milliseconds duration) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec remaining{static_cast<time_t>(seconds.count()),
                       static_cast<long>((duration - seconds).count() * 1'000'000)};
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
    }
}

} // namespace console
