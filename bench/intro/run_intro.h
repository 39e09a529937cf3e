// The intro run on a PC as its main runs it: its status, or the one it left with.
#pragma once

#include "intro/intro.h"
#include "platform/dos.h"
#include "platform/pc.h"

namespace bench {

inline int runIntro(pc::Pc& machine) {
    dos::Bind bind(machine.machine);
    try {
        return intro::IntroMain();
    } catch (const pc::ProgramExit& e) {
        return e.status;
    }
}

}  // namespace bench
