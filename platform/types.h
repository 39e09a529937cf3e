// Basic types of the emulated PC: virtual time, far pointers, register sets.
#pragma once

#include <cstdint>

namespace pc {

// Virtual time in picoseconds since power-on.
using Ticks = std::int64_t;
constexpr Ticks kPicosecond = 1;
constexpr Ticks kNanosecond = 1000;
constexpr Ticks kMicrosecond = 1000 * kNanosecond;
constexpr Ticks kMillisecond = 1000 * kMicrosecond;
// 10^12 ticks, so the signed 64-bit count lasts about 106 days of virtual time.
constexpr Ticks kSecond = 1000 * kMillisecond;
// The largest tick value, so every other time compares as earlier. Adding a positive time to it
// would overflow.
constexpr Ticks kNever = INT64_MAX;

// A real-mode address: linear = segment * 16 + offset, reduced to 1 MiB.
struct FarPtr {
    std::uint16_t seg = 0;
    std::uint16_t off = 0;

    constexpr std::uint32_t linear() const {
        // The segment is widened before the shift so its top bits survive. The mask wraps at 1
        // MiB: FFFF:0010 sums to 100000h and gives 0.
        return ((std::uint32_t(seg) << 4) + off) & 0xFFFFFu;
    }
    constexpr bool isNull() const { return seg == 0 && off == 0; }
    // Offset arithmetic wraps inside the segment, as 16-bit offsets do.
    constexpr FarPtr operator+(int delta) const {
        // The cast drops the carry: offset FFFFh plus 1 gives 0000h, with the segment unchanged.
        return FarPtr{seg, std::uint16_t(off + delta)};
    }
    constexpr FarPtr operator-(int delta) const {
        return FarPtr{seg, std::uint16_t(off - delta)};
    }
    // Compares segment and offset, not the linear address: 0040:0010 and 0041:0000 both lie at
    // 410h but are unequal.
    friend constexpr bool operator==(FarPtr a, FarPtr b) = default;
};

// The register set handed to interrupt services and far-call entry points.
struct Regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    std::uint16_t si = 0, di = 0, bp = 0;
    std::uint16_t ds = 0, es = 0;
    std::uint16_t flags = 0;

    static constexpr std::uint16_t kCarry = 0x0001;
    static constexpr std::uint16_t kZero = 0x0040;

    // The narrowing cast keeps the low byte: ax 1234h gives 34h, and ah() gives 12h.
    constexpr std::uint8_t al() const { return std::uint8_t(ax); }
    constexpr std::uint8_t ah() const { return std::uint8_t(ax >> 8); }
    constexpr std::uint8_t bl() const { return std::uint8_t(bx); }
    constexpr std::uint8_t bh() const { return std::uint8_t(bx >> 8); }
    constexpr std::uint8_t cl() const { return std::uint8_t(cx); }
    constexpr std::uint8_t ch() const { return std::uint8_t(cx >> 8); }
    constexpr std::uint8_t dl() const { return std::uint8_t(dx); }
    constexpr std::uint8_t dh() const { return std::uint8_t(dx >> 8); }
    // The byte setters leave the other half alone: ax 1234h with setAl(56h) becomes 1256h.
    constexpr void setAl(std::uint8_t v) { ax = std::uint16_t((ax & 0xFF00) | v); }
    constexpr void setAh(std::uint8_t v) { ax = std::uint16_t((ax & 0x00FF) | (v << 8)); }
    constexpr void setBl(std::uint8_t v) { bx = std::uint16_t((bx & 0xFF00) | v); }
    constexpr void setBh(std::uint8_t v) { bx = std::uint16_t((bx & 0x00FF) | (v << 8)); }
    constexpr void setCl(std::uint8_t v) { cx = std::uint16_t((cx & 0xFF00) | v); }
    constexpr void setCh(std::uint8_t v) { cx = std::uint16_t((cx & 0x00FF) | (v << 8)); }
    constexpr void setDl(std::uint8_t v) { dx = std::uint16_t((dx & 0xFF00) | v); }
    constexpr void setDh(std::uint8_t v) { dx = std::uint16_t((dx & 0x00FF) | (v << 8)); }
    constexpr bool carry() const { return flags & kCarry; }
    constexpr void setCarry(bool on) {
        // Touches only bit 0, so the zero flag and the rest keep their values.
        flags = std::uint16_t(on ? (flags | kCarry) : (flags & ~kCarry));
    }
    // Equal only when all ten registers match, flags included.
    friend constexpr bool operator==(const Regs&, const Regs&) = default;
};

}  // namespace pc
