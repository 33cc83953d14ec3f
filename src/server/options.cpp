/*
 * Turns the command line into Options, checking each value before it is stored. parse_options
 * walks the arguments once, taking a name and its value together, and leaves the checking to small
 * functions that answer true or false. The first mistake ends the walk and returns default options
 * with an error text, so a caller has to look at the error before the options.
 */
#include "options.hpp"

#include <algorithm>
#include <charconv>

namespace server {

const std::string_view usage =
    "usage: landscape-server [--listen ADDRESS:PORT]... [--page URL] [--max-shows N]\n"
    "                        [--max-per-address N] [--user NAME]\n"
    "Streams the landscape show to curl -N, telnet and nc: one show per connection.\n"
    "  --listen ADDRESS:PORT  where to listen, e.g. 127.0.0.1:8023 or [::1]:8023 (repeatable;\n"
    "                         default 0.0.0.0:8023 and [::]:8023; port 0 picks a free one)\n"
    "  --page URL             where browsers are sent: the show's web page\n"
    "  --max-shows N          shows at once in all (default 10000)\n"
    "  --max-per-address N    shows at once from one address (default 10)\n"
    "  --user NAME            the user it runs as once listening, when started as root\n"
    "                         (default nobody)\n"
    "Under systemd's socket activation it serves the sockets it is given.\n";

namespace {

// The whole text has to be digits: from_chars stops at the first other character, and the
// comparison with the end then refuses "80x". Empty text and overflow come back as errors. The
// value may be written even when the answer is false, as with 70000 against a max of 65535.
bool parse_number(std::string_view text, unsigned long max, unsigned long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value <= max;
}

bool parse_endpoint(std::string_view text, Endpoint& endpoint) {
    // The last colon is the one before the port, since an IPv6 address has colons of its own:
    // "[::1]:8023" splits into "[::1]" and "8023".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    auto address = text.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    else if (address.find(':') != std::string_view::npos)
        return false; // an IPv6 address goes in brackets
    unsigned long port = 0;
    if (address.empty() || !parse_number(text.substr(colon + 1), 65535, port))
        return false;
    // The cast loses nothing, as parse_number has already held the port to 65535. Whether the
    // address is a real one is found out only when listening.
    endpoint = {std::string(address), static_cast<std::uint16_t>(port)};
    return true;
}

// The page's address goes into a Location header and an HTML attribute.
bool is_page_url(std::string_view url) {
    const bool web = url.starts_with("http://") || url.starts_with("https://");
    // A quote or an angle bracket could end the attribute early, and a line break the header.
    // Bytes of 0x80 and up fail too, whether char is signed or not.
    return web && url.size() < 2048 && std::all_of(url.begin(), url.end(), [](char c) {
               return c > ' ' && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\';
           });
}

} // namespace

ParsedOptions parse_options(const std::vector<std::string_view>& arguments) {
    ParsedOptions parsed;
    Options& options = parsed.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto name = arguments[i];
        if (name == "--help" || name == "-h") {
            // The walk goes on after help, so a bad option later on still gives an error.
            options.help = true;
            continue;
        }
        const bool known = name == "--listen" || name == "--page" || name == "--max-shows" ||
                           name == "--max-per-address" || name == "--user";
        if (!known)
            return {{}, "unknown option '" + std::string(name) + "' (see --help)"};
        // Has to come before the increment below, which would otherwise step past the last
        // argument.
        if (i + 1 == arguments.size())
            return {{}, std::string(name) + " needs a value"};
        const auto value = arguments[++i];
        unsigned long number = 0;
        Endpoint endpoint;
        // A value that fails its check matches no other branch and ends in the error at the
        // bottom. Repeated --listen options add up; for the others the last one counts.
        if (name == "--listen" && parse_endpoint(value, endpoint))
            options.listen.push_back(endpoint);
        else if (name == "--page" && is_page_url(value))
            options.page_url = value;
        else if (name == "--max-shows" && parse_number(value, 1'000'000, number) && number > 0)
            options.max_shows = static_cast<unsigned>(number);
        else if (name == "--max-per-address" && parse_number(value, 1'000'000, number) &&
                 number > 0)
            options.max_per_address = static_cast<unsigned>(number);
        else if (name == "--user" && !value.empty())
            options.user = value;
        else
            return {{}, std::string(name) + ": not a valid value: '" + std::string(value) + "'"};
    }
    return parsed;
}

} // namespace server
