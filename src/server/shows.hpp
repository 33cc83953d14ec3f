#pragma once

#include <asio/ip/address.hpp>
#include <unordered_map>

namespace server {

// How many connections are open, in all and per address: each one holds a
// Ticket from admission until it closes.
class Shows {
  public:
    enum class Admission { admitted, address_full, server_full };

    class Ticket {
      public:
        Ticket(Shows& shows, asio::ip::address address);
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();
        Admission admission() const { return admission_; }

      private:
        Shows& shows_;
        asio::ip::address address_;
        Admission admission_;
    };

    Shows(unsigned max_shows, unsigned max_per_address)
        : max_shows_(max_shows), max_per_address_(max_per_address) {}

  private:
    unsigned max_shows_;
    unsigned max_per_address_;
    unsigned open_ = 0;
    std::unordered_map<asio::ip::address, unsigned> per_address_;
};

} // namespace server
