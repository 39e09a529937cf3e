/*
 * Keeps a heap of timed actions beside a set of the ids still live. Cancelling a pending event
 * just removes its id, and refreshNext drops the dead entry once it reaches the top of the heap.
 * Held-back interrupt events have left both and wait in their own list.
 */
#include "platform/event_queue.h"

#include <algorithm>

namespace pc {

EventQueue::Id EventQueue::schedule(Ticks when, std::function<void()> action, bool interrupt, Ticks now) {
    Id id = nextId_++;
    events_.push(Event{when, order_++, id, interrupt, std::move(action)});
    pending_.insert(id);
    refreshNext(now);
    return id;
}

void EventQueue::cancel(Id id, Ticks now) {
    if (!pending_.erase(id)) {
        // Held back, or already run.
        auto it = std::find_if(heldBack_.begin(), heldBack_.end(), [id](const Event& e) { return e.id == id; });
        if (it != heldBack_.end()) heldBack_.erase(it);
        return;
    }
    refreshNext(now);
}

void EventQueue::refreshNext(Ticks now) {
    while (!events_.empty() && !pending_.count(events_.top().id)) events_.pop();
    nextAt_ = events_.empty() ? kNever : events_.top().when;
    // Events that come due while others run are taken by the running loop.
    if (running_ && nextAt_ <= now) nextAt_ = now;
}

void EventQueue::runDue(const Ticks& now, const bool& interruptsEnabled) {
    // An action that calls back in returns at once; the outer loop takes whatever has come due.
    if (running_) return;
    running_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{running_};
    while (!events_.empty()) {
        // Clears cancelled events off the top, which can empty the heap, hence the second test.
        // `now` is a reference, so clock movement is seen each round.
        refreshNext(now);
        if (events_.empty() || events_.top().when > now) break;
        Event e = events_.top();
        events_.pop();
        pending_.erase(e.id);
        if (e.interrupt && !interruptsEnabled) {
            heldBack_.push_back(std::move(e));
            continue;
        }
        e.action();
    }
    running_ = false;
    refreshNext(now);
}

void EventQueue::releaseHeldBack(const bool& interruptsEnabled) {
    while (!heldBack_.empty() && interruptsEnabled) {
        Event e = std::move(heldBack_.front());
        // Removed before it runs, because the action may itself change the list.
        heldBack_.erase(heldBack_.begin());
        e.action();
    }
}

}  // namespace pc
