/*
 * The handlers and raise() share one process-wide flag, which keeps the first signal's number
 * until the next SignalWatch is built.
 */
#include "platform/host/run/signals.h"

namespace host {

namespace {
volatile std::sig_atomic_t gCaught = 0;

extern "C" void onSignal(int signal) {
    if (gCaught == 0) gCaught = signal;
}
}  // namespace

SignalWatch::SignalWatch() {
    gCaught = 0;
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

SignalWatch::~SignalWatch() {
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

int SignalWatch::caught() { return gCaught; }

const volatile std::sig_atomic_t* SignalWatch::flag() { return &gCaught; }

void SignalWatch::raise(int signal) { onSignal(signal); }

}  // namespace host
