// The events on the virtual clock: actions that run when the clock passes
// their time, in time order and, at one time, in the order they were set.
// An interrupt event that comes due while interrupts are disabled is held
// back and runs when they are enabled again.
#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <unordered_set>
#include <vector>

#include "platform/types.h"

namespace pc {

class EventQueue {
public:
    using Id = std::uint64_t;

    // `now` is the clock's time, for an event set while others run.
    Id schedule(Ticks when, std::function<void()> action, bool interrupt, Ticks now);
    void cancel(Id id, Ticks now);
    // The time of the earliest pending event (kNever: none).
    Ticks nextTime() const { return nextAt_; }
    // Whether the queue is running events at the moment.
    bool running() const { return running_; }
    // Runs every event due by `now`; the events themselves may move the clock
    // on, and those that come due meanwhile run too.
    void runDue(const Ticks& now, const bool& interruptsEnabled);
    // Runs the interrupt events held back, in order, while interrupts stay enabled.
    void releaseHeldBack(const bool& interruptsEnabled);

private:
    struct Event {
        Ticks when;
        std::uint64_t order;
        Id id;
        bool interrupt;
        std::function<void()> action;
    };
    struct Later {
        bool operator()(const Event& a, const Event& b) const {
            return a.when != b.when ? a.when > b.when : a.order > b.order;
        }
    };

    void refreshNext(Ticks now);

    std::priority_queue<Event, std::vector<Event>, Later> events_;
    std::unordered_set<Id> pending_;  // scheduled and neither run nor cancelled
    std::vector<Event> heldBack_;
    std::uint64_t order_ = 0;
    Id nextId_ = 1;
    Ticks nextAt_ = kNever;
    bool running_ = false;
};

}  // namespace pc
