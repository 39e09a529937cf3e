#include "platform/vga/vga.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {

Vga::Vga(Machine& machine) : machine_(machine), vram_(kPlaneSize) {
    changes_.blockSeq.assign(kPlaneSize >> vram::kBlockShift, ChangeNumber{});
    machine_.mapPorts(port::kMonoCrtcIndex, port::kMonoCrtcData, this);
    machine_.mapPorts(port::kMonoInputStatus1, port::kMonoInputStatus1, this);
    machine_.mapPorts(port::kAttrAddressData, port::kGcData, this);
    machine_.mapPorts(port::kCrtcIndex, port::kCrtcData, this);
    machine_.mapPorts(port::kInputStatus1, port::kInputStatus1, this);
    machine_.mapWindow(this);
    // Until the BIOS sets a mode: a plausible 640x400 frame so the raster runs.
    crtc_.reg[crtc::kHorizontalTotal] = 0x5F;
    crtc_.reg[crtc::kHorizontalDisplayEnd] = 0x4F;
    crtc_.reg[crtc::kVerticalTotal] = 0xBF;
    crtc_.reg[crtc::kOverflow] = 0x1F;
    crtc_.reg[crtc::kVerticalRetraceStart] = 0x9C;
    crtc_.reg[crtc::kVerticalRetraceEnd] = 0x8E;
    crtc_.reg[crtc::kVerticalDisplayEnd] = 0x8F;
    crtc_.reg[crtc::kMaximumScanLine] = 0x0F;
    seq_.reg[seq::kReset] = seq::kRunning;
    seq_.reg[seq::kMapMask] = seq::kAllPlanes;
    gc_.reg[gc::kBitMask] = 0xFF;
    misc_ = 0x67;
    for (int i = 0; i < 256; ++i) setDacRgb(i);
    recomputeWritePath();
    recomputeTiming();
}

void Vga::loadTextPlanes(const std::uint8_t* glyphs, bool blank, std::uint8_t attribute) {
    constexpr std::uint32_t kFontCells = 256 * 32;
    const std::uint32_t space = std::uint32_t(' ') | std::uint32_t(attribute) << 8;
    auto glyphByte = [glyphs](std::uint32_t off) {
        const std::uint32_t row = off % 32;
        return std::uint8_t(row < 16 ? glyphs[off / 32 * 16 + row] : 0);
    };
    // Graphics rows number each change in their memory block: the stores one by one.
    if (timing_.graphics) {
        setPlaneBytes(2, 0, 1, kFontCells, glyphByte);
        if (!blank) return;
        setPlaneBytes(0, 0, 2, kPlaneSize / 2, [](std::uint32_t) { return std::uint8_t(' '); });
        setPlaneBytes(1, 0, 2, kPlaneSize / 2, [attribute](std::uint32_t) { return attribute; });
        return;
    }
    const std::uint32_t end = blank ? std::uint32_t(kPlaneSize) : kFontCells;
    // The pages the stores reach, first touched by a write: a page of zeros
    // the system has not handed over yet is then mapped once, not first as its
    // shared page of zeros for the reads and again for the stores. An atomic
    // OR of 0 is a write that changes nothing. (A page's worth of cells apart,
    // and the last: the cells need not start a page.)
    constexpr std::uint32_t kPageCells = 4096 / sizeof(std::uint32_t);
    for (std::uint32_t at = 0; at < end; at += kPageCells) __atomic_fetch_or(&vram_[at], 0u, __ATOMIC_RELAXED);
    __atomic_fetch_or(&vram_[end - 1], 0u, __ATOMIC_RELAXED);
    // The cell at an offset as the three planes' stores leave it.
    auto cellAt = [&](std::uint32_t off) {
        std::uint32_t cell = vram_[off];
        if (off < kFontCells) cell = (cell & 0xFF00FFFFu) | std::uint32_t(glyphByte(off)) << 16;
        if (blank && off % 2 == 0) cell = (cell & 0xFFFF0000u) | space;
        return cell;
    };
    // Text rows show every change alike: each changed byte takes a number,
    // the lines the raster has passed drawn first, once.
    std::uint32_t first = 0;
    while (first < end && cellAt(first) == vram_[first]) ++first;
    if (first == end) return;
    catchUp();
    std::uint64_t changes = 0;
    std::uint32_t* const cells = vram_.data();
    std::uint32_t off = 0;
#if defined(__SSE2__)
    {
        // Four cells at a time: kept bits of the old cell, new bits, and the
        // bytes that changed counted.
        const std::uint32_t evenKeep = blank ? 0xFF000000u : 0xFF00FFFFu, evenSet = blank ? space : 0;
        const __m128i one = _mm_set1_epi8(1), zero = _mm_setzero_si128();
        __m128i counted = zero;  // two 64-bit sums of changed bytes
        auto four = [&](std::uint32_t at, __m128i keep, __m128i set) {
            __m128i* const p = reinterpret_cast<__m128i*>(cells + at);
            const __m128i old = _mm_load_si128(p), next = _mm_or_si128(_mm_and_si128(old, keep), set);
            const __m128i changed = _mm_andnot_si128(_mm_cmpeq_epi8(old, next), one);
            counted = _mm_add_epi64(counted, _mm_sad_epu8(changed, zero));
            _mm_store_si128(p, next);
        };
        const __m128i fontKeep = _mm_setr_epi32(int(evenKeep), int(0xFF00FFFFu), int(evenKeep), int(0xFF00FFFFu));
        const __m128i fontSet = _mm_setr_epi32(int(evenSet), 0, int(evenSet), 0);
        for (std::uint32_t c = 0; c < 256; ++c, off += 32) {
            // Rows 0-15 the glyph's bytes into byte 2 of each cell, rows 16-31 zero.
            const __m128i glyph = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs + c * 16));
            const __m128i low = _mm_unpacklo_epi8(glyph, zero), high = _mm_unpackhi_epi8(glyph, zero);
            four(off, fontKeep, _mm_or_si128(fontSet, _mm_unpacklo_epi16(zero, low)));
            four(off + 4, fontKeep, _mm_or_si128(fontSet, _mm_unpackhi_epi16(zero, low)));
            four(off + 8, fontKeep, _mm_or_si128(fontSet, _mm_unpacklo_epi16(zero, high)));
            four(off + 12, fontKeep, _mm_or_si128(fontSet, _mm_unpackhi_epi16(zero, high)));
            for (std::uint32_t row = 16; row < 32; row += 4) four(off + row, fontKeep, fontSet);
        }
        if (blank) {
            const __m128i keep = _mm_setr_epi32(int(0xFFFF0000u), -1, int(0xFFFF0000u), -1);
            const __m128i set = _mm_setr_epi32(int(space), 0, int(space), 0);
            for (; off < std::uint32_t(kPlaneSize); off += 4) four(off, keep, set);
        }
        changes = std::uint64_t(_mm_cvtsi128_si64(counted)) + std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(counted, counted)));
        off = std::uint32_t(kPlaneSize);
    }
#endif
    // The bytes that differ in two cells: the high bit of each non-zero byte
    // of their difference, counted.
    auto differing = [](std::uint32_t a, std::uint32_t b) {
        const std::uint32_t d = a ^ b;
        const std::uint32_t high = (((d & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | d) & 0x80808080u;
        return ((high >> 7) * 0x01010101u) >> 24;
    };
    for (; off < end; ++off) {
        const std::uint32_t next = cellAt(off);
        changes += differing(cells[off], next);
        cells[off] = next;
    }
    changes_.changeSeq.n += changes;
    changes_.globalSeq = changes_.changeSeq;
}

// ---- The port decode: each port to its unit.

std::uint8_t Vga::in8(std::uint16_t port) {
    const bool color = colorAddressing();
    switch (port) {
        case port::kAttrAddressData: return readAcAddress();
        case port::kAttrDataRead: return acReg(ac_.index);
        case port::kSeqIndex: return seq_.index;
        case port::kSeqData: return readSeq();
        case port::kDacMask:
        case port::kDacState:
        case port::kDacWriteIndex:
        case port::kDacData:
            return readDacPort(port);
        case port::kInputStatus0:
        case port::kFeatureControlRead:
        case port::kMiscOutputRead:
            return readMiscPort(port);
        case port::kGcIndex: return gc_.index;
        case port::kGcData: return readGc();
        case port::kCrtcIndex:
        case port::kMonoCrtcIndex:
            return (port == port::kCrtcIndex) == color ? crtc_.index : 0xFF;
        case port::kCrtcData:
        case port::kMonoCrtcData:
            return (port == port::kCrtcData) == color ? crtcReg(crtc_.index) : 0xFF;
        case port::kInputStatus1:
        case port::kMonoInputStatus1:
            return (port == port::kInputStatus1) == color ? readInputStatus1() : 0xFF;
        default:
            return 0xFF;
    }
}

void Vga::out8(std::uint16_t port, std::uint8_t value) {
    const bool color = colorAddressing();
    switch (port) {
        case port::kAttrAddressData: writeAcPort(value); return;
        case port::kMiscOutputWrite: writeMisc(value); return;
        case port::kSeqIndex: seq_.index = value; return;
        case port::kSeqData: writeSeq(value); return;
        case port::kDacMask:
        case port::kDacReadIndex:
        case port::kDacWriteIndex:
        case port::kDacData:
            writeDacPort(port, value);
            return;
        case port::kGcIndex: gc_.index = value; return;
        case port::kGcData: writeGc(value); return;
        case port::kCrtcIndex:
        case port::kMonoCrtcIndex:
            if ((port == port::kCrtcIndex) == color) crtc_.index = value;
            return;
        case port::kCrtcData:
        case port::kMonoCrtcData:
            if ((port == port::kCrtcData) == color) writeCrtc(crtc_.index, value);
            return;
        default:
            return;  // feature control and the rest: nothing the picture depends on
    }
}

}  // namespace pc
