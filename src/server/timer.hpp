#pragma once

#include <asio/basic_waitable_timer.hpp>
#include <chrono>

namespace server {

// A steady timer that never asks the reactor for a wait of zero: Asio arms
// its timerfd for a deadline already past with an absolute time of 1 ns,
// which libfaketime (the tests' fast clock) turns into an invalid time, and
// the wait never ends. A microsecond instead changes nothing else.
struct WaitAtLeastOneMicrosecond {
    using Clock = std::chrono::steady_clock;
    static Clock::duration to_wait_duration(const Clock::duration& duration) {
        return std::max<Clock::duration>(duration, std::chrono::microseconds(1));
    }
    static Clock::duration to_wait_duration(const Clock::time_point& deadline) {
        return to_wait_duration(deadline - Clock::now());
    }
};

using Timer = asio::basic_waitable_timer<std::chrono::steady_clock, WaitAtLeastOneMicrosecond>;

} // namespace server
