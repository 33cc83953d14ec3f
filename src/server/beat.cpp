#include "beat.hpp"

namespace server {

namespace {

Beat::Clock::time_point on_the_tick(Beat::Clock::time_point deadline) {
    return std::chrono::ceil<std::chrono::milliseconds>(deadline);
}

} // namespace

void Beat::at(Clock::time_point deadline, Waiter& waiter) {
    due_.push({deadline, &waiter});
    if (!ticking_)
        arm();
}

// The timer set for the earliest deadline's tick, unless it already is for
// that one or an earlier one. Setting it again cancels its wait, whose
// handler then comes back with an error and does nothing.
void Beat::arm() {
    if (due_.empty())
        return;
    const auto tick_time = on_the_tick(due_.top().deadline);
    if (waiting_ && armed_for_ <= tick_time)
        return;
    waiting_ = true;
    armed_for_ = tick_time;
    timer_.expires_at(tick_time);
    timer_.async_wait([this](const asio::error_code& error) {
        if (!error)
            tick();
    });
}

// Every show whose deadline had come when the tick began, earliest first.
// Those that come due meanwhile wait for the next tick, at once: even a
// loop too busy to keep up then still takes new clients and signals.
void Beat::tick() {
    waiting_ = false;
    ticking_ = true;
    const auto now = Clock::now();
    while (!due_.empty() && due_.top().deadline <= now) {
        Waiter* waiter = due_.top().waiter;
        due_.pop();
        waiter->on_beat();
    }
    ticking_ = false;
    arm();
}

} // namespace server
