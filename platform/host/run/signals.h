// The signals that end a run early (SIGINT, SIGTERM, SIGHUP, SIGPIPE), caught
// while a run lasts so that the host can switch the machine off normally and
// finish every output.
#pragma once

#include <csignal>

namespace host {

class SignalWatch {
public:
    // Installs the handlers; the destructor puts the previous ones back.
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // The first signal caught since the watch began, or 0.
    static int caught();
    // Records a signal as caught (a write that failed with EPIPE is SIGPIPE).
    static void raise(int signal);
    // The flag the handlers set: non-zero once a signal was caught.
    static const volatile std::sig_atomic_t* flag();

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    struct sigaction previous_[4];
};

// The exit status of a run ended by a signal.
constexpr int exitStatusFor(int signal) { return 128 + signal; }

}  // namespace host
