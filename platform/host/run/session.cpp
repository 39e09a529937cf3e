#include "platform/host/run/session.h"

#include <iostream>

#include <algorithm>

#include "platform/dos.h"
#include "platform/host/seek/seek.h"
#include "platform/keyboard/keys.h"
#include "platform/version.h"

namespace host {

// One write: standard error is unbuffered, each part would be a system call.
void Session::say(const std::string& message) const { std::cerr << (program_.name + ": " + message + "\n"); }

pc::PcSettings Session::settings(bool terminal) const {
    pc::PcSettings s;
    s.dir = o_.dir;
    if (o_.memoryKB) s.memoryKB = *o_.memoryKB;
    s.mouse = !o_.noMouse;
    s.player = !o_.noPlayer;
    for (const Press& p : o_.presses) {
        if (auto key = pc::keyByName(p.key)) {
            s.presses.push_back(pc::KeyPress{key->scan, key->ascii, ticksOfSeconds(p.at), ticksOfSeconds(p.hold)});
        }
    }
    s.stdoutIsTerminal = o_.consoleScreen.value_or(terminal);
    return s;
}

std::vector<OutputOption> Session::outputs() const {
    std::vector<OutputOption> out;
    auto file = [&](const char* option, const std::string& path) {
        if (!path.empty()) out.push_back({option, path, false});
    };
    auto folder = [&](const char* option, const std::string& path) {
        if (!path.empty()) out.push_back({option, path, true});
    };
    file("--frame-log", o_.frameLog);
    file("--present-log", o_.presentLog);
    file("--wav", o_.wav);
    file("--contact-sheet", o_.contactSheet);
    file("--trace", o_.trace);
    folder("--screenshot-dir", o_.screenshotDir);
    for (const auto& s : o_.screenshots) file("--screenshot", s.file);
    for (const auto& s : o_.viewShots) file("--view-shot", s.file);
    file("--record", o_.record);
    folder("--capture-dir", o_.captureDir);
    return out;
}

std::unique_ptr<pc::Pc> Session::assemble(const pc::PcSettings& settings) const {
    auto pc = std::make_unique<pc::Pc>(settings);
    if (pc->musicError.empty()) return pc;
    say((o_.music.empty() ? std::string("the song") : "--music: '" + o_.music + "'") + " does not load: " +
        pc->musicError);
    return nullptr;
}

void Session::installEnds(pc::Pc& pc, bool live, std::string boundBy, pc::Ticks heldUntil) const {
    // A wait for a key that no one can press still ends, at --stop-after.
    if (live || o_.stopAfter) pc.keyboard.setLiveInput(true);
    // Without a host's keys or --stop-after, a program that looks for a key
    // once none can come (the credits without their Escape) is given a last minute.
    pc.keyboard.setNoKeyComing([&pc, heldUntil] {
        const pc::Ticks from = std::max(pc.machine.now(), heldUntil);
        pc.machine.schedule(from + pc::Ticks(kFallbackSeconds * double(pc::kSecond)), [&pc] {
            pc.machine.powerOff("stopped after " + secondsText(double(pc.machine.now()) / double(pc::kSecond)) +
                                    " s of virtual time: no key can come any more (see --press, --stop-after)",
                                kExitStopped);
        });
    });
    if (o_.stopAfter) {
        const double seconds = *o_.stopAfter;
        pc.machine.schedule(ticksOfSeconds(seconds), [&pc, seconds, boundBy = std::move(boundBy)] {
            pc.machine.powerOff("stopped after " + secondsText(seconds) + " s of virtual time (" + boundBy + ")",
                                kExitStopped);
        });
    }
}

// The one entry of every host; the only place a run catches the program's end
// and the PC's switch-off (the page's build lets this function alone catch).
int run(int argc, const char* const* argv, const Program& program) {
    Session session(program);
    const std::unique_ptr<HostSide> host = hostSide(session);
    Options& o = session.options();
    std::string error;
    if (!parseOptions(argc, argv, o, error)) {
        session.say(error);
        return host->endEarly(kExitBadOption);
    }
    if (o.help) {
        std::cout << helpText(program.name, program.description) << "\n" << host->helpKeys();
        return host->endEarly(0);
    }
    if (o.version) {
        std::cout << program.name << " " << kVersion << "\n";
        return host->endEarly(0);
    }
    if (!host->prepare()) return host->endEarly(kExitBadOption);
    host->start();
    // A seek back runs the program again on a fresh PC, silent to its moment.
    for (;;) {
        Ending ending;
        std::optional<pc::Ticks> again;
        try {
            dos::Bind bind(host->pc().machine);
            ending.status = program.main();
        } catch (const pc::ProgramExit& e) {
            ending.status = e.status;
        } catch (const pc::PowerOff& e) {
            ending = {e.status, false, e.reason};
        } catch (const SeekBack& s) {
            again = s.at;
        }
        if (!again) {
            const int status = host->finish(ending);
            again = host->again();
            if (!again) return status;
        }
        host->restart(*again);
    }
}

}  // namespace host
