// The resident music player stand-in: answers the multiplex detection call,
// keeps its control block and identification string in conventional memory,
// offers the two command routines and advances the block from its own timer.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/machine.h"
#include "platform/player/song.h"

namespace pc {

namespace player {
// The detection call (INT 2Fh) and the answer words.
constexpr std::uint8_t kMultiplex = 0x2F;
constexpr std::uint16_t kRequestAx = 0x515A;
constexpr std::uint16_t kRequestBx = 0x4B6F;
constexpr std::uint16_t kRequestCx = 0x626E;
constexpr std::uint16_t kAnswerBx = 0x6B72;
constexpr std::uint16_t kAnswerCx = 0x7678;

// Command codes.
constexpr std::uint16_t kPlay = 0;     // play from the start
constexpr std::uint16_t kService = 2;  // nothing; returns at once
constexpr std::uint16_t kStop = 3;     // stop and rewind

// The player's memory: segment 0100h (linear 01000h), 2 KiB; the rest up to
// 07FFh:000Fh is reserved for it.
constexpr std::uint16_t kSegment = 0x0100;
constexpr FarPtr kBlock{kSegment, 0x0000};       // the control block, 0600h bytes
constexpr std::uint16_t kBlockSize = 0x0600;
constexpr FarPtr kIdPointer{kSegment, 0x0600};   // far pointer to the block
constexpr FarPtr kId{kSegment, 0x0604};          // length byte, then the characters
constexpr std::string_view kIdText = "KRVX resident player stand-in 1.0";
constexpr FarPtr kStackEntry{kSegment, 0x0700};  // command routine, code on the stack
constexpr FarPtr kRegisterEntry{kSegment, 0x0704};  // command routine, code in AX
constexpr FarPtr kMultiplexHandler{kSegment, 0x0708};
constexpr std::uint16_t kLastSegment = 0x07FF;

// Control block offsets.
namespace block {
constexpr std::uint16_t kSongPosition = 0x01;  // byte
constexpr std::uint16_t kMark = 0x69;          // byte
constexpr std::uint16_t kStackEntry = 0x121;   // far pointer
constexpr std::uint16_t kTicks = 0x125;        // 32-bit
constexpr std::uint16_t kRegisterEntry = 0x129;  // far pointer
constexpr std::uint16_t kChannels = 0x12D;     // 4 bytes per channel: word, byte, byte
constexpr int kChannelCount = 256;
constexpr std::uint16_t kByte1AD = 0x1AD;
constexpr std::uint16_t kByte1AE = 0x1AE;
constexpr std::uint16_t kMessageFlag = 0x203;
constexpr std::uint16_t kMessage = 0x204;      // two bytes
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
    bool playing() const { return playing_; }

private:
    void multiplex(Regs& r);
    void play();
    void stop();
    void scheduleTick();
    void tick();
    FarPtr at(std::uint16_t offset) const { return player::kBlock + offset; }

    Machine& machine_;
    std::unique_ptr<PlayerSong> song_;
    bool installed_ = false;
    bool playing_ = false;
    FarPtr previousMultiplex_{};
    Machine::EventId tickEvent_ = 0;
    Ticks nextTickAt_ = 0;
    std::uint64_t run_ = 0;  // counts plays, so that ticks of an earlier one are dropped
};

}  // namespace pc
