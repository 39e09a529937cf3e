// The resident music player's protocol, as the programs and the stand-in
// both speak it: constants only. A program finds the player with the
// multiplex interrupt, reads and writes its control block, and calls its
// command routine with a code.
#pragma once

#include <cstdint>

namespace player_protocol {

// The detection call: INT 2Fh with AX, BX, CX these words and ES:DI =
// 0000:0000. The player answers AX = 0, BX and CX the two answer words, and
// ES:DI its identification string, preceded by a far pointer to its block.
constexpr std::uint8_t kMultiplexInt = 0x2F;
constexpr std::uint16_t kRequestAx = 0x515A;
constexpr std::uint16_t kRequestBx = 0x4B6F;
constexpr std::uint16_t kRequestCx = 0x626E;
constexpr std::uint16_t kAnswerBx = 0x6B72;
constexpr std::uint16_t kAnswerCx = 0x7678;

// Command codes, for either command routine.
constexpr std::uint16_t kPlay = 0;     // play from the start
constexpr std::uint16_t kService = 2;  // nothing; returns at once
constexpr std::uint16_t kStop = 3;

// Control block offsets.
namespace block {
constexpr std::uint16_t kSongPosition = 0x01;    // byte
constexpr std::uint16_t kMark = 0x69;            // byte: set by the song's marks
constexpr std::uint16_t kStackEntry = 0x121;     // far pointer: command routine, code on the stack
constexpr std::uint16_t kTicks = 0x125;          // 32-bit
constexpr std::uint16_t kRegisterEntry = 0x129;  // far pointer: command routine, code in AX
constexpr std::uint16_t kChannels = 0x12D;       // 4 bytes per channel: word, byte, byte
constexpr int kChannelCount = 256;
constexpr std::uint16_t kCleared1 = 0x1AD;  // bytes a program clears
constexpr std::uint16_t kCleared2 = 0x1AE;
constexpr std::uint16_t kMessageFlag = 0x203;
constexpr std::uint16_t kMessage1 = 0x204;  // two message bytes
constexpr std::uint16_t kMessage2 = 0x205;
}  // namespace block

}  // namespace player_protocol
