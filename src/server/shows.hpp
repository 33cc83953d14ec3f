#pragma once

#include <asio/ip/address.hpp>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace server {

// The part of a client's address that --max-per-address counts: an IPv4
// address whole (an IPv4-mapped IPv6 one as that IPv4 address), an IPv6 one
// by its /64, the least a site is given, so that one host cannot take a
// share for every address of its prefix.
struct AddressBlock {
    bool v6 = false;
    std::uint64_t bits = 0;
    bool operator==(const AddressBlock&) const = default;
};

AddressBlock block_of(const asio::ip::address& address);

struct AddressBlockHash {
    std::size_t operator()(const AddressBlock& block) const {
        return std::hash<std::uint64_t>()(block.bits) ^ block.v6;
    }
};

// How many connections are open, in all and per address block: each one
// holds a Ticket from admission until it closes.
class Shows {
  public:
    enum class Admission { admitted, address_full, server_full };

    class Ticket {
      public:
        Ticket(Shows& shows, const asio::ip::address& address);
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();
        Admission admission() const { return admission_; }

      private:
        Shows& shows_;
        AddressBlock block_;
        Admission admission_;
    };

    Shows(unsigned max_shows, unsigned max_per_address)
        : max_shows_(max_shows), max_per_address_(max_per_address) {}

  private:
    unsigned max_shows_;
    unsigned max_per_address_;
    unsigned open_ = 0;
    std::unordered_map<AddressBlock, unsigned, AddressBlockHash> per_block_;
};

} // namespace server
