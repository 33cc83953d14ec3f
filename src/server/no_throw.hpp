#pragma once

// The completion token of every wait: its error comes back as a value.
// Asio 1.22 (Debian 12) has as_tuple among its experiments, 1.24 on in asio::.
#if __has_include(<asio/as_tuple.hpp>)
#include <asio/as_tuple.hpp>
namespace server::asio_version {
using asio::as_tuple;
}
#else
#include <asio/experimental/as_tuple.hpp>
namespace server::asio_version {
using asio::experimental::as_tuple;
}
#endif
#include <asio/use_awaitable.hpp>

namespace server {
inline constexpr auto no_throw = asio_version::as_tuple(asio::use_awaitable);
}
