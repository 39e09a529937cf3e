// The PC's memory map: where each part of the 1 MiB real-mode address space
// lies, the one home of every segment the machine, the devices, DOS, the
// run-time and the programs place things at. docs/machine.md draws the map.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace pc {

namespace segment {
constexpr std::uint16_t kVectorTable = 0x0000;  // 256 far pointers, offset then segment
constexpr std::uint16_t kBiosData = 0x0040;     // the BIOS data area (bios/data_area.h)
constexpr std::uint16_t kDosKernel = 0x0070;    // the DOS kernel's code: its INT 21h entry
constexpr std::uint16_t kPlayer = 0x0100;       // the resident player, up to kPlayerLast
constexpr std::uint16_t kPlayerLast = 0x07FF;
constexpr std::uint16_t kRuntimeData = 0x0800;    // the run-time's own variables
constexpr std::uint16_t kStack = 0x1000;          // the program's stack segment
constexpr std::uint16_t kProgramMemory = 0x2000;  // DOS memory blocks, from here...
constexpr std::uint16_t kConventionalEnd = 0xA000;  // ...up to here at most
// The VGA window: as graphics controller 06h decodes it.
constexpr std::uint16_t kGraphics = 0xA000;   // graphics modes (128 KiB, or 64 KiB in mode 13h)
constexpr std::uint16_t kMonoText = 0xB000;   // 32 KiB
constexpr std::uint16_t kColorText = 0xB800;  // 32 KiB, mode 03h
constexpr std::uint16_t kWindowEnd = 0xC000;
constexpr std::uint16_t kRom = 0xF000;  // the BIOS ROM, read-only to programs

// The linear address where segment `seg` begins.
constexpr std::uint32_t base(std::uint16_t seg) { return std::uint32_t(seg) << 4; }
}  // namespace segment

// What lies in the BIOS ROM segment.
namespace rom {
constexpr FarPtr kFont8x8{segment::kRom, 0xC000};   // 256 glyphs of 8 bytes
constexpr FarPtr kFont8x16{segment::kRom, 0xC800};  // 256 glyphs of 16 bytes
constexpr FarPtr kServices{segment::kRom, 0xE000};  // platform services, 4 bytes apart
constexpr FarPtr kIret{segment::kRom, 0xFF53};      // where every vector without a service points
}  // namespace rom

}  // namespace pc
