// The intro's main procedure: unit start-up, the mouse test, the music and the
// scene script from the first picture to the finished figure.
#pragma once

#include <cstdint>

#include "platform/player/protocol.h"

namespace intro {

constexpr const char* kFirstPicture = "korvex02.dat";
constexpr const char* kSecondPicture = "korvex01.dat";
constexpr std::uint8_t kMarkOffset = player_protocol::block::kMark;
// Without a player there is no mark to wait for: the show pauses this long
// instead, the time the demo's song takes to reach its mark after the script
// got there, so the flash comes when it would with the music.
constexpr std::uint16_t kNoPlayerPauseMs = 1800;

// Runs the whole intro on the bound machine; the exit status (0), or a
// pc::ProgramExit with 1, 201 or 203.
int IntroMain();

}  // namespace intro
