// The whole intro headless, in virtual time, as ./demo intro runs it (the
// built-in song). The counter "realtime_x" is the
// show's virtual length over the host time it took (goals: 300 without
// output, 30 with a frame log).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "bench/intro/run_intro.h"
#include "intro/intro.h"
#include "platform/dos.h"
#include "platform/host/outputs/frame_hash.h"
#include "platform/host/outputs/frame_log.h"
#include "platform/host/view/scaler.h"
#include "platform/pc.h"
#include "platform/player/module_song.h"
#include "platform/sound/sound_out.h"
#include "tools/song/korvex_music.h"

namespace {

pc::PcSettings settings() {
    pc::PcSettings s;
    s.dir = DEMO_BINARY_DIR "/intro";
    s.music = std::make_shared<const std::vector<std::uint8_t>>(kKorvexSong, kKorvexSong + kKorvexSong_size);
    return s;
}

// One run; returns its virtual length in seconds.
double runShow(bool frameLog, FILE* log) {
    auto machine = std::make_unique<pc::Pc>(settings());
    machine->hostStdout = [](std::string_view) {};
    if (frameLog) {
        machine->vga.setFrameSink([log, hasher = host::FrameHasher()](const pc::Frame& f) mutable {
            const std::string line = host::frameLogLine(f, hasher(f.rgb, f.width, f.height, f.changed));
            std::fwrite(line.data(), 1, line.size(), log);
        });
        machine->vga.setRendering(true);
    }
    const int status = bench::runIntro(*machine);
    if (status != 0) return -1;
    return double(machine->machine.now()) / double(pc::kSecond);
}

void show(benchmark::State& state, bool frameLog) {
    FILE* log = std::fopen("/dev/null", "w");
    double virtualSeconds = 0, hostSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double v = runShow(frameLog, log);
        hostSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (v < 0) {
            state.SkipWithError("the intro did not end with status 0 (are the pictures built?)");
            break;
        }
        virtualSeconds += v;
    }
    if (log) std::fclose(log);
    if (hostSeconds > 0) state.counters["realtime_x"] = virtualSeconds / hostSeconds;
    state.counters["show_s"] = state.iterations() ? virtualSeconds / double(state.iterations()) : 0;
}

void BM_IntroHeadless(benchmark::State& state) { show(state, false); }
void BM_IntroFrameLog(benchmark::State& state) { show(state, true); }

BENCHMARK(BM_IntroHeadless)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IntroFrameLog)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The whole intro with its frames drawn (…Rendered) and also scaled as the
// window at its first size scales them (960x720): a frame equal to the one
// before is not scaled, of the others only the rows made from changed rows.
// The difference of the two is the window's scaling of the whole show.
void scaled(benchmark::State& state, bool scale) {
    std::vector<std::uint32_t> out(960 * 720);
    double rows = 0, frames = 0;
    for (auto _ : state) {
        auto machine = std::make_unique<pc::Pc>(settings());
        machine->hostStdout = [](std::string_view) {};
        host::Scaler scaler;
        int w = 0, h = 0;
        machine->vga.setFrameSink([&](const pc::Frame& f) {
            if (!scale) return;
            const bool whole = f.width != w || f.height != h;
            w = f.width;
            h = f.height;
            if (!f.changed && !whole) return;
            const host::Scaler::Span span =
                scaler.scale(f.rgb, f.width, f.height, out.data(), 960 * 4, 960, 720, whole ? nullptr : f.rowsChanged);
            rows += span.end - span.first;
            ++frames;
        });
        machine->vga.setRendering(true);
        if (bench::runIntro(*machine) != 0) {
            state.SkipWithError("the intro did not end with status 0 (are the pictures built?)");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (scale && state.iterations()) {
        state.counters["frames_scaled"] = frames / double(state.iterations());
        state.counters["span_rows"] = frames ? rows / frames : 0;
    }
}
void BM_IntroRendered(benchmark::State& state) { scaled(state, false); }
void BM_IntroWindowScale(benchmark::State& state) { scaled(state, true); }
BENCHMARK(BM_IntroRendered)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IntroWindowScale)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The built-in song's first 1300 ticks (the intro's 26 s): heard (a sink
// takes its stereo samples) and unheard (played at libxmp's lowest rate).
void songTicks(benchmark::State& state, bool heard) {
    const std::vector<std::uint8_t> bytes(kKorvexSong, kKorvexSong + kKorvexSong_size);
    std::size_t frames = 0;
    for (auto _ : state) {
        std::string error;
        auto song = pc::ModuleSong::load(bytes, error);
        if (!song) {
            state.SkipWithError(error.c_str());
            break;
        }
        pc::Machine machine;
        pc::SoundOut out;
        if (heard) out.addSink([&frames](pc::Ticks, const std::int16_t*, std::size_t count) { frames += count; });
        song->connect(&machine, &out);
        for (int t = 0; t < 1300; ++t) {
            song->tick();
            machine.spend(song->tickLength());
        }
        benchmark::DoNotOptimize(frames);
    }
}

void BM_SongTicksHeard(benchmark::State& state) { songTicks(state, true); }
void BM_SongTicksUnheard(benchmark::State& state) { songTicks(state, false); }

BENCHMARK(BM_SongTicksHeard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongTicksUnheard)->Unit(benchmark::kMillisecond);

}  // namespace
