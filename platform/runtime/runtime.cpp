/*
 * Serves heap, error stops, exit and pause on the bound emulated machine. GetMem and FreeMem reach
 * a host-side free list through heap(), which sets it up on first use and finds it again by a mark
 * in emulated memory. Blocks carry no header, so FreeMem depends on being given the size that
 * GetMem got. A failed check goes to RunError, which traces, prints the report line and leaves
 * through Halt.
 */
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <unordered_map>

#include "platform/dos.h"
#include "platform/dos/int21.h"
#include "platform/runtime/console.h"
#include "platform/runtime/data_area.h"

namespace rtl {

namespace {

using pc::Regs;

constexpr std::uint32_t kGranule = 8;

// The heap: one block of DOS memory, taken whole at the first request. The free
// list is kept here, by linear address; the run-time's mark in the data
// segment tells which machine's heap it is.
struct Heap {
    pc::Machine* machine = nullptr;
    std::uint32_t begin = 0, end = 0;        // linear
    // Ranges neither overlap nor touch: FreeMem joins neighbours as it puts a block back.
    std::map<std::uint32_t, std::uint32_t> free;  // start -> bytes
};

struct Heaps {
    std::uint32_t lastMark = 0;
    std::unordered_map<std::uint32_t, Heap> byMark;
};
thread_local Heaps heaps;

void setUp(Heap& h) {
    // The largest block DOS has, then that block.
    Regs r;
    r.ax = pc::int21::ax(pc::int21::kAllocate);
    // More paragraphs than conventional memory has: the call is meant to fail, with the largest
    // free block's size in BX.
    r.bx = 0xFFFF;
    // Set beforehand, so an interrupt that nothing answers reads as a failure.
    r.setCarry(true);
    dos::intr(pc::int21::kInterrupt, r);
    const std::uint16_t paragraphs = r.carry() && r.ax == pc::dos_error::kInsufficientMemory ? r.bx : 0;
    // The heap stays empty, and a later GetMem of a nonzero size stops with 203.
    if (paragraphs == 0) return;
    r = Regs{};
    r.ax = pc::int21::ax(pc::int21::kAllocate);
    r.bx = paragraphs;
    r.setCarry(true);
    dos::intr(pc::int21::kInterrupt, r);
    if (r.carry()) return;
    h.begin = std::uint32_t(r.ax) << 4;
    h.end = h.begin + (std::uint32_t(paragraphs) << 4);
    h.free.emplace(h.begin, h.end - h.begin);
}

Heap& heap() {
    pc::Machine& m = dos::machine();
    const std::uint32_t mark = m.rawRead32(data::kHeapMark);
    if (mark != 0) {
        auto it = heaps.byMark.find(mark);
        // Mark and machine must both match: memory contents can be copied to another machine, and
        // an address can be used again.
        if (it != heaps.byMark.end() && it->second.machine == &m) return it->second;
    }
    // A heap left by a machine that stood at this address before goes now.
    std::erase_if(heaps.byMark, [&](const auto& entry) { return entry.second.machine == &m; });
    std::uint32_t fresh = ++heaps.lastMark;
    // 0 means no heap, so the counter skips it when it wraps.
    if (fresh == 0) fresh = ++heaps.lastMark;
    Heap& h = heaps.byMark[fresh];
    h = Heap{};
    h.machine = &m;
    m.rawWrite32(data::kHeapMark, fresh);
    setUp(h);
    return h;
}

FarPtr normalised(std::uint32_t linear) { return FarPtr{std::uint16_t(linear >> 4), std::uint16_t(linear & 15)}; }

// 1 becomes 8, 8 stays 8, 9 becomes 16; in 32 bits, so 65535 becomes 65536 and does not wrap to 0.
std::uint32_t rounded(std::uint16_t size) { return (std::uint32_t(size) + kGranule - 1) / kGranule * kGranule; }

// The report's SSSS:OOOO: the segment from the source file's name, the offset
// from the place in it; the same on every run and build folder.
std::uint32_t fnv(std::uint32_t h, std::string_view bytes) {
    for (char c : bytes) h = (h ^ std::uint8_t(c)) * 16777619u;
    return h;
}

}  // namespace

namespace {

FarPtr takeBlock(std::uint16_t size, const Site& site) {
    Heap& h = heap();
    const std::uint32_t want = rounded(size);
    // A zero-size request gets an address but takes nothing; FreeMem of size 0 likewise gives
    // nothing back.
    if (want == 0) return normalised(h.free.empty() ? h.end : h.free.begin()->first);
    // First fit, lowest address first, as the map is ordered by start.
    for (auto it = h.free.begin(); it != h.free.end(); ++it) {
        if (it->second < want) continue;
        // Copied out before the erase, which ends the iterator.
        const std::uint32_t at = it->first, left = it->second - want;
        h.free.erase(it);
        if (left) h.free.emplace(at + want, left);
        return normalised(at);
    }
    RunError(kHeapOverflow, site);
}

}  // namespace

FarPtr GetMem(std::uint16_t size, Site site) {
    const FarPtr block = takeBlock(size, site);
    if (pc::TraceSink* t = dos::machine().tracer()) [[unlikely]] t->getMem(size, block);
    return block;
}

void FreeMem(FarPtr block, std::uint16_t size, Site site) {
    // Traced before the checks, so a refused block is recorded too.
    if (pc::TraceSink* t = dos::machine().tracer()) [[unlikely]] t->freeMem(block, size);
    Heap& h = heap();
    const std::uint32_t want = rounded(size);
    if (want == 0) return;
    const std::uint32_t at = block.linear();
    if (block.isNull() || at < h.begin || at % kGranule || at + want > h.end) RunError(kInvalidPointer, site);
    // The block must not overlap a free one.
    auto next = h.free.lower_bound(at);
    // `next` is the first free range at or above the block; with the range before it, this also
    // catches a block freed twice.
    if (next != h.free.end() && next->first < at + want) RunError(kInvalidPointer, site);
    if (next != h.free.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second > at) RunError(kInvalidPointer, site);
    }
    auto placed = h.free.emplace(at, want).first;
    // Join with the range above, then the one below: freeing 8 bytes at 108h between free
    // 100h..107h and 110h..117h leaves one range of 24 bytes at 100h.
    if (next != h.free.end() && at + want == next->first) {
        placed->second += next->second;
        h.free.erase(next);
    }
    if (placed != h.free.begin()) {
        auto prev = std::prev(placed);
        if (prev->first + prev->second == at) {
            prev->second += placed->second;
            h.free.erase(placed);
        }
    }
}

std::uint32_t MemAvail() {
    std::uint32_t sum = 0;
    for (const auto& f : heap().free) sum += f.second;
    return sum;
}

std::uint32_t MaxAvail() {
    std::uint32_t best = 0;
    for (const auto& f : heap().free) best = std::max(best, f.second);
    return best;
}

Location LocationOf(const Site& site) {
    std::string_view file = site.file_name();
    // Only the name after the last slash or backslash counts, so the build folder does not alter
    // the hash.
    if (auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) file = file.substr(slash + 1);
    const std::uint32_t fileHash = fnv(2166136261u, file);
    char place[24];
    const int n = std::snprintf(place, sizeof place, ":%u:%u", unsigned(site.line()), unsigned(site.column()));
    const std::uint32_t placeHash = fnv(fileHash, std::string_view(place, std::size_t(n)));
    // The segment stays below 0400h; the offset folds the hash's upper half into its lower.
    return Location{std::uint16_t(fileHash % 0x0400), std::uint16_t(placeHash ^ (placeHash >> 16))};
}

std::string ReportLine(std::uint16_t code, const Site& site) {
    const Location at = LocationOf(site);
    char line[48];
    const int n = std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.\r\n", unsigned(code % 1000),
                                unsigned(at.seg), unsigned(at.off));
    return std::string(line, std::size_t(n));
}

void RunError(std::uint16_t code, Site site) {
    if (pc::TraceSink* t = dos::machine().tracer()) [[unlikely]] {
        const Location at = LocationOf(site);
        t->runError(code, at.seg, at.off);
    }
    crt::Write(ReportLine(code, site));
    Halt(code);
}

void Halt(int status) {
    Regs r;
    // DOS takes the status in AL, so only its low byte survives: 203 stays 203, 256 becomes 0.
    r.ax = pc::int21::ax(pc::int21::kExit, std::uint8_t(status));
    dos::intr(pc::int21::kInterrupt, r);
    // Without DOS the program ends all the same.
    throw pc::ProgramExit{std::uint8_t(status)};
}

void Delay(std::uint16_t ms) {
    pc::Machine& m = dos::machine();
    m.advanceTo(m.now() + pc::Ticks(ms) * pc::kMillisecond);
}

}  // namespace rtl
