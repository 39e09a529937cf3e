/*
 * Bindings nest: each Bind restores on destruction the machine its constructor found current.
 */
#include "platform/dos.h"

namespace dos {

void detail::noMachine() { throw pc::PowerOff{"no machine is bound for the program", 70}; }

Bind::Bind(pc::Machine& m) : previous_(detail::current) { detail::current = &m; }
Bind::~Bind() { detail::current = previous_; }

}  // namespace dos
