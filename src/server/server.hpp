#pragma once

#include "options.hpp"

namespace server {

// Listens (or takes systemd's sockets), gives up root, and serves until
// SIGTERM or SIGINT. The exit status.
int run(const Options& options);

} // namespace server
