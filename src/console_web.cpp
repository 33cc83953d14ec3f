// The console in a web browser. Standard output is a device that the page
// gives the program: every byte goes to the page's terminal. The show runs on
// the page's own thread, so the wait hands that thread back to the browser
// for its duration (Asyncify unwinds the stack and rewinds it afterwards).
// The page times the wait itself: while the page is hidden the show pauses
// there, between two pieces, and carries on from the same point.

#include "console.hpp"

#include <emscripten.h>

// Returns once the page has let `milliseconds` of the show's time pass (in
// console_web.js): time while the page is hidden does not count.
extern "C" void landscape_wait(int milliseconds);

namespace console {

namespace {

// Ctrl-C in the page's terminal, which the page has already acted on: the
// sound and the terminal have stopped.
EM_JS(int, interrupted_by_page, (), { return Module.interrupted() ? 1 : 0; });

constexpr int interrupted_status = 130; // as a shell reports a process ended by SIGINT

} // namespace

void prepare_standard_streams() {
    // The page's terminal is the console: each string reaches it at once.
    buffer_standard_output(true);
}

void wait(std::chrono::milliseconds duration) {
    landscape_wait(static_cast<int>(duration.count()));
    // The page can only take a key while the show sleeps, so an interrupt is
    // seen here, before anything more is written, and ends the show as the
    // console's default handler ends the process.
    if (interrupted_by_page())
        emscripten_force_exit(interrupted_status);
}

} // namespace console
