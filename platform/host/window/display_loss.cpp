/*
 * Xlib takes a plain function pointer, so the caller's callable is kept in a static, where the C
 * callback finds it when the connection breaks.
 */
#include "platform/host/window/display_loss.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <utility>

namespace host {

namespace {

std::function<void()>& handler() {
    static std::function<void()> h;
    return h;
}

int lost(Display*) {
    if (handler()) handler()();
    std::_Exit(1);  // the handler exits; Xlib would, too
}

}  // namespace

void onDisplayLost(std::function<void()> onLost) {
    handler() = std::move(onLost);
    XSetIOErrorHandler(handler() ? &lost : nullptr);
}

}  // namespace host
