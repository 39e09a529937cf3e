#include "platform/dos.h"

namespace dos {

namespace {
thread_local pc::Machine* current = nullptr;
}

pc::Machine& machine() {
    if (!current) throw pc::PowerOff{"no machine is bound for the program", 70};
    return *current;
}

Bind::Bind(pc::Machine& m) : previous_(current) { current = &m; }
Bind::~Bind() { current = previous_; }

}  // namespace dos
