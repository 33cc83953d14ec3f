/*
 * Recognises an HTTP request in a client's first bytes and builds the text of the reply.
 * `classify` tells a request line from anything else, `parse` looks for the blank line and picks
 * out the method, target, Host and Accept, and `answer` turns those into the show, a help page, a
 * redirect or an error. `parse` splits the request line without checking its form, so `classify`
 * must have accepted the same bytes first. Nothing is remembered between calls: each scans its
 * input from the start.
 */
#include "http.hpp"

#include <algorithm>
#include <charconv>

namespace http {

namespace {

constexpr std::size_t method_bound = 16;

bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_visible(char c) {
    return c > ' ' && c < 0x7F;
}

// Matches `received` against "METHOD SP TARGET SP HTTP/D.D [CR] LF" one byte
// at a time: the first byte that cannot belong decides "raw".
FirstBytes match_request_line(std::string_view received) {
    enum { method, target, version, major, dot, minor, cr, done } part = method;
    // Counts the characters of the method or target, then indexes "HTTP/". "GET /" is still
    // undecided, "GET / HTTP/1.1\r\n" matches, and "GET /\r\n" is raw, since its CR comes where
    // only a visible character or a space may.
    std::size_t length = 0;
    constexpr std::string_view version_prefix = "HTTP/";
    for (char c : received) {
        switch (part) {
        case method:
            if (is_upper(c) && length < method_bound)
                ++length;
            else if (c == ' ' && length > 0)
                part = target, length = 0;
            else
                return FirstBytes::raw;
            break;
        case target:
            if (is_visible(c))
                ++length;
            else if (c == ' ' && length > 0)
                part = version, length = 0;
            else
                return FirstBytes::raw;
            break;
        case version:
            if (c != version_prefix[length])
                return FirstBytes::raw;
            if (++length == version_prefix.size())
                part = major;
            break;
        case major:
        case minor:
            if (!is_digit(c))
                return FirstBytes::raw;
            part = part == major ? dot : cr;
            break;
        case dot:
            if (c != '.')
                return FirstBytes::raw;
            part = minor;
            break;
        case cr:
            if (c == '\n')
                return FirstBytes::request_line;
            if (c != '\r')
                return FirstBytes::raw;
            part = done;
            break;
        case done:
            return c == '\n' ? FirstBytes::request_line : FirstBytes::raw;
        }
    }
    // No newline has been seen here, because a newline settles every part one way or the other;
    // `parse` therefore finds no header end in undecided bytes.
    return FirstBytes::undecided;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    // For the blank line "\r", `first` is 0 and `last` is npos, so the count npos - 0 + 1 wraps to
    // 0 and the result is empty. `parse` relies on that to see the end of the headers.
    return text.substr(first, last - first + 1);
}

bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Setting bit 0x20 turns "H" (0x48) into "h" (0x68); "*", "/" and "-" already have
               // that bit and stay unchanged.
               return (x | 0x20) == (y | 0x20);
           });
}

// The weight an Accept header gives a media range, in thousandths, or -1
// where it names it not at all.
int weight_of(std::string_view accept, std::string_view range) {
    int weight = -1;
    while (!accept.empty()) {
        const auto comma = accept.find(',');
        auto item = accept.substr(0, comma);
        accept = comma == std::string_view::npos ? std::string_view{} : accept.substr(comma + 1);
        const auto semicolon = item.find(';');
        if (!same_letters(trim(item.substr(0, semicolon)), range))
            continue;
        int thousandths = 1000;
        const auto q =
            item.find("q=", semicolon == std::string_view::npos ? item.size() : semicolon);
        if (q != std::string_view::npos) {
            const auto value = trim(item.substr(q + 2));
            double parsed = 1;
            // A q that cannot be parsed leaves `parsed` at 1, so the range keeps full weight.
            // "q=0.8" gives 800.
            std::from_chars(value.data(), value.data() + value.size(), parsed);
            thousandths = static_cast<int>(std::clamp(parsed, 0.0, 1.0) * 1000);
        }
        weight = std::max(weight, thousandths);
    }
    return weight;
}

// A browser asks for HTML before plain text; curl sends "*/*".
bool prefers_html(std::string_view accept) {
    const int html = weight_of(accept, "text/html");
    return html > 0 && html >= weight_of(accept, "text/plain") && html >= weight_of(accept, "*/*");
}

// A Host that is only a name or an address and a port is safe to show back.
bool is_plain_host(std::string_view host) {
    // The host goes into the page unescaped, so quotes, "<" and "&" must stay out. Brackets and
    // colons are let through for IPv6 addresses and ports.
    return !host.empty() && host.size() < 256 && std::all_of(host.begin(), host.end(), [](char c) {
        return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '.' || c == '-' ||
               c == ':' || c == '[' || c == ']';
    });
}

std::string head(int status, std::string_view reason, std::string_view fields) {
    // `fields` must be empty or end in CRLF, because the Connection field is appended directly to
    // it.
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    text += fields;
    text += "Connection: close\r\n\r\n";
    return text;
}

Answer plain_text(int status, std::string_view reason, std::string_view line,
                  std::string_view more_fields = {}) {
    const std::string body = std::string(line) + "\n";
    std::string fields = "Content-Type: text/plain; charset=us-ascii\r\n";
    fields += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    fields += more_fields;
    return {head(status, reason, fields) + body, false, status};
}

Answer how_to_watch(std::string_view host, std::string_view page_url) {
    const std::string address =
        is_plain_host(host) ? "http://" + std::string(host) + "/" : "http://HOST:PORT/";
    std::string body =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"us-ascii\">"
        "<title>landscape</title></head><body>\n"
        "<p>This address streams the landscape show to a terminal. Watch it with</p>\n"
        "<pre>curl -N " +
        address +
        "</pre>\n"
        "<p>(<code>curl.exe -N</code> in PowerShell), or with "
        "<code>telnet</code> or <code>nc</code> to the same host and port.</p>\n";
    if (page_url.empty())
        body += "<p>In a browser, the show plays on its own web page.</p>\n";
    else
        body += "<p>In a browser, it plays <a href=\"" + std::string(page_url) +
                "\">on its page</a>.</p>\n";
    body += "</body></html>\n";
    const std::string fields = "Content-Type: text/html; charset=us-ascii\r\n"
                               "Content-Length: " +
                               std::to_string(body.size()) +
                               "\r\n"
                               "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    return {head(200, "OK", fields) + body, false, 200};
}

} // namespace

FirstBytes classify(std::string_view received) {
    return match_request_line(received);
}

ParseResult parse(std::string_view received) {
    // `end` is one past the blank line. The request line's own newline may start the match, so a
    // request without headers ends too: in "GET / HTTP/1.1\r\n\r\n" the match is at 15 and `end`
    // is 18.
    const auto end = received.find("\n\r\n") != std::string_view::npos ? received.find("\n\r\n") + 3
                     : received.find("\n\n") != std::string_view::npos ? received.find("\n\n") + 2
                                                                       : std::string_view::npos;
    const auto whole = received.substr(0, end);
    if (whole.size() > request_bound)
        return {Parse::too_large, {}};
    // Without a blank line, a request already at the bound could only end past it, so it is
    // refused now rather than waited for.
    if (end == std::string_view::npos)
        return {received.size() >= request_bound ? Parse::too_large : Parse::incomplete, {}};

    auto line_end = whole.find('\n');
    const auto request_line = whole.substr(0, line_end);
    ParseResult result{Parse::complete, {}};
    const auto space = request_line.find(' ');
    result.request.method = request_line.substr(0, space);
    const auto target_end = request_line.find(' ', space + 1);
    result.request.target = request_line.substr(space + 1, target_end - space - 1);

    for (auto rest = whole.substr(line_end + 1);;) {
        line_end = rest.find('\n');
        const auto line = trim(rest.substr(0, line_end));
        if (line.empty())
            break;
        const auto colon = line.find(':');
        // The leading blank is looked for in `rest`, because `trim` has already removed it from
        // `line`. A blank before the colon, as in "Host : x", is rejected too.
        if (colon == 0 || colon == std::string_view::npos || rest.front() == ' ' ||
            rest.front() == '\t' ||
            line.substr(0, colon).find_first_of(" \t") != std::string_view::npos)
            return {Parse::malformed, {}};
        const auto name = line.substr(0, colon);
        const auto value = trim(line.substr(colon + 1));
        // Repeated fields are not merged: the last Host or Accept wins.
        if (same_letters(name, "Host"))
            result.request.host = value;
        else if (same_letters(name, "Accept"))
            result.request.prefers_html = prefers_html(value);
        rest = rest.substr(line_end + 1);
    }
    return result;
}

Answer answer(const Request& request, std::string_view page_url) {
    const bool head_only = request.method == "HEAD";
    if (request.method != "GET" && !head_only)
        return plain_text(405, "Method Not Allowed", "Only GET and HEAD are served here.",
                          "Allow: GET, HEAD\r\n");
    const auto path = request.target.substr(0, request.target.find('?'));
    if (path != "/")
        return plain_text(404, "Not Found", "Not found: the show is at /.");
    if (request.prefers_html && !page_url.empty())
        return {
            head(302, "Found", "Location: " + std::string(page_url) + "\r\nContent-Length: 0\r\n"),
            false, 302};
    Answer reply;
    if (request.prefers_html) {
        reply = how_to_watch(request.host, page_url);
    } else {
        // No Content-Length is given, so the close of the connection marks the end of the show.
        reply = {head(200, "OK",
                      "Content-Type: text/plain; charset=us-ascii\r\nCache-Control: no-store\r\n"
                      "X-Content-Type-Options: nosniff\r\n"),
                 true, 200};
    }
    if (head_only) {
        // Cuts just after the blank line; a Content-Length in the head still gives the size of the
        // body a GET would receive.
        reply.text.resize(reply.text.find("\r\n\r\n") + 4);
        reply.streams = false;
    }
    return reply;
}

Answer refusal(int status) {
    switch (status) {
    case 429:
        return plain_text(429, "Too Many Requests", "Too many shows for your address at once.");
    case 503:
        return plain_text(503, "Service Unavailable", "Too many shows at once: try again later.");
    default:
        return plain_text(408, "Request Timeout", "The request came too slowly.");
    }
}

Answer malformed(Parse state) {
    // Any state but `too_large` gives 400, so this is for a parse that did not complete.
    if (state == Parse::too_large)
        return plain_text(431, "Request Header Fields Too Large", "The request is too large.");
    return plain_text(400, "Bad Request", "The request is malformed.");
}

} // namespace http
