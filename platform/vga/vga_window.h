// The CPU's window onto the card's memory, the fast half: while the card's
// registers make a plain byte store nothing but a byte into memory (a graphics
// mode, write mode 0 with nothing but the map mask in play, all four planes
// enabled, chain-4 or unchained, the window at A000h), the machine stores
// through this without calling the card. The card hands the machine a copy
// whenever it opens or closes it (a window never opened is closed); the rest
// of the CPU window is in cpu_window.cpp.
#pragma once

#include <cstdint>
#include <cstring>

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

class VgaWindow {
public:
    enum class Store : std::uint8_t { Passed, Unchanged, Changed };

    // A program's byte store at `linear` at time `now`: Passed when it must go
    // through the card; else done here, Changed when the memory changed.
    Store store(std::uint32_t linear, std::uint8_t v, Ticks now) const {
        const std::uint32_t a = linear - base_;
        if (a >= size_ || now >= *until_) return Store::Passed;
        std::uint32_t offset;
        if (chain4_) {
            offset = vram::chain4Offset(a);
            std::uint8_t& b = memory_[offset * 4 + std::uint32_t(vram::chain4Plane(a))];
            if (b == v) return Store::Unchanged;
            b = v;
        } else {
            offset = a;
            const std::uint32_t word = std::uint32_t(v) * 0x01010101u;
            std::uint8_t* at = memory_ + std::size_t(offset) * 4;
            std::uint32_t old;
            std::memcpy(&old, at, 4);
            if (old == word) return Store::Unchanged;
            std::memcpy(at, &word, 4);
        }
        blockSeq_[offset >> vram::kBlockShift] = ++*changeSeq_;
        return Store::Changed;
    }

    // Opens the window on `memory` (64 Ki doublewords) at A0000h, until the
    // time `*until` (the raster's next line to draw); changes are numbered
    // from `*changeSeq` into `blockSeq`.
    void open(bool chain4, std::uint32_t* memory, std::uint64_t* blockSeq, std::uint64_t* changeSeq,
              const Ticks* until) {
        base_ = 0xA0000;
        size_ = 0x10000;
        chain4_ = chain4;
        memory_ = reinterpret_cast<std::uint8_t*>(memory);
        blockSeq_ = blockSeq;
        changeSeq_ = changeSeq;
        until_ = until;
    }

private:
    static constexpr Ticks kClosed = kNever;

    std::uint32_t base_ = 0;
    std::uint32_t size_ = 0;  // 0: closed
    bool chain4_ = false;
    std::uint8_t* memory_ = nullptr;
    std::uint64_t* blockSeq_ = nullptr;
    std::uint64_t* changeSeq_ = nullptr;
    const Ticks* until_ = &kClosed;
};

}  // namespace pc
