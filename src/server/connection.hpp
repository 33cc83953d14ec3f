#pragma once

#include "beat.hpp"
#include "recording.hpp"
#include "shows.hpp"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <string>

namespace server {

// What every connection shares: the show's bytes, the counts, the beat,
// the page.
struct Context {
    const Recording& show;
    Shows& shows;
    Beat& beat;
    std::string page_url;
    unsigned refusals_in_progress = 0;
};

// One connection from its first byte to its close: told apart as HTTP or
// raw, refused or answered, and if so shown the whole show at the beat.
asio::awaitable<void> serve(asio::ip::tcp::socket socket, Context& context);

} // namespace server
