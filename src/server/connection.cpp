#include "connection.hpp"

#include "beat.hpp"

#include "http.hpp"
#include "landscape.hpp"
#include "log.hpp"

#include "no_throw.hpp"
#include "timer.hpp"
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <chrono>

namespace server {

using asio::awaitable;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

namespace {

// A client that has sent nothing by then is a raw one (nc, telnet).
constexpr auto raw_client_wait = 500ms;
// A whole request within this, or it is dropped; a refused client's sooner.
constexpr auto request_time = 5s;
constexpr auto refused_request_time = 1s;
// Refused clients waited for at once, at most; past it they are closed.
constexpr unsigned refusals_bound = 256;
// A show whose client reads nothing for this long, or lets more than this
// pile up unsent, is dropped. Its socket's own buffer is kept small too.
constexpr auto unread_time = 10s;
constexpr std::size_t unsent_bound = 8192;
constexpr int send_buffer_bytes = 8192;
// What a client sends during its show is read and thrown away, this much
// every tenth step at most (a read every step would cost a system call per
// step and show for nothing); after the last step it has this long to close
// its side.
constexpr std::size_t discard_bound = 16384;
constexpr std::size_t discard_every = 10;
constexpr auto closing_time = 2s;

struct Arrival {
    enum Kind { raw, request, too_slow, gone } kind;
    std::string bytes;
};

// The first bytes, until they tell what the client is: an HTTP request (read
// whole, or up to its bound), a raw client (anything else, or nothing in
// raw_client_wait), or one too slow to say.
awaitable<Arrival> read_first_bytes(tcp::socket& socket, Clock::duration time_for_request) {
    Timer timer(socket.get_executor());
    const auto start = Clock::now();
    std::string received;
    char chunk[1024];
    for (;;) {
        timer.expires_at(start +
                         (received.empty() ? Clock::duration(raw_client_wait) : time_for_request));
        auto result = co_await (socket.async_read_some(asio::buffer(chunk), no_throw) ||
                                timer.async_wait(no_throw));
        if (result.index() == 1)
            co_return Arrival{received.empty() ? Arrival::raw : Arrival::too_slow, {}};
        const auto [error, count] = std::get<0>(result);
        if (error == asio::error::eof)
            co_return Arrival{Arrival::raw,
                              {}}; // a raw client that closed its side: still watching
        if (error)
            co_return Arrival{Arrival::gone, {}};
        received.append(chunk, count);
        switch (http::classify(received)) {
        case http::FirstBytes::raw:
            co_return Arrival{Arrival::raw, {}};
        case http::FirstBytes::undecided:
            if (received.size() < http::request_bound)
                continue;
            co_return Arrival{Arrival::request, std::move(received)}; // a line past the bound: 431
        case http::FirstBytes::request_line:
            if (http::parse(received).state != http::Parse::incomplete)
                co_return Arrival{Arrival::request, std::move(received)};
        }
    }
}

std::string describe(const tcp::socket& socket) {
    asio::error_code error;
    const auto peer = socket.remote_endpoint(error);
    if (error)
        return "an unknown address";
    auto address = peer.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address.to_string() + " port " + std::to_string(peer.port());
}

// Closes its side, then waits a little for the client to close its own
// (reading what it still sends): closing on unread bytes would reset the
// connection, and the client could lose the last of what it was sent.
awaitable<void> close_gracefully(tcp::socket& socket) {
    asio::error_code error;
    socket.shutdown(tcp::socket::shutdown_send, error);
    Timer timer(socket.get_executor());
    timer.expires_after(closing_time);
    char chunk[1024];
    for (std::size_t read = 0; !error && read < discard_bound;) {
        auto result = co_await (socket.async_read_some(asio::buffer(chunk), no_throw) ||
                                timer.async_wait(no_throw));
        if (result.index() == 1)
            break;
        std::size_t count = 0;
        std::tie(error, count) = std::get<0>(result);
        read += count;
    }
    socket.close(error);
}

// Sends an answer that fits a fresh socket's buffer, then closes.
awaitable<void> send_and_close(tcp::socket& socket, const std::string& text) {
    asio::error_code error;
    asio::write(socket, asio::buffer(text), error);
    co_await close_gracefully(socket);
}

// The show's bytes on their way to one client: how far it has been sent.
// Writes never wait: what the socket cannot take now is sent at a later
// step, so a slow reader holds no memory but a count.
class Stream {
  public:
    Stream(tcp::socket& socket, const Recording& show) : socket_(socket), show_(show) {}

    // Sends what is due; false once the client is gone or not reading.
    bool send_up_to(std::size_t due) {
        const auto now = Clock::now();
        if (sent_ == due_)
            last_progress_ = now;
        due_ = due;
        asio::error_code error;
        const auto count = socket_.write_some(asio::buffer(show_.bytes(sent_, due_)), error);
        if (error && error != asio::error::would_block)
            return false;
        if (count > 0)
            sent_ += count, last_progress_ = now;
        if (due_ - sent_ > unsent_bound || (sent_ < due_ && now - last_progress_ > unread_time)) {
            log_line("dropped " + peer + ": it stopped reading");
            return false;
        }
        return true;
    }

    // Reads and throws away what the client sent; false once it has reset.
    bool discard_input() {
        char chunk[4096];
        for (std::size_t read = 0; !input_closed_ && read < discard_bound; read += sizeof chunk) {
            asio::error_code error;
            socket_.read_some(asio::buffer(chunk), error);
            if (error == asio::error::would_block)
                return true;
            if (error == asio::error::eof)
                input_closed_ = true; // half-closed: it may still be watching
            else if (error)
                return false;
        }
        return true;
    }

    bool all_sent() const { return sent_ == due_; }
    bool overdue() const { return Clock::now() - last_progress_ > unread_time; }

    std::string peer;

  private:
    tcp::socket& socket_;
    const Recording& show_;
    std::size_t sent_ = 0;
    std::size_t due_ = 0;
    bool input_closed_ = false;
    Clock::time_point last_progress_ = Clock::now();
};

// A show's steps on the beat: step n's bytes go out at start + n steps, a
// deadline rather than a relative sleep, so a late wake-up is not carried
// into the next step; the last step is followed by its own wait. When the
// show is over, or its client gone, `over` is cancelled.
class Steps final : public Beat::Waiter {
  public:
    Steps(Stream& stream, const Recording& show, Beat& beat, Timer& over)
        : stream_(stream), show_(show), beat_(beat), over_(over) {}

    void begin() {
        start_ = Clock::now();
        on_beat();
    }

    void on_beat() override {
        if (step_ == show_.step_count())
            return end(true);
        if (!stream_.send_up_to(show_.end_of(step_)) ||
            (step_ % discard_every == 0 && !stream_.discard_input()))
            return end(false);
        ++step_;
        beat_.at(start_ + step_ * landscape::step_delay, *this);
    }

    bool ended() const { return ended_; }
    bool whole() const { return whole_; }

  private:
    void end(bool whole) {
        ended_ = true;
        whole_ = whole;
        over_.cancel();
    }

    Stream& stream_;
    const Recording& show_;
    Beat& beat_;
    Timer& over_;
    Clock::time_point start_;
    std::size_t step_ = 0;
    bool ended_ = false;
    bool whole_ = false;
};

// The show, then what the socket could not take yet, then the close.
awaitable<void> play(tcp::socket& socket, Context& context, const std::string& peer) {
    asio::error_code error;
    socket.set_option(tcp::no_delay(true), error);
    socket.set_option(asio::socket_base::send_buffer_size(send_buffer_bytes), error);
    socket.non_blocking(true, error);
    Stream stream(socket, context.show);
    stream.peer = peer;
    Timer timer(socket.get_executor());
    timer.expires_at(Clock::time_point::max());
    Steps steps(stream, context.show, context.beat, timer);
    steps.begin();
    if (!steps.ended())
        co_await timer.async_wait(no_throw);
    if (!steps.whole())
        co_return;
    while (!stream.all_sent() && !stream.overdue()) {
        timer.expires_after(landscape::step_delay);
        co_await (socket.async_wait(tcp::socket::wait_write, no_throw) ||
                  timer.async_wait(no_throw));
        if (!stream.send_up_to(context.show.size()))
            co_return;
    }
    co_await close_gracefully(socket);
}

const char* refusal_reason(Shows::Admission admission) {
    return admission == Shows::Admission::address_full ? "too many shows for its address"
                                                       : "too many shows at once";
}

awaitable<void> refuse(tcp::socket socket, Context& context, Shows::Admission admission,
                       const std::string& peer) {
    log_line("refused " + peer + ": " + refusal_reason(admission));
    if (context.refusals_in_progress >= refusals_bound)
        co_return; // closed at once: no time to tell it why
    ++context.refusals_in_progress;
    const auto arrival = co_await read_first_bytes(socket, refused_request_time);
    if (arrival.kind == Arrival::request)
        co_await send_and_close(
            socket, http::refusal(admission == Shows::Admission::address_full ? 429 : 503).text);
    --context.refusals_in_progress;
}

} // namespace

awaitable<void> serve(tcp::socket socket, Context& context) {
    const std::string peer = describe(socket);
    asio::error_code error;
    const auto remote = socket.remote_endpoint(error);
    if (error)
        co_return;
    Shows::Ticket ticket(context.shows, remote.address());
    if (ticket.admission() != Shows::Admission::admitted)
        co_return co_await refuse(std::move(socket), context, ticket.admission(), peer);

    const auto arrival = co_await read_first_bytes(socket, request_time);
    switch (arrival.kind) {
    case Arrival::gone:
        co_return;
    case Arrival::too_slow:
        log_line("dropped " + peer + ": its request came too slowly");
        co_return co_await send_and_close(socket, http::refusal(408).text);
    case Arrival::raw:
        log_line("show for " + peer + " (raw)");
        co_return co_await play(socket, context, peer);
    case Arrival::request:
        break;
    }
    const auto parsed = http::parse(arrival.bytes);
    if (parsed.state != http::Parse::complete) {
        const auto reply = http::malformed(parsed.state);
        log_line("refused " + peer + ": " + std::to_string(reply.status) + " for \"" +
                 escaped(arrival.bytes.substr(0, arrival.bytes.find('\n'))) + "\"");
        co_return co_await send_and_close(socket, reply.text);
    }
    const auto& request = parsed.request;
    const auto reply = http::answer(request, context.page_url);
    const std::string what = std::string(request.method) + " \"" + escaped(request.target) + "\"";
    if (!reply.streams) {
        log_line("answered " + peer + ": " + std::to_string(reply.status) + " for " + what);
        co_return co_await send_and_close(socket, reply.text);
    }
    log_line("show for " + peer + " (HTTP " + what + ")");
    asio::write(socket, asio::buffer(reply.text), error);
    if (!error)
        co_await play(socket, context, peer);
}

} // namespace server
