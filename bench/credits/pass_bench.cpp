// Host time of the credits' drawing: one pass of the loop with the longest
// word (alamer, 124 balls), a pass without the player (a new word each
// pass), and their parts.
#include <benchmark/benchmark.h>

#include <string_view>

#include "credits/credits_loop.h"
#include "credits/player_client.h"
#include "credits/renderer.h"
#include "platform/dos.h"
#include "platform/pc.h"

namespace {

constexpr pc::FarPtr kBlock{0x0100, 0x0000};
constexpr pc::FarPtr kId{0x0160, 0x0010};
constexpr pc::FarPtr kEntry{0x0170, 0x0000};
constexpr pc::FarPtr kMultiplex{0x0170, 0x0010};

// A PC in mode 13h with standard output redirected to nowhere and a player
// that stands still at song position 3 (alamer).
struct Bench {
    pc::Pc pc;
    dos::Bind bind{pc.machine};

    static pc::PcSettings Settings() {
        pc::PcSettings s;
        s.player = false;
        s.mouse = false;
        s.stdoutIsTerminal = false;
        return s;
    }

    Bench() : pc(Settings()) {
        pc.hostStdout = [](std::string_view) {};
        pc::Machine& m = pc.machine;
        m.rawWrite16(kId - 4, kBlock.off);
        m.rawWrite16(kId - 2, kBlock.seg);
        m.rawWrite16(kBlock + credits::block::kEntry, kEntry.off);
        m.rawWrite16(kBlock + credits::block::kEntry + 2, kEntry.seg);
        m.installService(kEntry, [](pc::Machine& mm, pc::Regs&) { mm.returnFar(0); });
        m.installService(kMultiplex, [](pc::Machine&, pc::Regs& r) {
            if (r.ax != credits::kRequestAx || r.bx != credits::kRequestBx || r.cx != credits::kRequestCx) return;
            r.ax = 0;
            r.bx = credits::kAnswerBx;
            r.cx = credits::kAnswerCx;
            r.es = kId.seg;
            r.di = kId.off;
        });
        m.setVector(0x2F, kMultiplex);
        m.rawWrite8((kBlock + credits::block::kSongPosition).linear(), 3);
        credits::ResetPlayerClient();
    }
};

void BM_PassWithAlamer(benchmark::State& st) {
    Bench b;
    credits::LoopState state;
    credits::StartCredits(state);
    credits::CreditsPass(state);  // the one clear of the word area
    for (auto _ : st) benchmark::DoNotOptimize(credits::CreditsPass(state));
    st.counters["balls"] = 124;
    if (state.wordIndex != 3) st.SkipWithError("the word is not alamer");
}
BENCHMARK(BM_PassWithAlamer)->Unit(benchmark::kMicrosecond);

// Without a player each pass shows the next word: the word area cleared of
// the last one and the new one drawn, through all 46 in turn.
void BM_PassWithoutPlayer(benchmark::State& st) {
    Bench b;
    credits::LoopState state;
    credits::StartCredits(state);
    state.detected = 0;
    for (auto _ : st) benchmark::DoNotOptimize(credits::CreditsPass(state));
}
BENCHMARK(BM_PassWithoutPlayer)->Unit(benchmark::kMicrosecond);

// The same with the chain-4 fills on each vector unit's path (0 portable,
// 1 AVX2, 2 AVX-512; the picked one is the widest the processor has).
void BM_PassWithoutPlayerPath(benchmark::State& st) {
    const auto path = static_cast<pc::StorePath>(st.range(0));
    if (!pc::StoreWindow::available(path)) {
        st.SkipWithError("this processor has no such vector unit");
        return;
    }
    const pc::StorePath was = pc::StoreWindow::path();
    pc::StoreWindow::usePath(path);
    {
        Bench b;
        credits::LoopState state;
        credits::StartCredits(state);
        state.detected = 0;
        for (auto _ : st) benchmark::DoNotOptimize(credits::CreditsPass(state));
    }
    pc::StoreWindow::usePath(was);
}
BENCHMARK(BM_PassWithoutPlayerPath)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_DrawBall(benchmark::State& st) {
    Bench b;
    b.pc.videoBios.setMode(0x13);
    for (auto _ : st) credits::DrawBall(130, 80);
}
BENCHMARK(BM_DrawBall);

void BM_EraseBall(benchmark::State& st) {
    Bench b;
    b.pc.videoBios.setMode(0x13);
    for (auto _ : st) credits::EraseBall(130, 80);
}
BENCHMARK(BM_EraseBall);

// A ball drawn where it was erased, and erased again: every byte of both changes.
void BM_DrawAndEraseBall(benchmark::State& st) {
    Bench b;
    b.pc.videoBios.setMode(0x13);
    for (auto _ : st) {
        credits::DrawBall(130, 80);
        credits::EraseBall(130, 80);
    }
}
BENCHMARK(BM_DrawAndEraseBall);

void BM_ClearWordArea(benchmark::State& st) {
    Bench b;
    b.pc.videoBios.setMode(0x13);
    for (auto _ : st) credits::ClearWordArea();
}
BENCHMARK(BM_ClearWordArea)->Unit(benchmark::kMicrosecond);

// A line of the console's text written in mode 13h by the video BIOS's
// teletype (INT 10h, AH = 0Eh), a character at a time, over the same line
// (its glyphs there already, as the credits' lines are most of the time).
void BM_TeletypeLine(benchmark::State& st) {
    Bench b;
    b.pc.videoBios.setMode(0x13);
    static constexpr std::string_view kLine = "Code, sound and graphics: the credits";
    const auto line = [] {
        for (const char c : kLine) {
            dos::Regs r;
            r.ax = std::uint16_t(0x0E00 | std::uint8_t(c));
            r.bx = 0x000F;
            dos::intr(0x10, r);
        }
        dos::Regs r;
        r.ax = 0x0E0D;  // back to the line's start
        dos::intr(0x10, r);
    };
    line();
    for (auto _ : st) line();
    st.counters["chars"] = double(kLine.size());
}
BENCHMARK(BM_TeletypeLine);

void BM_WaitRetraceStart(benchmark::State& st) {
    Bench b;
    b.pc.videoBios.setMode(0x13);
    for (auto _ : st) credits::WaitRetraceStart();
}
BENCHMARK(BM_WaitRetraceStart);

}  // namespace
