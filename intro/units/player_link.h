// The PlayerLink unit: the intro's only contact with the resident music player.
#pragma once

#include <cstdint>

#include "platform/player/protocol.h"
#include "platform/types.h"

namespace intro {

// The player's multiplex request and the answer that identifies it.
using player_protocol::kAnswerBx;
using player_protocol::kAnswerCx;
using player_protocol::kRequestAx;
using player_protocol::kRequestBx;
using player_protocol::kRequestCx;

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
