// Whole programs under test run with a bound of virtual time: at the bound the
// machine is switched off, so a fault that keeps a program from ending fails
// its test at once instead of hanging the suite.
#pragma once

#include <functional>
#include <string>

#include "platform/machine.h"

namespace testsupport {

// The status a run gets when the bound switched the machine off.
constexpr int kBoundReached = -124;

struct BoundedRun {
    int status = 0;
    std::string powerOff;  // why the machine was switched off, if it was
};

// Runs `program` until it returns or exits, or until `bound` of virtual time
// from now has passed.
inline BoundedRun RunBounded(pc::Machine& m, pc::Ticks bound, const std::function<int()>& program) {
    BoundedRun run;
    const auto id = m.schedule(m.now() + bound, [&m] { m.powerOff("the test's bound of virtual time", kBoundReached); });
    try {
        run.status = program();
    } catch (const pc::ProgramExit& e) {
        run.status = e.status;
    } catch (const pc::PowerOff& e) {
        run.status = e.status;
        run.powerOff = e.reason;
    }
    m.cancel(id);
    return run;
}

}  // namespace testsupport
