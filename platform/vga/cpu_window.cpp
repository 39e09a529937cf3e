// The CPU's window onto video memory: where the window lies, how an address
// picks planes and offset, the latches, and the read and write modes.
#include "platform/vga/vga.h"

namespace pc {

namespace {

// One bit per plane (bits 0-3) widened to one byte per plane.
constexpr std::uint32_t expandPlanes(std::uint8_t bits) {
    return (bits & 1 ? 0x000000FFu : 0u) | (bits & 2 ? 0x0000FF00u : 0u) | (bits & 4 ? 0x00FF0000u : 0u) |
           (bits & 8 ? 0xFF000000u : 0u);
}
constexpr std::uint32_t broadcast(std::uint8_t v) { return std::uint32_t(v) * 0x01010101u; }
constexpr std::uint8_t rotateRight(std::uint8_t v, int n) {
    n &= 7;
    return n ? std::uint8_t((v >> n) | (v << (8 - n))) : v;
}

}  // namespace

bool Vga::mapAddress(std::uint32_t linear, std::uint32_t& offset) const {
    offset = linear - cpu_.base;
    if (offset >= cpu_.size) return false;
    offset &= 0xFFFF;
    return true;
}

void Vga::recomputeWritePath() {
    cpu_.fastWrite = (gc_.reg[gc::kMode] & gc::kWriteModeMask) == 0 && gc_.reg[gc::kDataRotate] == 0 &&
                     (gc_.reg[gc::kEnableSetReset] & gc::kPlaneBits) == 0 && gc_.reg[gc::kBitMask] == 0xFF;
    switch ((gc_.reg[gc::kMisc] & gc::kMemoryMapMask) >> gc::kMemoryMapShift) {
        case 0: cpu_.base = segment::base(segment::kGraphics), cpu_.size = 0x20000; break;
        case 1: cpu_.base = segment::base(segment::kGraphics), cpu_.size = 0x10000; break;
        case 2: cpu_.base = segment::base(segment::kMonoText), cpu_.size = 0x8000; break;
        default: cpu_.base = segment::base(segment::kColorText), cpu_.size = 0x8000; break;
    }
    const std::uint8_t mm = seq_.reg[seq::kMemoryMode];
    cpu_.addressing = (mm & seq::kChain4)           ? Addressing::Chain4
                     : !(mm & seq::kOddEvenDisable) ? Addressing::OddEven
                                                    : Addressing::Planar;
    cpu_.mapMaskBits = expandPlanes(seq_.reg[seq::kMapMask] & seq::kAllPlanes);
    publishStoreWindow();
}

// The machine's store window (platform/store_window.h) is open where a plain store is
// nothing but a byte into memory: a graphics mode, write mode 0 with nothing
// but the map mask in play, the window at A000h, chain-4 with all four planes
// enabled or unchained with any of them. It closes when the raster has a line
// to draw. Its read side is open where a plain read is nothing but a
// doubleword of memory into the latches and its plane's byte.
void Vga::publishStoreWindow() {
    StoreWindow window;
    const std::uint8_t planes = seq_.reg[seq::kMapMask] & seq::kAllPlanes;
    const bool chain4 = cpu_.addressing == Addressing::Chain4;
    if (timing_.graphics && cpu_.fastWrite && cpu_.base == segment::base(segment::kGraphics) &&
        (chain4 ? planes == seq::kAllPlanes : cpu_.addressing == Addressing::Planar && planes != 0)) {
        window.open(chain4, cpu_.mapMaskBits, vram_.data(), changes_.blockSeq.data(), &changes_.changeSeq,
                    &scan_.nextRenderAt);
    }
    // Reads: read mode 0, chain-4 or planes, the window at A0000h. They do
    // not depend on the raster.
    if (cpu_.base == segment::base(segment::kGraphics) && !(gc_.reg[gc::kMode] & gc::kReadMode1) &&
        (chain4 || cpu_.addressing == Addressing::Planar)) {
        window.openReads(chain4, gc_.reg[gc::kReadMapSelect] & gc::kReadMapMask, vram_.data(), &cpu_.latch);
    }
    cpu_.storeWindow = window;
    machine_.mapStoreWindow(window);
}

std::uint8_t Vga::memRead(std::uint32_t linear) {
    std::uint32_t off;
    if (!mapAddress(linear, off)) return 0xFF;
    int plane;
    const std::uint8_t mm = seq_.reg[seq::kMemoryMode];
    if (mm & seq::kChain4) {
        plane = vram::chain4Plane(off);
        off = vram::chain4Offset(off);
    } else if (!(mm & seq::kOddEvenDisable)) {
        plane = int((off & 1) | (gc_.reg[gc::kReadMapSelect] & 2));
        off &= 0xFFFE;
    } else {
        plane = gc_.reg[gc::kReadMapSelect] & gc::kReadMapMask;
    }
    cpu_.latch = vram_[off & 0xFFFF];
    if (gc_.reg[gc::kMode] & gc::kReadMode1) [[unlikely]] return colourCompare(cpu_.latch);
    return std::uint8_t(cpu_.latch >> (8 * plane));
}

std::uint8_t Vga::colourCompare(std::uint32_t latch) const {
    std::uint8_t result = 0;
    const std::uint8_t care = gc_.reg[gc::kColorDontCare], colour = gc_.reg[gc::kColorCompare];
    for (int b = 0; b < 8; ++b) {
        bool match = true;
        for (int p = 0; p < 4; ++p) {
            if (!(care & (1 << p))) continue;
            if (((latch >> (8 * p + b)) & 1) != ((colour >> p) & 1u)) match = false;
        }
        if (match) result = std::uint8_t(result | (1 << b));
    }
    return result;
}

// Reads in a row: in read mode 0 with chain-4 or planes, each the byte of its
// plane, the latches left holding the last one's doubleword.
void Vga::memReadRun(std::uint32_t linear, std::uint8_t* out, std::uint32_t count) {
    const std::uint32_t first = linear - cpu_.base;
    const bool chain4 = cpu_.addressing == Addressing::Chain4, planar = cpu_.addressing == Addressing::Planar;
    if (count == 0 || first >= cpu_.size || count > cpu_.size - first || (gc_.reg[gc::kMode] & gc::kReadMode1) ||
        !(chain4 || planar))
        return MemoryDevice::memReadRun(linear, out, count);
    if (chain4 && first + count <= 0x10000) {
        // Address n is byte n & 3 (its plane) of the doubleword at n & FFFCh:
        // a whole doubleword gives four bytes in a row.
        const std::uint32_t end = first + count;
        std::uint32_t n = first;
        for (; n < end && (n & 3); ++n) *out++ = std::uint8_t(vram_[vram::chain4Offset(n)] >> (8 * vram::chain4Plane(n)));
        for (; end - n >= 4; n += 4, out += 4) {
            const std::uint32_t c = vram_[n];
            out[0] = std::uint8_t(c);
            out[1] = std::uint8_t(c >> 8);
            out[2] = std::uint8_t(c >> 16);
            out[3] = std::uint8_t(c >> 24);
        }
        for (; n < end; ++n) *out++ = std::uint8_t(vram_[vram::chain4Offset(n)] >> (8 * vram::chain4Plane(n)));
        cpu_.latch = vram_[vram::chain4Offset(end - 1)];
        return;
    }
    const int readPlane = gc_.reg[gc::kReadMapSelect] & gc::kReadMapMask;
    std::uint32_t cell = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t off = (first + i) & 0xFFFF;
        const int plane = chain4 ? vram::chain4Plane(off) : readPlane;
        cell = vram_[chain4 ? vram::chain4Offset(off) : off];
        out[i] = std::uint8_t(cell >> (8 * plane));
    }
    cpu_.latch = cell;
}

// Stores in a row: where the store window takes them, the lines the raster
// has passed drawn first (once), then a run of plain stores.
std::uint32_t Vga::memWriteRun(std::uint32_t linear, const std::uint8_t* bytes, std::uint32_t count) {
    if (count == 0 || !cpu_.storeWindow.covers(linear, count)) return MemoryDevice::memWriteRun(linear, bytes, count);
    catchUp();
    return cpu_.storeWindow.storeBytes(linear, count, bytes);
}

bool Vga::memWrite(std::uint32_t linear, std::uint8_t value) {
    std::uint32_t off = linear - cpu_.base;
    if (off >= cpu_.size) return false;
    std::uint32_t planeMask = cpu_.mapMaskBits;
    if (cpu_.addressing == Addressing::Chain4) {
        planeMask &= 0xFFu << (8 * vram::chain4Plane(off));
        off = vram::chain4Offset(off);
    } else if (cpu_.addressing == Addressing::OddEven) {
        planeMask &= (off & 1) ? 0xFF00FF00u : 0x00FF00FFu;
        off &= 0xFFFE;
    }
    off &= 0xFFFF;
    const std::uint32_t old = vram_[off];
    std::uint32_t data;
    if (cpu_.fastWrite) {
        data = broadcast(value);
    } else {
        std::uint32_t bitMask = broadcast(gc_.reg[gc::kBitMask]);
        const std::uint32_t setReset = expandPlanes(gc_.reg[gc::kSetReset]);
        const int writeMode = gc_.reg[gc::kMode] & gc::kWriteModeMask;
        switch (writeMode) {
            case 0: {
                data = broadcast(rotateRight(value, gc_.reg[gc::kDataRotate] & gc::kRotateCountMask));
                const std::uint32_t enable = expandPlanes(gc_.reg[gc::kEnableSetReset]);
                data = (data & ~enable) | (setReset & enable);
                break;
            }
            case 1:  // the latches, as they are
                data = cpu_.latch;
                bitMask = 0xFFFFFFFFu;
                break;
            case 2:
                data = expandPlanes(value & gc::kPlaneBits);
                break;
            default:
                bitMask &= broadcast(rotateRight(value, gc_.reg[gc::kDataRotate] & gc::kRotateCountMask));
                data = setReset;
                break;
        }
        if (writeMode != 1) {
            switch ((gc_.reg[gc::kDataRotate] & gc::kLogicalOpMask) >> gc::kLogicalOpShift) {
                case 1: data &= cpu_.latch; break;
                case 2: data |= cpu_.latch; break;
                case 3: data ^= cpu_.latch; break;
                default: break;
            }
        }
        data = (data & bitMask) | (cpu_.latch & ~bitMask);
    }
    const std::uint32_t next = (old & ~planeMask) | (data & planeMask);
    if (next == old) return false;
    if (machine_.now() >= scan_.nextRenderAt) {
        storeAfterRendering(off, next);
        return true;
    }
    vram_[off] = next;
    memoryChanged(off);
    return true;
}

void Vga::storeAfterRendering(std::uint32_t off, std::uint32_t cell) {
    renderDue();  // the lines the raster has passed show the memory before the store
    vram_[off] = cell;
    memoryChanged(off);
}

void Vga::setPlaneByte(int plane, std::uint16_t offset, std::uint8_t v) {
    const int shift = 8 * (plane & 3);
    const std::uint32_t next = (vram_[offset] & ~(0xFFu << shift)) | (std::uint32_t(v) << shift);
    if (next == vram_[offset]) return;
    catchUp();
    vram_[offset] = next;
    memoryChanged(offset);
}

void Vga::fillPlanes(std::uint8_t planes, std::uint8_t v) {
    for (int p = 0; p < 4; ++p)
        if (planes & (1 << p)) changed();
    const std::uint32_t keep = ~expandPlanes(planes), value = broadcast(v) & ~keep;
    for (auto& cell : vram_) cell = (cell & keep) | value;
}

void Vga::fillPlane(int plane, std::uint8_t v) {
    changed();
    const int shift = 8 * (plane & 3);
    for (auto& cell : vram_) cell = (cell & ~(0xFFu << shift)) | (std::uint32_t(v) << shift);
}

}  // namespace pc
