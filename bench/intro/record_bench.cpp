// The whole intro headless, recorded as ./demo intro --headless --record runs
// it: the view at its default size (1440x1080), H.264 and AAC into an MP4.
// "realtime_x" is the show's virtual length over the host time it took, up to
// the finished file (goal: 4 or more); "peak_rss_mb" the process's peak
// resident memory; "cpu_s" the CPU time (every thread) of one recording and
// "view_cpu_pct" the view thread's share of it (the scale and the conversion
// to the encoder's planes; x264 and the run are the rest).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/intro/run_intro.h"
#include "intro/intro.h"
#include "platform/dos.h"
#include "platform/host/recorder/recorder.h"
#include "platform/pc.h"
#include "tools/song/korvex_music.h"

namespace {

double viewSeconds = 0;  // the view threads' CPU time, summed over the runs

// One recorded run; returns its virtual length in seconds, or -1.
double recordShow(const std::string& path) {
    pc::PcSettings s;
    s.dir = DEMO_BINARY_DIR "/intro";
    s.music = std::make_shared<const std::vector<std::uint8_t>>(kKorvexSong, kKorvexSong + kKorvexSong_size);
    auto machine = std::make_unique<pc::Pc>(s);
    machine->hostStdout = [](std::string_view) {};
    host::RecordSettings rs;
    rs.path = path;
    std::string error;
    auto recorder = host::Recorder::open(rs, error);
    if (!recorder) return -1;
    pc::Ticks start = 0;
    machine->vga.setFrameSink([&](const pc::Frame& f) {
        recorder->frame(f, start);
        start = f.end;
    });
    machine->vga.setRendering(true);
    machine->sound.addSink([&](pc::Ticks at, const std::int16_t* frames, std::size_t count) {
        recorder->sound(at, frames, count);
    });
    const int status = bench::runIntro(*machine);
    if (!recorder->finish(machine->machine.now(), error) || status != 0) return -1;
    viewSeconds += recorder->viewSeconds();
    return double(machine->machine.now()) / double(pc::kSecond);
}

void BM_IntroRecord(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("intro-record-bench-" + std::to_string(getpid()) + ".mp4")).string();
    double virtualSeconds = 0, hostSeconds = 0;
    viewSeconds = 0;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double v = recordShow(path);
        hostSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (v < 0) {
            state.SkipWithError("the recording failed (are the pictures built? is libx264 there?)");
            break;
        }
        virtualSeconds += v;
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (hostSeconds > 0) state.counters["realtime_x"] = virtualSeconds / hostSeconds;
    // The view thread's share of the recordings' CPU (every thread, user + system).
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec * 1e-6; };
    const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
    if (cpu > 0) state.counters["view_cpu_pct"] = 100 * viewSeconds / cpu;
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_IntroRecord)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
