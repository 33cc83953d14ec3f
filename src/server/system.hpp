#pragma once

#include <string>
#include <vector>

// The operating system's side of starting up: sockets handed over by
// systemd, the open-file limit, and giving up root.
namespace server::system {

// The listening sockets of socket activation (LISTEN_FDS), if any.
std::vector<int> inherited_sockets();

// The soft limit on open files raised to the hard one: one per show.
void raise_open_file_limit();

// As root, becomes `user` (its groups alone) for good; otherwise nothing.
// An error as one line, or empty.
std::string drop_root(const std::string& user);

} // namespace server::system
