/*
 * Draws the show into memory, noting the length reached as each step ends.
 */
#include "recording.hpp"

#include "landscape.hpp"

namespace server {

Recording::Recording() {
    landscape::draw([this](std::string_view text) { bytes_.append(text); },
                    [this] { step_ends_.push_back(bytes_.size()); });
}

} // namespace server
