// One run of a program as every host takes it, written once: the command line
// read, the PC's settings and its assembly, the list of what the run writes,
// the rules that end a run, the program run with its end caught, the exit
// status. Each host (the native one in run.cpp, the page's in web/web_run.cpp)
// adds what is its own around these steps: its outputs, display, sound,
// pacing and input, as a HostSide.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/options/options.h"
#include "platform/host/run/run.h"
#include "platform/pc.h"

namespace host {

// How long a run that falls back to headless lasts, without --press or
// --stop-after; and how long a run goes on once the program looks for a key
// that can no longer come.
constexpr double kFallbackSeconds = 60;

// An option that names a file or a folder the run writes.
struct OutputOption {
    const char* option;  // as the command line writes it
    std::string path;
    bool folder = false;
};

// How the program's run ended.
struct Ending {
    int status = 0;
    bool byProgram = true;  // its own exit (or a run-time stop); else the PC was switched off
    std::string reason;     // why it was switched off
};

class Session {
public:
    explicit Session(const Program& program) : program_(program) {}

    const Program& program() const { return program_; }
    Options& options() { return o_; }
    const Options& options() const { return o_; }

    // A line on standard error, in the program's name.
    void say(const std::string& message) const;

    // The PC's settings from the options. `terminal`: whether DOS standard
    // output is a terminal when --console does not say.
    pc::PcSettings settings(bool terminal) const;
    // Every file and folder the options ask the run to write, in the order
    // they are checked.
    std::vector<OutputOption> outputs() const;
    // The PC put together; nullptr, said, when its module does not load.
    std::unique_ptr<pc::Pc> assemble(const pc::PcSettings& settings) const;
    // The rules that end a run, whatever the host: keys are live while a host
    // delivers them (`live`) and until --stop-after, which switches the PC off
    // at its time (124; its message names `boundBy`, what set the bound); a
    // program that looks for a key once none can come is given
    // kFallbackSeconds more (124), counted from `heldUntil` if that is later
    // (the moment of --start-at).
    void installEnds(pc::Pc& pc, bool live, std::string boundBy = "--stop-after", pc::Ticks heldUntil = 0) const;

private:
    const Program& program_;
    Options o_;
};

// What a host adds to the session.
class HostSide {
public:
    virtual ~HostSide() = default;

    // What --help adds after the options.
    virtual std::string helpKeys() const { return {}; }
    // Inputs read, outputs opened, the PC assembled and the host's sinks
    // attached; false, said, ends the run with kExitBadOption.
    virtual bool prepare() = 0;
    // The PC the program runs on, once prepared.
    virtual pc::Pc& pc() = 0;
    // Just before the program starts: the clocks start.
    virtual void start() {}
    // After the program's end: every output finished; the run's exit status.
    virtual int finish(const Ending& ending) = 0;
    // A seek back (SeekBack thrown out of the program): a fresh PC from the
    // same settings, the outputs held back until `at`; the program runs again.
    virtual void restart(pc::Ticks at) { (void)at; }
    // After finish: a moment to run the show again from (a page whose show has
    // ended can still be sought into); none ends the run.
    virtual std::optional<pc::Ticks> again() { return std::nullopt; }
    // A run that ends before the program starts (a bad option, --help).
    virtual int endEarly(int status) { return status; }
};

// The host this program is linked with, for the session's run.
std::unique_ptr<HostSide> hostSide(Session& session);

}  // namespace host
