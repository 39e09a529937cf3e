// Host cost of the platform services the programs lean on every frame: the
// intro's pen dot (pointer hidden, one pixel, pointer shown), the credits'
// keyboard port read, the player's tick wait, and the PCX writer.
#include <benchmark/benchmark.h>

#include "platform/pc.h"
#include "tools/pcx/pcx.h"

namespace {

void mouseCall(pc::Machine& m, std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    m.intr(0x33, r);
}

void BM_PenDot(benchmark::State& state) {
    pc::Pc p;
    pc::Regs r;
    r.ax = 0x0013;
    p.machine.intr(0x10, r);
    mouseCall(p.machine, 0x0000);
    mouseCall(p.machine, 0x0001);
    int i = 0;
    for (auto _ : state) {
        const int x = 100 + (i % 120), y = 40 + (i / 120) % 120;
        mouseCall(p.machine, 0x0004, std::uint16_t(2 * x), std::uint16_t(y));
        mouseCall(p.machine, 0x0002);
        p.machine.poke8(pc::FarPtr{0xA000, std::uint16_t(y * 320 + x)}, 15);
        mouseCall(p.machine, 0x0001);
        ++i;
    }
}
BENCHMARK(BM_PenDot);

void BM_KeyboardPortRead(benchmark::State& state) {
    pc::Pc p;
    for (auto _ : state) benchmark::DoNotOptimize(p.machine.in8(0x60));
}
BENCHMARK(BM_KeyboardPortRead);

// One virtual second of the credits' tick wait: command 2, read the counter.
void BM_PlayerTickWaitSecond(benchmark::State& state) {
    pc::Pc p;
    auto& m = p.machine;
    const pc::FarPtr block = pc::player::kBlock;
    const pc::FarPtr entry{m.rawRead16(block + pc::player::block::kRegisterEntry + 2),
                           m.rawRead16(block + pc::player::block::kRegisterEntry)};
    pc::Regs r;
    r.ax = 0;
    m.callFar(entry, r);
    for (auto _ : state) {
        const std::uint32_t target = m.rawRead32(block + pc::player::block::kTicks) + 50;
        for (;;) {
            r.ax = 2;
            m.callFar(entry, r);
            if (m.peek32(block + pc::player::block::kTicks) >= target) break;
        }
    }
}
BENCHMARK(BM_PlayerTickWaitSecond);

void BM_PcxEncode360x240(benchmark::State& state) {
    pcx::Image img;
    img.width = 360;
    img.height = 240;
    img.pixels.resize(360 * 240);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = std::uint8_t((i / 7) ^ (i / 360));
    std::vector<std::uint8_t> out;
    std::string error;
    for (auto _ : state) {
        pcx::encode(img, out, error);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 360 * 240);
}
BENCHMARK(BM_PcxEncode360x240);

}  // namespace
