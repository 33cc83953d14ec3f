#include "shows.hpp"

namespace server {

namespace {

// An IPv4 client reaching an IPv6 socket is still the same address.
asio::ip::address plain(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}

} // namespace

Shows::Ticket::Ticket(Shows& shows, asio::ip::address address)
    : shows_(shows), address_(plain(address)), admission_(Admission::admitted) {
    auto& from_address = shows_.per_address_[address_];
    if (shows_.open_ >= shows_.max_shows_)
        admission_ = Admission::server_full;
    else if (from_address >= shows_.max_per_address_)
        admission_ = Admission::address_full;
    if (admission_ != Admission::admitted) {
        if (from_address == 0)
            shows_.per_address_.erase(address_);
        return;
    }
    ++from_address;
    ++shows_.open_;
}

Shows::Ticket::~Ticket() {
    if (admission_ != Admission::admitted)
        return;
    --shows_.open_;
    if (--shows_.per_address_[address_] == 0)
        shows_.per_address_.erase(address_);
}

} // namespace server
