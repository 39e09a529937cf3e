#include "platform/host/run/progress.h"

#include <cstdio>

namespace host {

namespace {
// Work shorter than this shows nothing; longer, a line redrawn this often.
constexpr std::chrono::milliseconds kEvery{250};
}  // namespace

// next_ is computed from wall0_, so wall0_ must stay declared before it.
Progress::Progress(std::string name, bool enabled)
    : name_(std::move(name)),
      enabled_(enabled),
      wall0_(std::chrono::steady_clock::now()),
      next_(wall0_ + kEvery) {}

void Progress::at(pc::Ticks now) {
    if (!enabled_) return;
    const auto wall = std::chrono::steady_clock::now();
    if (wall < next_) return;
    next_ = wall + kEvery;
    const double seconds = double(now) / double(pc::kSecond);
    // At least 250 ms have passed here, so the division below is never by zero: 10 s virtual in 4
    // s real prints 2.5x.
    const double real = std::chrono::duration<double>(wall - wall0_).count();
    std::fprintf(stderr, "\r%s: %.1f s of virtual time, %.1fx real time ", name_.c_str(), seconds, seconds / real);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::done() {
    // The newline is owed only after a drawn line; clearing shown_ lets done() be called twice.
    if (shown_) std::fputc('\n', stderr);
    shown_ = false;
}

}  // namespace host
