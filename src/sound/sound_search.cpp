/*
 * Builds the list of paths where a sound may lie from its bare name; nothing here checks that a
 * path exists.
 */
#include "sound_search.hpp"

#include <array>
#include <climits>
#include <unistd.h>

namespace sound {

namespace {

// The folder holding the running executable, or "" when it cannot be told.
std::string executable_folder() {
    std::array<char, PATH_MAX> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink neither adds a NUL nor reports a path cut short, so a length that fills the buffer
    // counts as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return {};
    const std::string executable(path.data(), static_cast<std::size_t>(length));
    return executable.substr(0, executable.rfind('/') + 1);
}

} // namespace

std::vector<std::string> sound_candidates(const std::string& name) {
    std::vector<std::string> candidates{name};
    if (const std::string folder = executable_folder(); !folder.empty()) {
        candidates.push_back(folder + name);
        candidates.push_back(folder + "../share/landscape/" + name);
    }
    return candidates;
}

} // namespace sound
