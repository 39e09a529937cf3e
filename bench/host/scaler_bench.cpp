// The window's sharp scale of one frame into a 960x720 area (the first window):
// every row, and (…Pairs) the changed rows of a frame whose rows come in
// equal pairs, as the intro's plasma over its picture changes them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/host/view/scaler.h"

namespace {

void scaleFrame(benchmark::State& state, int fw, int fh) {
    std::vector<std::uint8_t> rgb(std::size_t(fw) * fh * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 7);
    const int ow = 960, oh = 720;
    std::vector<std::uint32_t> out(std::size_t(ow) * oh);
    host::Scaler s;
    for (auto _ : state) {
        s.scale(rgb.data(), fw, fh, out.data(), ow * 4, ow, oh);
        benchmark::DoNotOptimize(out.data());
    }
}

// A 360x480 frame of rows in equal pairs; each step changes a third of the
// pairs (both rows alike) and scales the changed rows.
void BM_Scale360x480Pairs(benchmark::State& state) {
    const int fw = 360, fh = 480, ow = 960, oh = 720;
    std::vector<std::uint8_t> rgb(std::size_t(fw) * fh * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t((i / (fw * 6)) * 5 + (i % (fw * 3)) * 7);
    std::vector<std::uint32_t> out(std::size_t(ow) * oh);
    std::vector<std::uint8_t> changed(fh, 0);
    host::Scaler s;
    s.scale(rgb.data(), fw, fh, out.data(), ow * 4, ow, oh);
    int step = 0;
    for (auto _ : state) {
        for (int r = 0; r < fh; ++r) {
            changed[std::size_t(r)] = (r / 2 + step) % 3 == 0;
            if (changed[std::size_t(r)]) rgb[std::size_t(r) * fw * 3] ^= 1;
        }
        ++step;
        s.scale(rgb.data(), fw, fh, out.data(), ow * 4, ow, oh, changed.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Scale360x480(benchmark::State& s) { scaleFrame(s, 360, 480); }
void BM_Scale320x200(benchmark::State& s) { scaleFrame(s, 320, 200); }
void BM_Scale720x400(benchmark::State& s) { scaleFrame(s, 720, 400); }
BENCHMARK(BM_Scale360x480)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scale360x480Pairs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scale320x200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scale720x400)->Unit(benchmark::kMicrosecond);

}  // namespace
