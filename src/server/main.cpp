/*
 * Parses the options, makes the settings that hold for the whole process, then hands over to run,
 * whose result is the exit status.
 */
#include "log.hpp"
#include "options.hpp"
#include "server.hpp"
#include "system.hpp"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    // With an argc of 0 the range is empty instead of starting past its end.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto parsed = server::parse_options(arguments);
    if (!parsed.error.empty()) {
        server::log_line("landscape-server: " + server::escaped(parsed.error));
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(server::usage.data(), stdout);
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN); // a client gone is a failed write, not the end
    server::system::raise_open_file_limit();
    return server::run(parsed.options);
}
