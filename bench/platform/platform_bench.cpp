// Speed of the emulated PC core: scanout of whole frames and of rows, the
// frame log's hash, retrace waits and stores into the VGA window.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "platform/host/outputs/frame_hash.h"
#include "platform/vga/row_paint.h"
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
        if (hash) benchmark::DoNotOptimize(hasher(f));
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

// One 256-colour row of 360 pixels painted from its bytes, by each path of
// the painter; each row differs from the one before it.
void paintRow(benchmark::State& state, pc::RowPaint256::Path path) {
    if (!pc::RowPaint256::available(path)) {
        state.SkipWithError("not on this processor");
        return;
    }
    std::array<std::uint32_t, 256> palette{};
    for (int i = 0; i < 256; ++i) palette[std::size_t(i)] = std::uint32_t(i * 0x010307) & 0xFFFFFF;
    pc::RowPaint256 paint(path);
    paint.setPalette(palette.data(), 0xFF);
    std::array<std::array<std::uint8_t, 360>, 2> index{};
    for (int i = 0; i < 360; ++i) {
        index[0][std::size_t(i)] = std::uint8_t(i * 7);
        index[1][std::size_t(i)] = std::uint8_t(i * 7 + 1);
    }
    std::array<std::uint8_t, 360 * 3> row{};
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(paint.paint(index[std::size_t(k)].data(), 360, row.data()));
        k ^= 1;
    }
}
void BM_PaintRow360Portable(benchmark::State& s) { paintRow(s, pc::RowPaint256::Path::Portable); }
void BM_PaintRow360Avx2(benchmark::State& s) { paintRow(s, pc::RowPaint256::Path::Avx2); }
void BM_PaintRow360Avx512(benchmark::State& s) { paintRow(s, pc::RowPaint256::Path::Avx512); }
BENCHMARK(BM_PaintRow360Portable);
BENCHMARK(BM_PaintRow360Avx2);
BENCHMARK(BM_PaintRow360Avx512);

// The frame log's hash of a 360x480 frame in which `rows` rows changed since
// the frame before (spread over the picture), against the whole frame hashed.
void frameHashRows(benchmark::State& state, int rows) {
    const int w = 360, h = 480;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3), changed(std::size_t(h), 0);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 13);
    for (int r = 0; r < rows; ++r) changed[std::size_t(r * h / rows)] = 1;
    host::FrameHasher hasher;
    pc::Frame f;
    f.width = w;
    f.height = h;
    f.rgb = rgb.data();
    f.rowsChanged = changed.data();
    for (auto _ : state) {
        for (int r = 0; r < h; ++r)
            if (changed[std::size_t(r)]) ++rgb[std::size_t(r) * w * 3];
        benchmark::DoNotOptimize(hasher(f));
        ++f.number;
    }
}
void BM_FrameHash360x480Whole(benchmark::State& state) {
    std::vector<std::uint8_t> rgb(360 * 480 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 13);
    for (auto _ : state) {
        ++rgb[0];
        benchmark::DoNotOptimize(host::frameHash(rgb.data(), 360, 480));
    }
}
void BM_FrameHash360x480Rows130(benchmark::State& s) { frameHashRows(s, 130); }
void BM_FrameHash360x480Rows1(benchmark::State& s) { frameHashRows(s, 1); }
void BM_FrameHash360x480Rows480(benchmark::State& s) { frameHashRows(s, 480); }
BENCHMARK(BM_FrameHash360x480Whole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameHash360x480Rows130)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameHash360x480Rows1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameHash360x480Rows480)->Unit(benchmark::kMicrosecond);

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
