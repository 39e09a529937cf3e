// The resident music player stand-in: answers the multiplex detection call,
// keeps its control block and identification string in conventional memory,
// offers the two command routines and advances the block from its own timer.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/machine.h"
#include "platform/player/protocol.h"
#include "platform/player/song.h"

namespace pc {

namespace player {
// The detection call (INT 2Fh) and the answer words.
using player_protocol::kMultiplexInt;
using player_protocol::kAnswerBx;
using player_protocol::kAnswerCx;
using player_protocol::kRequestAx;
using player_protocol::kRequestBx;
using player_protocol::kRequestCx;

// Command codes.
using player_protocol::kPlay;
using player_protocol::kService;
using player_protocol::kStop;

// The player's memory: segment::kPlayer (0100h, linear 01000h), 2 KiB; the
// rest up to segment::kPlayerLast (07FFh:000Fh) is reserved for it.
constexpr FarPtr kBlock{segment::kPlayer, 0x0000};       // the control block, 0600h bytes
constexpr std::uint16_t kBlockSize = 0x0600;
constexpr FarPtr kIdPointer{segment::kPlayer, 0x0600};   // far pointer to the block
constexpr FarPtr kId{segment::kPlayer, 0x0604};          // length byte, then the characters
constexpr std::string_view kIdText = "KRVX resident player stand-in 1.0";
constexpr FarPtr kStackEntry{segment::kPlayer, 0x0700};  // command routine, code on the stack
constexpr FarPtr kRegisterEntry{segment::kPlayer, 0x0704};  // command routine, code in AX
constexpr FarPtr kMultiplexHandler{segment::kPlayer, 0x0708};

// Control block offsets.
namespace block {
using namespace player_protocol::block;
constexpr std::uint16_t kByte1AD = kCleared1;
constexpr std::uint16_t kByte1AE = kCleared2;
constexpr std::uint16_t kMessage = kMessage1;  // two bytes
}  // namespace block
}  // namespace player

class Player {
public:
    explicit Player(Machine& machine);

    // Loads the player: memory, command routines, INT 2Fh (chained to the previous handler).
    void install();
    bool installed() const { return installed_; }

    // Replaces what it plays (the silent timeline by default); stops first.
    void setSong(std::unique_ptr<PlayerSong> song);
    PlayerSong& song() { return *song_; }

    // A command code, as both routines take it.
    void command(std::uint16_t code);
    // The song advances (the timer, the tick counter, runs from the first
    // command 0 or 3 on, whether the song plays or not).
    bool playing() const { return playing_; }

private:
    void multiplex(Regs& r);
    void play();
    void stop();
    void startTimer();
    void scheduleTick();
    void tick();
    FarPtr at(std::uint16_t offset) const { return player::kBlock + offset; }

    Machine& machine_;
    std::unique_ptr<PlayerSong> song_;
    bool installed_ = false;
    bool playing_ = false;
    bool timerRunning_ = false;
    FarPtr previousMultiplex_{};
    Machine::EventId tickEvent_ = 0;
    Ticks nextTickAt_ = 0;
    std::uint64_t run_ = 0;  // counts timer starts, so that ticks of an earlier one are dropped
};

}  // namespace pc
