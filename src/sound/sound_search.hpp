#pragma once

#include <string>
#include <vector>

namespace sound {

// Where a sound of this name is looked for, in order: the current folder,
// the executable's folder, then the installed data folder found relative to
// the executable, so that a moved installation still finds its sound.
std::vector<std::string> sound_candidates(const std::string& name);

} // namespace sound
