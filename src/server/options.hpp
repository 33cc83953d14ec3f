#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct Endpoint {
    std::string address; // "127.0.0.1", "::1", "0.0.0.0", "::"
    std::uint16_t port = 0;
};

inline constexpr std::uint16_t default_port = 8023;

struct Options {
    std::vector<Endpoint> listen; // none given: every address, default_port
    std::string page_url;
    unsigned max_shows = 10000;
    unsigned max_per_address = 10;
    std::string user = "nobody";
    bool help = false;
};

// The options, or the one line that says what is wrong with them.
struct ParsedOptions {
    Options options;
    std::string error;
};

ParsedOptions parse_options(const std::vector<std::string_view>& arguments);

extern const std::string_view usage;

} // namespace server
