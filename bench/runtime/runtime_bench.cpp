// Host time of the run-time's services: a picture-sized file read, a credit
// line through the BIOS teletype, console lines with scrolling, heap blocks.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/runtime/console.h"
#include "platform/runtime/files.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/stdout.h"

namespace {

// Four independent benchmarks of the run-time's file, teletype, console and heap calls. Each
// builds its own PC and binds it before the first call, since those calls take no machine
// argument. Setup stays outside the timed loops, and each loop body leaves things ready for its
// next round.
void quiet(pc::Pc& p) {
    p.hostStdout = [](std::string_view) {};
}

void BM_ReadPictureFile(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "runtime_bench";
    std::filesystem::create_directories(dir);
    // 64896 bytes, of which each round reads 128 + 64000 = 64128, so the last 768 stay unread.
    std::ofstream(dir / "korvex02.dat", std::ios::binary) << std::string(64000 + 896, 'x');
    pc::PcSettings s;
    s.dir = dir.string();
    pc::Pc p(s);
    dos::Bind bind(p.machine);
    const pc::FarPtr block = rtl::GetMem(64000);
    for (auto _ : state) {
        const rtl::FileHandle f = rtl::FileOpen("KORVEX02.DAT");
        rtl::FileRead(f, block, 128);
        benchmark::DoNotOptimize(rtl::FileSize(f));
        // Reads over the 128 bytes of the first read, so a block of 64000 is enough for both.
        benchmark::DoNotOptimize(rtl::FileRead(f, block, 64000));
        rtl::FileClose(f);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 64128);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReadPictureFile);

void BM_CreditLineThroughTeletype(benchmark::State& state) {
    pc::Pc p;
    quiet(p);
    dos::Bind bind(p.machine);
    pc::Regs r;
    r.ax = 0x0013;
    dos::intr(0x10, r);
    // The text has 15 characters and 15 backspaces follow, so the cursor ends where it began and
    // each round draws over the same cells without scrolling.
    const std::string line = std::string("code: quenbrask") + std::string(15, '\b');
    for (auto _ : state) rtl::WriteStdout(line);
}
BENCHMARK(BM_CreditLineThroughTeletype);

void BM_ConsoleLineWithScroll(benchmark::State& state) {
    pc::Pc p;
    quiet(p);
    dos::Bind bind(p.machine);
    crt::Start();
    // One short of an 80-column row, so the text itself does not wrap and only WriteLn ends the
    // line.
    const std::string line(79, 'x');
    for (auto _ : state) crt::WriteLn(line);
}
BENCHMARK(BM_ConsoleLineWithScroll);

void BM_HeapTakeAndReturn(benchmark::State& state) {
    pc::Pc p;
    dos::Bind bind(p.machine);
    rtl::GetMem(64000);
    rtl::GetMem(80);
    for (auto _ : state) {
        const pc::FarPtr a = rtl::GetMem(43200);
        const pc::FarPtr b = rtl::GetMem(64000);
        // Given back in the reverse order of taking, so each round returns its whole 107200 bytes;
        // the two blocks taken before the loop stay in use throughout.
        rtl::FreeMem(b, 64000);
        rtl::FreeMem(a, 43200);
    }
}
BENCHMARK(BM_HeapTakeAndReturn);

}  // namespace
