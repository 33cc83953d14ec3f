/*
 * Checks the server's building blocks by calling them directly, with no client connected. Most
 * tests are tables of inputs and expected results walked by a loop, whose failure message names
 * the row at fault. The places for shows are the exception: there the outcome depends on which
 * tickets are still alive, so the order and scope of the declarations are part of the test.
 */
#include "http.hpp"
#include "log.hpp"
#include "options.hpp"
#include "recording.hpp"
#include "shows.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using namespace std::string_view_literals;

// Reads the same expected bytes that the landscape test compares with; a missing file gives an
// empty string, which no recording of 3000 steps matches.
std::string expected_show() {
    std::ifstream file(EXPECTED_SHOW, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

TEST(ServerRecording, IsTheShowWithItsStepBoundaries) {
    const server::Recording show;
    ASSERT_EQ(show.step_count(), 3000u);
    EXPECT_EQ(show.bytes(0, show.size()), expected_show());
    EXPECT_EQ(show.bytes(0, show.end_of(0)), "___");
    // end_of gives the offset just past a step, so step 3 lies between the ends of steps 2 and 3.
    // It is the first step with a banner.
    EXPECT_EQ(show.bytes(show.end_of(2), show.end_of(3)), "  HUELEMELO   ___");
    EXPECT_EQ(show.end_of(2999), show.size());
}

// What the first bytes make of a client, a byte at a time where it matters.
TEST(ServerFirstBytes, TellARequestLineFromARawClient) {
    using http::FirstBytes;
    // Undecided means that more bytes could still complete a request line: "GET / HTTP/1.1" only
    // lacks its line end. Raw is final, as soon as a byte cannot belong to one, such as the second
    // space before the version.
    const std::pair<std::string_view, FirstBytes> cases[] = {
        {"GET / HTTP/1.1\r\n", FirstBytes::request_line},
        {"HEAD /x?y HTTP/1.0\n", FirstBytes::request_line},
        {"GET / HTTP/1.1", FirstBytes::undecided},
        {"G", FirstBytes::undecided},
        {"", FirstBytes::undecided},
        {"\xff\xfd\x01", FirstBytes::raw}, // telnet's IAC DO ECHO
        {"hello\r\n", FirstBytes::raw},    // a user typing
        {"GET\r\n", FirstBytes::raw},      // no target
        {"GET /\r\n", FirstBytes::raw},    // HTTP/0.9: not served as HTTP
        {"GET /  HTTP/1.1", FirstBytes::raw},
        {"GET / HTTP/x", FirstBytes::raw},
        {"GET / HTTP/1.1\rX", FirstBytes::raw},
        {"GET /\x1b[2J HTTP/1.1\r\n", FirstBytes::raw},
        {"ABCDEFGHIJKLMNOPQ / HTTP/1.1\r\n", FirstBytes::raw}, // a method past 16 letters
    };
    for (const auto& [bytes, kind] : cases)
        EXPECT_EQ(http::classify(bytes), kind) << server::escaped(bytes);
}

TEST(ServerRequest, IsReadWholeOrRefused) {
    using http::Parse;
    // Lines may end in a bare newline. The 5000-byte header is refused with or without its end, so
    // an endless header is not waited for.
    const std::pair<std::string, Parse> cases[] = {
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", Parse::complete},
        {"GET / HTTP/1.0\n\n", Parse::complete},
        {"GET / HTTP/1.1\r\nHost: a\r\n", Parse::incomplete},
        {"GET / HTTP/1.1\r\nno colon\r\n\r\n", Parse::malformed},
        {"GET / HTTP/1.1\r\n: empty name\r\n\r\n", Parse::malformed},
        {"GET / HTTP/1.1\r\nName : space\r\n\r\n", Parse::malformed},
        {"GET / HTTP/1.1\r\nA: b\r\n folded\r\n\r\n", Parse::malformed},
        {"GET / HTTP/1.1\r\nX: " + std::string(5000, 'x') + "\r\n\r\n", Parse::too_large},
        {"GET / HTTP/1.1\r\nX: " + std::string(5000, 'x'), Parse::too_large},
    };
    for (const auto& [bytes, state] : cases)
        EXPECT_EQ(http::parse(bytes).state, state) << server::escaped(bytes);
}

TEST(ServerRequest, ABrowserPrefersHtmlCurlDoesNot) {
    // HTML must be named and rank high enough: at q=0.5 it loses to plain text, whose weight is 1
    // by default, and q=0 rules it out. A wildcard alone does not count, and letter case does not
    // matter.
    const std::pair<std::string_view, bool> cases[] = {
        {"*/*", false},
        {"text/plain, text/html;q=0.5", false},
        {"text/html;q=0", false},
        {"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", true},
        {"TEXT/HTML", true},
    };
    for (const auto& [accept, html] : cases) {
        const std::string request = "GET / HTTP/1.1\r\nAccept: " + std::string(accept) + "\r\n\r\n";
        EXPECT_EQ(http::parse(request).request.prefers_html, html) << accept;
    }
}

TEST(ServerAnswer, ShowsTheStreamRefusesTheRest) {
    const auto answer = [](std::string_view method, std::string_view target, bool html = false) {
        return http::answer({method, target, "example.org:8023", html}, "https://example.org/");
    };
    EXPECT_TRUE(answer("GET", "/").streams);
    EXPECT_TRUE(answer("GET", "/?from=link").streams);
    // The stream is sent without announcing a length.
    EXPECT_EQ(answer("GET", "/").text.find("Content-Length"), std::string::npos);
    EXPECT_FALSE(answer("HEAD", "/").streams);
    // An answer to HEAD has no body, so its text stops at the blank line after the headers.
    EXPECT_TRUE(answer("HEAD", "/").text.ends_with("\r\n\r\n"));
    EXPECT_EQ(answer("POST", "/").status, 405);
    EXPECT_EQ(answer("GET", "/index.html").status, 404);
    // A client that prefers HTML is sent to the page instead of getting the stream.
    EXPECT_EQ(answer("GET", "/", true).status, 302);
    EXPECT_NE(answer("GET", "/", true).text.find("Location: https://example.org/\r\n"),
              std::string::npos);
    // No page given: the how-to page, with a Host shown back only when plain.
    const auto page = http::answer({"GET", "/", "<script>", true}, "");
    // With an empty page address there is nowhere to redirect to, so the same request gets a page
    // of its own.
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.text.find("<script>"), std::string::npos);
}

// --max-per-address counts an IPv4 address, or an IPv6 /64: a client that
// holds the one show allowed leaves none for an address of the same block.
TEST(ServerShows, AreCountedPerAddressOrIPv6Block) {
    using Admission = server::Shows::Admission;
    const std::tuple<std::string_view, std::string_view, bool> cases[] = {
        {"192.0.2.1", "192.0.2.1", true},
        {"192.0.2.1", "192.0.2.2", false},
        {"192.0.2.1", "::ffff:192.0.2.1", true}, // IPv4 on an IPv6 socket
        {"::ffff:192.0.2.1", "::ffff:192.0.2.2", false},
        {"2001:db8::1", "2001:db8::1", true},
        {"2001:db8::1", "2001:db8::ffff:ffff:ffff:ffff", true},
        {"2001:db8:0:1::1", "2001:db8::1", false},
        {"2001:db8::1", "2001:db9::1", false},
        {"::1", "::2", true},
        {"0.0.0.1", "::1", false}, // the same bits, another family
    };
    for (const auto& [first, second, same_block] : cases) {
        // New for each row, with ten places in all and one per address, so only the address limit
        // can refuse the second ticket.
        server::Shows shows(10, 1);
        const server::Shows::Ticket held(shows, asio::ip::make_address(first));
        ASSERT_EQ(held.admission(), Admission::admitted) << first;
        // The first ticket is still alive here and holds its place. 2001:db8:0:1::1 and
        // 2001:db8::1 differ in the fourth group, within the first 64 bits, so they count apart;
        // ::1 and ::2 differ only after them.
        const server::Shows::Ticket next(shows, asio::ip::make_address(second));
        EXPECT_EQ(next.admission(), same_block ? Admission::address_full : Admission::admitted)
            << first << " then " << second;
    }
}

TEST(ServerShows, FreeTheirPlacesAndStopAtTheTotal) {
    using Admission = server::Shows::Admission;
    // Two places in all, one per address.
    server::Shows shows(2, 1);
    const auto address = asio::ip::make_address("2001:db8::1");
    {
        const server::Shows::Ticket first(shows, address);
        // This ticket is refused and gone by the end of the line, while the first keeps its place
        // until the block closes.
        EXPECT_EQ(server::Shows::Ticket(shows, address).admission(), Admission::address_full);
    }
    // Admitted only if the first ticket gave its place back when it was destroyed.
    const server::Shows::Ticket again(shows, address);
    EXPECT_EQ(again.admission(), Admission::admitted);
    const server::Shows::Ticket other(shows, asio::ip::make_address("192.0.2.1"));
    EXPECT_EQ(other.admission(), Admission::admitted);
    // The new address holds nothing itself, but the two tickets above fill the total, so the
    // reason must be the server and not the address.
    EXPECT_EQ(server::Shows::Ticket(shows, asio::ip::make_address("192.0.2.2")).admission(),
              Admission::server_full);
}

TEST(ServerLog, EscapesWhatAClientSent) {
    // Quotes and backslashes are escaped like control and non-ASCII bytes, so an escape in the log
    // cannot be confused with the same characters typed by a client.
    EXPECT_EQ(server::escaped("GET /\"\\\x1b\xff"), "GET /\\x22\\x5c\\x1b\\xff");
    // Long text is cut to 200 characters, and three dots mark the cut.
    EXPECT_EQ(server::escaped(std::string(300, 'a')), std::string(200, 'a') + "...");
}

TEST(ServerOptions, AreCheckedOneByOne) {
    const auto parsed = [](std::vector<std::string_view> arguments) {
        return server::parse_options(arguments);
    };
    // A repeated --listen adds an address rather than replacing the one before, and port 0 is
    // accepted.
    const auto good =
        parsed({"--listen", "[::1]:8023", "--listen", "127.0.0.1:0", "--page",
                "https://example.org/x", "--max-shows", "5", "--max-per-address", "2"});
    ASSERT_EQ(good.error, "");
    // Asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(good.options.listen.size(), 2u);
    // The brackets only separate an IPv6 address from its port and are not kept.
    EXPECT_EQ(good.options.listen[0].address, "::1");
    EXPECT_EQ(good.options.listen[0].port, 8023);
    EXPECT_EQ(good.options.max_shows, 5u);
    EXPECT_EQ(good.options.max_per_address, 2u);
    // Each row has one fault: an IPv6 address without brackets, no port, a port one past 65535, a
    // count below 1, a page that is not a plain web address, a missing value or an unknown option.
    for (const auto& bad :
         std::vector<std::vector<std::string_view>>{{"--listen", "::1:80"},
                                                    {"--listen", "host"},
                                                    {"--listen", "1.2.3.4:65536"},
                                                    {"--max-shows", "0"},
                                                    {"--max-shows", "-1"},
                                                    {"--page", "javascript:alert(1)"},
                                                    {"--page", "https://x/\"onload"},
                                                    {"--user"},
                                                    {"--what"}})
        EXPECT_NE(parsed(bad).error, "") << bad[0];
}

} // namespace
