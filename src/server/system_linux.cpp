/*
 * Does the parts of starting up that need Linux system calls and libsystemd.
 */
#include "system.hpp"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace server::system {

std::vector<int> inherited_sockets() {
    std::vector<int> sockets;
    // The 1 removes systemd's variables from the environment, so child processes do not inherit
    // them. A negative count, meaning an error, gives an empty list.
    const int count = sd_listen_fds(1);
    for (int i = 0; i < count; ++i)
        sockets.push_back(SD_LISTEN_FDS_START + i);
    return sockets;
}

void raise_open_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::string drop_root(const std::string& user) {
    if (geteuid() != 0)
        return {};
    errno = 0;
    const passwd* entry = getpwnam(user.c_str());
    if (entry == nullptr)
        return "no user '" + user + "' to run as";
    if (entry->pw_uid == 0)
        return "will not run as root: --user names a user with uid 0";
    // The groups go first, because after setuid the process no longer has the right to change
    // them.
    if (initgroups(entry->pw_name, entry->pw_gid) != 0 || setgid(entry->pw_gid) != 0 ||
        setuid(entry->pw_uid) != 0)
        return "cannot become '" + user + "': " + std::strerror(errno);
    // Getting root back must fail here; if it works, the caller gets an error instead of a
    // half-made change.
    if (setuid(0) == 0 || geteuid() == 0)
        return "still able to become root after becoming '" + user + "'";
    return {};
}

} // namespace server::system
