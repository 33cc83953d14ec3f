/*
 * Opens the listening sockets and serves connections as coroutines on one io_context, driven by
 * the thread that calls run. The order in run matters: first the sockets, then the change of user,
 * then the accept loops. Each loop starts a separate coroutine for every connection it accepts,
 * and all of them share one Context. A signal coroutine stops the io_context, which lets run
 * return.
 */
#include "server.hpp"

#include "connection.hpp"
#include "log.hpp"
#include "system.hpp"

#include "no_throw.hpp"
#include "timer.hpp"
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/signal_set.hpp>
#include <asio/use_awaitable.hpp>
#include <csignal>
#include <exception>
#include <optional>
#include <sys/socket.h>

namespace server {

using asio::awaitable;
using asio::ip::tcp;

namespace {

// Out of file descriptors: accepting again at once would only spin.
constexpr auto accept_retry = std::chrono::milliseconds(100);

// Brackets keep the colons of an IPv6 address apart from the one before the port, in the form that
// --listen takes.
std::string describe(const tcp::endpoint& endpoint) {
    const auto address = endpoint.address().to_string();
    return (endpoint.address().is_v6() ? "[" + address + "]" : address) + ":" +
           std::to_string(endpoint.port());
}

std::optional<tcp::acceptor> listen_on(asio::io_context& io, const Endpoint& where) {
    asio::error_code error;
    const auto address = asio::ip::make_address(where.address, error);
    if (error) {
        log_line("landscape-server: not an address: " + escaped(where.address));
        return std::nullopt;
    }
    const tcp::endpoint endpoint(address, where.port);
    tcp::acceptor acceptor(io);
    // These calls return the error they store, so a negated call means success. What is left in
    // error afterwards comes from open, bind or listen, since bind overwrites the result of
    // setting an option.
    if (!acceptor.open(endpoint.protocol(), error)) {
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (address.is_v6())
            acceptor.set_option(asio::ip::v6_only(true), error); // 0.0.0.0 is listened on apart
        if (!acceptor.bind(endpoint, error))
            acceptor.listen(tcp::socket::max_listen_connections, error);
    }
    if (error) {
        log_line("landscape-server: cannot listen on " + describe(endpoint) + ": " +
                 error.message());
        return std::nullopt;
    }
    return acceptor;
}

// Wraps a socket that is bound already, so nothing is opened or bound here. The address family is
// read from the socket itself, because assign has to be told the protocol.
std::optional<tcp::acceptor> adopt(asio::io_context& io, int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (address.ss_family != AF_INET && address.ss_family != AF_INET6)) {
        log_line("landscape-server: socket " + std::to_string(fd) +
                 " from systemd is not a TCP socket");
        return std::nullopt;
    }
    asio::error_code error;
    tcp::acceptor acceptor(io);
    // Once this succeeds the acceptor owns the descriptor and closes it when destroyed.
    acceptor.assign(address.ss_family == AF_INET ? tcp::v4() : tcp::v6(), fd, error);
    if (error) {
        log_line("landscape-server: cannot use socket " + std::to_string(fd) + ": " +
                 error.message());
        return std::nullopt;
    }
    return acceptor;
}

// All or nothing: one socket that fails gives an empty list, and the acceptors made before it are
// closed with the vector. The reason has been logged by then.
std::vector<tcp::acceptor> listen(asio::io_context& io, const Options& options) {
    std::vector<tcp::acceptor> acceptors;
    const auto inherited = system::inherited_sockets();
    auto endpoints = options.listen;
    if (endpoints.empty())
        endpoints = {{"0.0.0.0", default_port}, {"::", default_port}};
    // Inherited sockets take the place of the endpoints altogether: if there are any, --listen and
    // the defaults go unused.
    const auto count = inherited.empty() ? endpoints.size() : inherited.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto acceptor = inherited.empty() ? listen_on(io, endpoints[i]) : adopt(io, inherited[i]);
        if (!acceptor)
            return {};
        acceptors.push_back(std::move(*acceptor));
    }
    return acceptors;
}

// Called by co_spawn when a coroutine ends, with a null pointer if it ended normally. Rethrowing
// is how the message is got out of an exception_ptr.
void log_failure(std::exception_ptr failure) {
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        log_line(std::string("a connection failed: ") + e.what());
    }
}

// Both references have to outlive the coroutine's run; they refer to objects that run keeps until
// io.run has returned.
awaitable<void> accept_shows(tcp::acceptor& acceptor, Context& context) {
    Timer pause(acceptor.get_executor());
    for (;;) {
        auto [error, socket] = co_await acceptor.async_accept(no_throw);
        // The wait was cancelled, so the loop ends; after other errors it pauses and tries again.
        if (error == asio::error::operation_aborted)
            co_return;
        if (error) {
            log_line("cannot accept: " + error.message());
            pause.expires_after(accept_retry);
            co_await pause.async_wait(no_throw);
            continue;
        }
        // Not awaited, so the next client can be accepted while this one is being served.
        asio::co_spawn(acceptor.get_executor(), serve(std::move(socket), context), log_failure);
    }
}

// SIGTERM and SIGINT end it at once; SIGHUP has nothing to reload.
awaitable<void> handle_signals(asio::io_context& io) {
    asio::signal_set signals(io, SIGTERM, SIGINT, SIGHUP);
    // One wait delivers one signal, so after a SIGHUP it has to wait again.
    for (;;) {
        const auto [error, number] = co_await signals.async_wait(no_throw);
        if (error)
            co_return;
        if (number != SIGHUP) {
            log_line("stopping");
            // Makes io.run return without waiting for open connections to finish.
            io.stop();
            co_return;
        }
        log_line("SIGHUP: nothing to reload, going on");
    }
}

} // namespace

int run(const Options& options) {
    // Before the io_context: the shows it still holds when stopped go with it.
    const Recording show;
    Shows shows(options.max_shows, options.max_per_address);
    asio::io_context io(1);
    Beat beat(io);
    Context context{show, shows, beat, options.page_url};
    auto acceptors = listen(io, options);
    if (acceptors.empty())
        return 1;
    // After listening, as a port below 1024 may need root, and before the first client is
    // accepted.
    if (const auto error = system::drop_root(options.user); !error.empty()) {
        log_line("landscape-server: " + error);
        return 1;
    }
    // The coroutines hold references to these elements, so the vector must not grow or shrink from
    // here on.
    for (auto& acceptor : acceptors) {
        asio::error_code error;
        log_line("listening on " + describe(acceptor.local_endpoint(error)));
        asio::co_spawn(io, accept_shows(acceptor, context), log_failure);
    }
    log_line("serving up to " + std::to_string(options.max_shows) + " shows at once, " +
             std::to_string(options.max_per_address) + " per address");
    asio::co_spawn(io, handle_signals(io), log_failure);
    io.run();
    return 0;
}

} // namespace server
