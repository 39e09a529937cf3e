// The window's sharp scale of one frame into a 960x720 area (the first window).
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

void BM_Scale360x480(benchmark::State& s) { scaleFrame(s, 360, 480); }
void BM_Scale320x200(benchmark::State& s) { scaleFrame(s, 320, 200); }
void BM_Scale720x400(benchmark::State& s) { scaleFrame(s, 720, 400); }
BENCHMARK(BM_Scale360x480)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scale320x200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scale720x400)->Unit(benchmark::kMicrosecond);

}  // namespace
