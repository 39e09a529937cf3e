// The host: configures a fresh PC from the command line, runs one program on
// it and exits with the program's exit status. run() is the session's
// (session.cpp), the same for every host.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace host {

struct Program {
    std::string name;         // for messages, --help and --version
    std::string description;  // one line for --help
    std::function<int()> main;  // the program's main procedure; its result is the exit status
    // The module the resident player plays unless --music names another (bytes
    // that last as long as the program, used where they are);
    // empty: the player's silent timeline.
    std::span<const std::uint8_t> music = {};
    // The DOS files the program reads from its current directory: no output
    // of a run may be one of them.
    std::vector<std::string> dosFiles = {};
    // The music's ticks played for nobody, made with it at build time; empty:
    // none (libxmp plays every tick).
    std::span<const std::uint8_t> musicTimeline = {};
};

// Exit statuses of the host itself.
constexpr int kExitBadOption = 2;
// An output asked for is missing or incomplete (a --screenshot frame the run
// never reached, a failed write), in a run that would otherwise exit 0.
constexpr int kExitOutputMissing = 4;
constexpr int kExitStopped = 124;

int run(int argc, const char* const* argv, const Program& program);

// Whether a descriptor stands for what DOS redirection does: a regular file, a
// pipe or a FIFO. Anything else (a terminal, /dev/null, a socket, a closed
// descriptor) is taken as the console, so the program draws its own output.
bool isRedirection(int fd);

}  // namespace host
