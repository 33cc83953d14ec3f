#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The little HTTP the server speaks: telling a request from a raw client by
// its first bytes, reading one request, and the answers. No state, no I/O.
namespace http {

// At most this much of a request is read: its line and headers.
inline constexpr std::size_t request_bound = 4096;

enum class FirstBytes { request_line, raw, undecided };

// What the bytes so far are: an HTTP request line ("GET / HTTP/1.1"), not
// one (a raw client typing, telnet negotiating), or a prefix of one.
FirstBytes classify(std::string_view received);

enum class Parse { complete, incomplete, malformed, too_large };

struct Request {
    std::string_view method;
    std::string_view target;
    std::string_view host;     // as sent, checked before any use
    bool prefers_html = false; // a browser's Accept
};

struct ParseResult {
    Parse state = Parse::incomplete;
    Request request;
};

// Reads a whole request (line and headers, up to the empty line) from the
// bytes received so far, which begin with a request line.
ParseResult parse(std::string_view received);

// What is sent back for a request: its head (and for an error or the HTML
// page its body); `streams` says whether the show follows.
struct Answer {
    std::string text;
    bool streams = false;
    int status = 0;
};

Answer answer(const Request& request, std::string_view page_url);

// The answers to a client that is not served: over the limit for its
// address (429), for the server (503), or too slow with its request (408).
Answer refusal(int status);
Answer malformed(Parse state); // 400 or 431

} // namespace http
