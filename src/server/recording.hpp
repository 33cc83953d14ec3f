#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// The whole show, drawn once by landscape::draw: every connection is sent
// the same bytes, so each one only keeps how far into them it is.
class Recording {
  public:
    Recording();

    std::size_t step_count() const { return step_ends_.size(); }
    // Where step `step`'s bytes end: step n is [end_of(n - 1), end_of(n)).
    std::size_t end_of(std::size_t step) const { return step_ends_[step]; }
    std::string_view bytes(std::size_t from, std::size_t to) const {
        return std::string_view(bytes_).substr(from, to - from);
    }
    std::size_t size() const { return bytes_.size(); }

  private:
    std::string bytes_;
    std::vector<std::size_t> step_ends_;
};

} // namespace server
