// The PlayerLink unit: the intro's only contact with the resident music player.
#pragma once

#include <cstdint>

#include "platform/player/protocol.h"
#include "platform/types.h"

namespace intro {

// The player's multiplex request and the answer that identifies it.
constexpr std::uint16_t kPlayerRequestAx = player_protocol::kRequestAx;
constexpr std::uint16_t kPlayerRequestBx = player_protocol::kRequestBx;
constexpr std::uint16_t kPlayerRequestCx = player_protocol::kRequestCx;
constexpr std::uint16_t kPlayerAnswerBx = player_protocol::kAnswerBx;
constexpr std::uint16_t kPlayerAnswerCx = player_protocol::kAnswerCx;

// Unit state, written only by DetectPlayer.
extern bool PlayerPresent;
extern pc::FarPtr PlayerId;
extern pc::FarPtr PlayerBlock;
extern pc::FarPtr PlayerEntry;

// The state a freshly loaded program has: no player detected.
void PlayerLinkReset();

bool DetectPlayer();
// The two commands the intro sends: restart (3) and play (0).
void PlayerCommand0();
void PlayerCommand3();
std::uint8_t GetPlayerByte(std::uint8_t offset);
void SetPlayerByte(std::uint8_t offset, std::uint8_t value);

}  // namespace intro
