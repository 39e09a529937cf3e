// The credits' client of the resident music player: detection through the
// multiplex interrupt, the command routine in register form, and reads and
// writes of the player's control block. Without a detected player every
// operation but GetPlayerId does nothing: reads give 0, writes and commands
// are skipped, waits return at once.
#pragma once

#include <cstdint>
#include <span>

#include "platform/player/protocol.h"
#include "platform/types.h"

namespace credits {

// The detection call: INT 2Fh with these words, ES:DI = 0000:0000.
using player_protocol::kRequestAx;
using player_protocol::kRequestBx;
using player_protocol::kRequestCx;
// The player's answer: AX = 0, BX and CX these two words.
using player_protocol::kAnswerBx;
using player_protocol::kAnswerCx;

// Control block offsets.
namespace block {
using player_protocol::block::kChannels;
using player_protocol::block::kCleared1;
using player_protocol::block::kCleared2;
using player_protocol::block::kMessage1;
using player_protocol::block::kMessage2;
using player_protocol::block::kMessageFlag;
using player_protocol::block::kSongPosition;
using player_protocol::block::kTicks;
constexpr std::uint16_t kEntry = player_protocol::block::kRegisterEntry;  // command routine, register form
}  // namespace block

// Command codes.
using player_protocol::kPlay;
using player_protocol::kService;
using player_protocol::kStop;

// What detection found; zero until it succeeds.
extern pc::FarPtr PlayerBlock;
extern std::uint16_t PlayerPresent;
extern pc::FarPtr PlayerId;
extern pc::FarPtr PlayerEntry;

// The module state as the program starts with it: all zero.
void ResetPlayerClient();

// 1 when the player answered the detection call, else 0.
std::uint16_t DetectPlayer();
// Calls the player's command routine with the code in AX.
void PlayerCommand(std::uint16_t code);
// The 32-bit tick counter.
std::uint32_t PlayerTicks();
// The current song position, 0 to 255.
std::uint16_t PlayerSongPosition();

// Stops the player's music (code 3: silence, rewound; it stays stopped), then
// waits until 25 ticks of the player's timer have passed; the tick counter is
// left at 0.
void Wait25Ticks();
// Writes the two message bytes, then the message flag.
void PostPlayerMessage(std::uint8_t first, std::uint8_t second);
// Posts the message if block byte `offset` is 0, then waits until block byte
// `offset` + 1 (in 8 bits) is not 0.
void WaitPlayerFlag(std::uint8_t offset, std::uint8_t first, std::uint8_t second);
// Waits until count / 2 more ticks have passed.
void WaitTicks(std::uint16_t count);
// The record of `channel`: a word, then two bytes.
void GetChannelRecord(std::uint8_t channel, std::uint16_t& word, std::uint8_t& byte2, std::uint8_t& byte3);
// The player's identification string, zero-terminated; an empty string when
// no player was detected.
void GetPlayerId(std::span<char, 128> buffer);

}  // namespace credits
