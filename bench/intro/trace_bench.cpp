// The whole intro headless with its whole trace written (to /dev/null): the
// cost of tracing. Goal: at most four times the run without output.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "bench/intro/run_intro.h"
#include "intro/intro.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/trace/tracer.h"
#include "tools/song/korvex_music.h"

namespace {

// Times the intro with a tracer attached and reports its speed against real time and the size of
// the trace. Each iteration builds a fresh PC, runs the show to its end and finishes the trace,
// all inside the host time that is summed. The virtual length comes from the machine's own clock,
// so 26 virtual seconds in 2 host seconds would give a realtime_x of 13.
void IntroTraced(benchmark::State& state) {
    FILE* out = std::fopen("/dev/null", "w");
    double virtualSeconds = 0, hostSeconds = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pc::PcSettings s;
        s.dir = DEMO_BINARY_DIR "/intro";
        s.music = std::make_shared<const std::vector<std::uint8_t>>(kKorvexSong, kKorvexSong + kKorvexSong_size);
        auto machine = std::make_unique<pc::Pc>(s);
        machine->hostStdout = [](std::string_view) {};
        pc::Tracer tracer(machine->machine, machine->vga, out);
        machine->machine.setTracer(&tracer);
        const int status = bench::runIntro(*machine);
        std::string error;
        tracer.finish(status, {}, true, error);
        // The tracer is declared after the machine and so destroyed before it; detaching it here
        // keeps the machine from holding a pointer to a dead object.
        machine->machine.setTracer(nullptr);
        hostSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError("the intro did not end with status 0 (are the pictures built?)");
            break;
        }
        virtualSeconds += double(machine->machine.now()) / double(pc::kSecond);
        // Assigned, not summed: trace_MB is the size of one show's trace, the last one that ended
        // with status 0.
        bytes = tracer.bytesWritten();
    }
    std::fclose(out);
    state.counters["realtime_x"] = hostSeconds > 0 ? virtualSeconds / hostSeconds : 0;
    state.counters["trace_MB"] = double(bytes) / 1e6;
}
BENCHMARK(IntroTraced)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
