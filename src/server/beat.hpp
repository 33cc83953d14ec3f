#pragma once

#include "timer.hpp"

#include <asio/io_context.hpp>
#include <chrono>
#include <queue>
#include <vector>

namespace server {

// The shows' one clock: every show waits here for its next step, and one
// timer wakes the loop for all of them. Deadlines are rounded up to the
// next whole millisecond, so the shows due within one millisecond go out in
// one wake-up, a burst of writes, rather than a wake-up and a timer each:
// at 5,000 shows that is 50 fewer wake-ups a millisecond, each costing the
// loop and the network stack more than a write does. A show keeps its own
// deadlines, each at most 1 ms late.
class Beat {
  public:
    using Clock = std::chrono::steady_clock;

    // What waits on the beat: told when its deadline has come.
    class Waiter {
      public:
        virtual void on_beat() = 0;

      protected:
        ~Waiter() = default;
    };

    explicit Beat(asio::io_context& io) : timer_(io) {}

    // `waiter.on_beat()` once, at `deadline` or at most 1 ms after. The
    // waiter must stay until then (or until the loop has stopped).
    void at(Clock::time_point deadline, Waiter& waiter);

  private:
    struct Due {
        Clock::time_point deadline;
        Waiter* waiter;
        bool operator>(const Due& other) const { return deadline > other.deadline; }
    };

    void arm();
    void tick();

    std::priority_queue<Due, std::vector<Due>, std::greater<>> due_;
    Timer timer_;
    bool waiting_ = false; // the timer is set for armed_for_
    bool ticking_ = false; // tick() is calling waiters: it arms the timer after them
    Clock::time_point armed_for_;
};

} // namespace server
