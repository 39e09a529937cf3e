// Speed of the emulated PC core: scanout of whole frames, retrace waits and
// stores into the VGA window.
#include <benchmark/benchmark.h>

#include "platform/host/outputs/frame_hash.h"
#include "tests/platform/rig.h"

namespace {

using pctest::Rig;

void fillPattern(Rig& rig) {
    rig.seq(0x02, 0x0F);
    for (int off = 0; off < 0x10000; ++off) rig.vga.setPlaneByte(off & 3, std::uint16_t(off), std::uint8_t(off * 7));
    for (int p = 0; p < 4; ++p)
        for (int off = 0; off < 0x10000; off += 1) rig.vga.setPlaneByte(p, std::uint16_t(off), std::uint8_t(off + p * 61));
}

// One frame in which every row must be drawn again (a DAC entry changes at the
// retrace, as a palette effect does); with the frame log's hash or not.
void scanoutFrame(benchmark::State& state, bool tweaked, bool change, bool hash = false) {
    Rig rig;
    host::FrameHasher hasher;
    rig.vga.setFrameSink([&](const pc::Frame& f) {
        if (hash) benchmark::DoNotOptimize(hasher(f.rgb, f.width, f.height, f.changed));
    });
    rig.vga.setRendering(true);
    if (tweaked) {
        rig.setTweaked();
    } else {
        rig.setMode(0x13);
    }
    fillPattern(rig);
    rig.waitRetraceStart();
    std::uint8_t v = 0;
    for (auto _ : state) {
        if (change) rig.setColour(200, v++ & 63, 0, 0);
        rig.m.spend(pc::kMicrosecond);
        rig.toRetraceStart();
    }
    state.counters["frames"] = double(rig.vga.framesDone());
}

void BM_Scanout360x480(benchmark::State& s) { scanoutFrame(s, true, true); }
void BM_Scanout320x200(benchmark::State& s) { scanoutFrame(s, false, true); }
void BM_Scanout360x480Unchanged(benchmark::State& s) { scanoutFrame(s, true, false); }
void BM_Scanout360x480Hashed(benchmark::State& s) { scanoutFrame(s, true, true, true); }
void BM_Scanout320x200Hashed(benchmark::State& s) { scanoutFrame(s, false, true, true); }
BENCHMARK(BM_Scanout360x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scanout320x200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scanout360x480Hashed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scanout320x200Hashed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scanout360x480Unchanged)->Unit(benchmark::kMillisecond);

// 1000 retrace waits as the intro writes them; headless, with frames rendered
// (the frame log's case) or not.
void retraceWaits(benchmark::State& state, bool rendering) {
    Rig rig;
    if (rendering) {
        rig.vga.setFrameSink([hasher = host::FrameHasher()](const pc::Frame& f) mutable {
            benchmark::DoNotOptimize(hasher(f.rgb, f.width, f.height, f.changed));
        });
        rig.vga.setRendering(true);
    }
    rig.setTweaked();
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) rig.waitRetraceEnd();
}
void BM_RetraceWaits1000(benchmark::State& s) { retraceWaits(s, false); }
void BM_RetraceWaits1000Rendering(benchmark::State& s) { retraceWaits(s, true); }
BENCHMARK(BM_RetraceWaits1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetraceWaits1000Rendering)->Unit(benchmark::kMillisecond);

// One byte stored into the A000h window through the program-facing path.
void windowWrite(benchmark::State& state, bool tweaked, bool rendering = true) {
    Rig rig;
    if (rendering) {  // as with a window or screenshots: frames drawn, no hashes
        rig.vga.setFrameSink([](const pc::Frame&) {});
        rig.vga.setRendering(true);
    }
    if (tweaked) {
        rig.setTweaked();
    } else {
        rig.setMode(0x13);
    }
    std::uint16_t off = 0;
    std::uint8_t v = 1;
    for (auto _ : state) {
        rig.m.poke8(pc::FarPtr{0xA000, off}, v);
        off = std::uint16_t(off + 1);
        if (off == 0) ++v;
    }
}
void BM_WindowByteChain4(benchmark::State& s) { windowWrite(s, false); }
void BM_WindowByteUnchained(benchmark::State& s) { windowWrite(s, true); }
void BM_WindowByteChain4NoFrames(benchmark::State& s) { windowWrite(s, false, false); }
BENCHMARK(BM_WindowByteChain4);
BENCHMARK(BM_WindowByteUnchained);
BENCHMARK(BM_WindowByteChain4NoFrames);

}  // namespace

namespace {

// For comparison: one byte stored into conventional memory.
void BM_RamByte(benchmark::State& state) {
    pc::Machine m;
    std::uint16_t off = 0;
    std::uint8_t v = 1;
    for (auto _ : state) {
        m.poke8(pc::FarPtr{0x2000, off}, v);
        off = std::uint16_t(off + 1);
        if (off == 0) ++v;
    }
}
BENCHMARK(BM_RamByte);

}  // namespace
