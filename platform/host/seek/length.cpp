/*
 * Runs the program on a private PC and returns its clock at the end.
 */
#include "platform/host/seek/length.h"

#include "platform/dos.h"
#include "platform/host/seek/seek.h"

namespace host {

std::optional<pc::Ticks> showLength(const Program& program, const pc::PcSettings& settings) {
    pc::Pc pc(settings);
    pc.machine.schedule(kLengthBound, [&pc] { pc.machine.powerOff("the length's bound", kExitStopped); });
    try {
        dos::Bind bind(pc.machine);
        program.main();
    } catch (const pc::ProgramExit&) {
    } catch (const pc::PowerOff&) {
        // A power-off for any reason, not just the bound, gives no length.
        return std::nullopt;
    }
    return pc.machine.now();
}

}  // namespace host
