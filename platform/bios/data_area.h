// The BIOS data area (segment 0040h): the fields the video BIOS, the keyboard
// and the mouse driver keep there and the run-time reads, each named once.
#pragma once

#include <cstdint>

#include "platform/memory_map.h"
#include "platform/types.h"

namespace pc::bda {

constexpr FarPtr at(std::uint16_t off) { return FarPtr{segment::kBiosData, off}; }

// The keyboard's (keyboard/keyboard.cpp).
constexpr std::uint16_t kShiftFlags = 0x17;      // byte
constexpr std::uint16_t kKeyHead = 0x1A;         // word: offset of the oldest key
constexpr std::uint16_t kKeyTail = 0x1C;         // word: offset where the next key goes
constexpr std::uint16_t kKeyRingStart = 0x1E;    // 16 words, 40:1Eh-40:3Dh
constexpr std::uint16_t kKeyRingEnd = 0x3E;
constexpr std::uint16_t kKeyBufferStart = 0x80;  // word: kKeyRingStart
constexpr std::uint16_t kKeyBufferEnd = 0x82;    // word: kKeyRingEnd

// The video BIOS's (bios/video_bios.cpp).
constexpr std::uint16_t kVideoMode = 0x49;     // byte
constexpr std::uint16_t kColumns = 0x4A;       // word
constexpr std::uint16_t kPageSize = 0x4C;      // word
constexpr std::uint16_t kPageStart = 0x4E;     // word
constexpr std::uint16_t kCursorPos = 0x50;     // 8 words: column low, row high
constexpr std::uint16_t kCursorShape = 0x60;   // word: end low, start high
constexpr std::uint16_t kActivePage = 0x62;    // byte
constexpr std::uint16_t kCrtcPort = 0x63;      // word
constexpr std::uint16_t kModeControl = 0x65;   // byte
constexpr std::uint16_t kPalette = 0x66;       // byte
constexpr std::uint16_t kRowsMinusOne = 0x84;  // byte
constexpr std::uint16_t kCharHeight = 0x85;    // word

}  // namespace pc::bda
