/*
 * Counts open connections in all and per address block. A ticket is counted when constructed and
 * given back when destroyed; a refused one leaves both counts as they were.
 */
#include "shows.hpp"

namespace server {

AddressBlock block_of(const asio::ip::address& address) {
    if (address.is_v4())
        return {false, address.to_v4().to_uint()};
    const auto v6 = address.to_v6();
    if (v6.is_v4_mapped())
        return {false, asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_uint()};
    const auto bytes = v6.to_bytes();
    std::uint64_t prefix = 0;
    // Puts the first 8 bytes together, highest first: 2001:db8::1 gives 0x20010db800000000.
    for (std::size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | bytes[i];
    return {true, prefix};
}

Shows::Ticket::Ticket(Shows& shows, const asio::ip::address& address)
    : shows_(shows), block_(block_of(address)), admission_(Admission::admitted) {
    auto& from_block = shows_.per_block_[block_];
    if (shows_.open_ >= shows_.max_shows_)
        admission_ = Admission::server_full;
    else if (from_block >= shows_.max_per_address_)
        admission_ = Admission::address_full;
    if (admission_ != Admission::admitted) {
        // The lookup above made an entry if the block had none; removing it keeps refused clients
        // from filling the map.
        if (from_block == 0)
            shows_.per_block_.erase(block_);
        return;
    }
    ++from_block;
    ++shows_.open_;
}

Shows::Ticket::~Ticket() {
    if (admission_ != Admission::admitted)
        return;
    --shows_.open_;
    if (--shows_.per_block_[block_] == 0)
        shows_.per_block_.erase(block_);
}

} // namespace server
