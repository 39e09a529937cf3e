// Seeking from power-on: the host time to reach a moment of a show as a seek
// reaches it (a fresh PC, the program run silent with nothing drawn, the
// frames from close before the moment drawn, stopped at the first frame at or
// after it). Goals: any moment of the intro in 50 ms; 400 s of the credits in
// 0.5 s.
#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>

#include "credits/credits_loop.h"
#include "intro/intro.h"
#include "platform/dos.h"
#include "platform/host/seek/start_at.h"
#include "platform/pc.h"
#include "tools/song/korvex_music.h"

namespace {

struct Reached {};

pc::PcSettings settings(const char* dir) {
    pc::PcSettings s;
    s.dir = dir;
    s.music = std::make_shared<const std::vector<std::uint8_t>>(kKorvexSong, kKorvexSong + kKorvexSong_size);
    return s;
}

// One seek to `seconds`; false when the program ended before it.
bool seekTo(const pc::PcSettings& s, int (*main)(), double seconds) {
    pc::Pc machine(s);
    machine.hostStdout = [](std::string_view) {};
    host::StartAt gate(pc::Ticks(seconds * double(pc::kSecond)));
    machine.vga.setFrameSink([](const pc::Frame&) {});
    machine.vga.setFrameEndWatch([&](std::uint64_t, pc::Ticks end) {
        if (gate.frameEnd(end)) throw Reached{};
        if (gate.drawFrom(end)) machine.vga.setRendering(true);
    });
    try {
        dos::Bind bind(machine.machine);
        main();
    } catch (const Reached&) {
        return true;
    } catch (const pc::ProgramExit&) {
    } catch (const pc::PowerOff&) {
    }
    return false;
}

void seek(benchmark::State& state, const char* dir, int (*main)(), double seconds) {
    const pc::PcSettings s = settings(dir);
    for (auto _ : state) {
        if (!seekTo(s, main, seconds)) {
            state.SkipWithError("the show ended before the moment (are the pictures built?)");
            break;
        }
    }
    state.counters["moment_s"] = seconds;
}

}  // namespace

BENCHMARK_CAPTURE(seek, intro_at_3_84s, DEMO_BINARY_DIR "/intro", &intro::IntroMain, 3.84)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seek, intro_at_12_5s, DEMO_BINARY_DIR "/intro", &intro::IntroMain, 12.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seek, intro_at_25_8s, DEMO_BINARY_DIR "/intro", &intro::IntroMain, 25.8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seek, credits_at_60s, DEMO_BINARY_DIR "/credits", &credits::CreditsProgram, 60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seek, credits_at_400s, DEMO_BINARY_DIR "/credits", &credits::CreditsProgram, 400)->Unit(benchmark::kMillisecond);
