// The store window: the contract between the machine and a memory device
// whose plain byte stores the machine makes inline, without calling the
// device. The machine owns the contract; the card fills it in. While the
// card's registers make a plain byte store nothing but a byte into its memory
// (a graphics mode, write mode 0 with nothing but the map mask in play, all
// four planes enabled, chain-4 or unchained, the window at A000h), it opens
// the window on its memory and hands the machine a copy (Machine::
// mapStoreWindow), and again whenever it closes it (a window never opened is
// closed). The rest of the card's CPU window is platform/vga/cpu_window.cpp.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/memory_map.h"
#include "platform/types.h"

namespace pc {

// Video memory holds one doubleword per offset, plane p in byte p.
namespace vram {
// Chain-4: the address's low two bits pick the plane, the rest the offset
// (a multiple of four).
constexpr std::uint32_t chain4Offset(std::uint32_t address) { return address & ~3u; }
constexpr int chain4Plane(std::uint32_t address) { return int(address & 3); }
// The memory is tracked for changes in blocks of 16 offsets.
constexpr int kBlockShift = 4;
}  // namespace vram

// The number of a change to the card's memory or registers, counted up from 1.
// A type of its own: a store of one is then known to write nothing else (a
// plain 64-bit store could be the machine's clock), so that the compiler keeps
// the clock and the window's state in registers across a run of stores.
struct ChangeNumber {
    std::uint64_t n = 0;
    ChangeNumber& operator++() {
        ++n;
        return *this;
    }
    auto operator<=>(const ChangeNumber&) const = default;
};

class StoreWindow {
public:
    enum class Store : std::uint8_t { Passed, Unchanged, Changed };

    // A program's byte store at `linear` at time `now`: Passed when it must go
    // through the card; else done here, Changed when the memory changed.
    Store store(std::uint32_t linear, std::uint8_t v, Ticks now) const {
        const std::uint32_t a = linear - kBase;
        if (a >= size_ || now >= *until_) return Store::Passed;
        if (!put(a, v, *changeSeq_)) return Store::Unchanged;
        return Store::Changed;
    }

    // Whether `count` bytes from `linear` on all lie in the window while it is open.
    bool covers(std::uint32_t linear, std::uint32_t count) const {
        return std::uint64_t(linear - kBase) + count <= size_;
    }
    // From this time on stores go through the card again.
    Ticks until() const { return *until_; }

    // `count` byte stores from `linear` on (covers() holds, all before until()):
    // byte i is byteAt(i). Returns how many changed the memory; each change
    // takes its number in order, as single stores do.
    template <class ByteAt>
    std::uint32_t storeRun(std::uint32_t linear, std::uint32_t count, ByteAt byteAt) const {
        const std::uint32_t a = linear - kBase;
        ChangeNumber seq = *changeSeq_;
        const ChangeNumber before = seq;
        std::uint32_t i = 0;
        if (chain4_) {
            // Four bytes in a row fill one doubleword, plane 0 to 3: stored
            // at once, each byte that changed counted as its own change.
            for (; i < count && ((a + i) & 3); ++i) put(a + i, byteAt(i), seq);
            for (; i + 4 <= count; i += 4) {
                const std::uint32_t offset = a + i;
                const std::uint32_t word = std::uint32_t(byteAt(i)) | std::uint32_t(byteAt(i + 1)) << 8 |
                                           std::uint32_t(byteAt(i + 2)) << 16 | std::uint32_t(byteAt(i + 3)) << 24;
                if (const std::uint32_t diff = memory_[offset] ^ word) changeAt(memory_ + offset, diff, seq);
            }
        }
        for (; i < count; ++i) put(a + i, byteAt(i), seq);
        *changeSeq_ = seq;
        return std::uint32_t(seq.n - before.n);
    }

    // A fill: byte i of the run is byte (i & 3) of `pattern` (a byte repeated,
    // or a word's two bytes in turn); the same as storeRun with those bytes.
    [[gnu::always_inline]] std::uint32_t fillRun(std::uint32_t linear, std::uint32_t count, std::uint32_t pattern) const {
        if (chain4_) return fillChain4(linear - kBase, count, pattern);
        return fillUnchained(linear, count, pattern);
    }

    // Opens the window on `memory` (64 Ki doublewords) at A0000h, until the
    // time `*until` (the raster's next line to draw); changes are numbered
    // from `*changeSeq` into `blockSeq`.
    void open(bool chain4, std::uint32_t* memory, ChangeNumber* blockSeq, ChangeNumber* changeSeq,
              const Ticks* until) {
        size_ = kSize;
        chain4_ = chain4;
        memory_ = memory;
        blockSeq_ = blockSeq;
        changeSeq_ = changeSeq;
        until_ = until;
    }

private:
    static constexpr Ticks kClosed = kNever;
    static constexpr std::uint32_t kBase = segment::base(segment::kGraphics);
    static constexpr std::uint32_t kSize = 0x10000;

    // A chain-4 fill of `count` bytes (one or more) from window address `a`:
    // doubleword by doubleword, the pattern turned to the address (its bytes
    // repeat every two: turned by a byte at an odd address); the first and the
    // last doubleword take only the bytes of the run.
    [[gnu::always_inline]] std::uint32_t fillChain4(std::uint32_t a, std::uint32_t count, std::uint32_t pattern) const {
        static constexpr std::uint32_t kFrom[4] = {0xFFFFFFFFu, 0xFFFFFF00u, 0xFFFF0000u, 0xFF000000u};
        static constexpr std::uint32_t kBefore[4] = {0xFFFFFFFFu, 0x000000FFu, 0x0000FFFFu, 0x00FFFFFFu};
        const std::uint32_t word = (a & 1) ? std::rotl(pattern, 8) : pattern;
        const std::uint32_t end = a + count;
        std::uint32_t* at = memory_ + vram::chain4Offset(a);
        std::uint32_t* const last = memory_ + vram::chain4Offset(end - 1);
        const std::uint32_t lastMask = kBefore[end & 3];
        const std::uint32_t firstMask = kFrom[a & 3];
        std::uint32_t changed = 0;
        if (at == last) {
            if (const std::uint32_t diff = (*at ^ word) & firstMask & lastMask) changed += changeAt(at, diff, *changeSeq_);
            return changed;
        }
        if (const std::uint32_t diff = (*at ^ word) & firstMask) changed += changeAt(at, diff, *changeSeq_);
        for (at += 4; at != last; at += 4)
            if (const std::uint32_t diff = *at ^ word) [[unlikely]] changed += changeAt(at, diff, *changeSeq_);
        if (const std::uint32_t diff = (*at ^ word) & lastMask) changed += changeAt(at, diff, *changeSeq_);
        return changed;
    }

    // The bytes `diff` marks in the doubleword at `at` change (flipped):
    // each takes the next change number after `seq`, the block the last of
    // them. Gives how many.
    std::uint32_t changeAt(std::uint32_t* at, std::uint32_t diff, ChangeNumber& seq) const {
        *at ^= diff;
        const std::uint32_t n = changedBytes(diff);
        seq.n += n;
        blockSeq_[(at - memory_) >> vram::kBlockShift] = seq;
        return n;
    }

    // Unchained, a byte at each offset.
    [[gnu::noinline]] std::uint32_t fillUnchained(std::uint32_t linear, std::uint32_t count, std::uint32_t pattern) const {
        const std::uint8_t v = std::uint8_t(pattern);
        if (pattern == v * 0x01010101u) return storeRun(linear, count, [v](std::uint32_t) { return v; });
        return storeRun(linear, count, [pattern](std::uint32_t i) { return std::uint8_t(pattern >> (8 * (i & 3))); });
    }

    // How many bytes of a doubleword are not 0: a 1 in each such byte, then
    // their sum in the top byte.
    static std::uint32_t changedBytes(std::uint32_t diff) {
        const std::uint32_t bytes = ((((diff & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | diff) & 0x80808080u) >> 7;
        return (bytes * 0x01010101u) >> 24;
    }

    // The byte at window address `a`; true when that changed the memory, which
    // then takes the next number after `seq`. The doubleword is written as a
    // whole, never through a byte pointer that could be anything.
    bool put(std::uint32_t a, std::uint8_t v, ChangeNumber& seq) const {
        std::uint32_t offset, word;
        if (chain4_) {
            offset = vram::chain4Offset(a);
            const int shift = 8 * vram::chain4Plane(a);
            word = (memory_[offset] & ~(0xFFu << shift)) | (std::uint32_t(v) << shift);
        } else {
            offset = a;
            word = std::uint32_t(v) * 0x01010101u;
        }
        if (memory_[offset] == word) return false;
        memory_[offset] = word;
        blockSeq_[offset >> vram::kBlockShift] = ++seq;
        return true;
    }

    std::uint32_t size_ = 0;  // the window's size while it is open, else 0
    bool chain4_ = false;
    std::uint32_t* memory_ = nullptr;
    ChangeNumber* blockSeq_ = nullptr;
    ChangeNumber* changeSeq_ = nullptr;
    const Ticks* until_ = &kClosed;
};

}  // namespace pc
