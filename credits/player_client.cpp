/*
 * Finds the resident player once, then talks to it through far pointers kept in four globals.
 * DetectPlayer has to succeed first, because it fills in the control block and entry addresses
 * that the other calls use. Commands go through a far call to the entry, while ticks, song
 * position and messages are read or written directly in the block. The waits issue the service
 * command over and over until a value in the block changes.
 */
#include "credits/player_client.h"

#include "platform/dos.h"

namespace credits {

pc::FarPtr PlayerBlock;
std::uint16_t PlayerPresent = 0;
pc::FarPtr PlayerId;
pc::FarPtr PlayerEntry;

namespace {

dos::FarPtr At(std::uint16_t offset) { return PlayerBlock + offset; }

}  // namespace

void ResetPlayerClient() {
    PlayerBlock = {};
    PlayerPresent = 0;
    PlayerId = {};
    PlayerEntry = {};
}

std::uint16_t DetectPlayer() {
    dos::Regs r;
    r.ax = kRequestAx;
    r.bx = kRequestBx;
    r.cx = kRequestCx;
    r.es = 0;
    r.di = 0;
    dos::intr(player_protocol::kMultiplexInt, r);
    std::uint16_t found = 0;
    // All three registers must match, so an unrelated answer on the multiplex interrupt is not
    // taken for the player.
    if (r.ax == 0 && r.bx == kAnswerBx && r.cx == kAnswerCx) {
        PlayerId = dos::FarPtr{r.es, r.di};
        // The four bytes before the identification string hold the block's address: offset at -4,
        // segment at -2.
        PlayerBlock = dos::FarPtr{dos::peekw(PlayerId - 2), dos::peekw(PlayerId - 4)};
        found = 1;
    }
    PlayerPresent = found;
    if (PlayerPresent) {
        // At() adds to PlayerBlock, so this read has to come after the block's address is known.
        PlayerEntry = dos::FarPtr{dos::peekw(At(block::kEntry + 2)), dos::peekw(At(block::kEntry))};
        dos::pokeb(At(block::kCleared1), 0);
        dos::pokeb(At(block::kCleared2), 0);
    }
    return PlayerPresent;
}

void PlayerCommand(std::uint16_t code) {
    if (!PlayerPresent) return;
    dos::Regs r;
    r.ax = code;
    dos::callFar(PlayerEntry, r);
}

std::uint32_t PlayerTicks() { return PlayerPresent ? dos::peekl(At(block::kTicks)) : 0; }

std::uint16_t PlayerSongPosition() { return PlayerPresent ? dos::peekb(At(block::kSongPosition)) : 0; }

void Wait25Ticks() {
    if (!PlayerPresent) return;
    PlayerCommand(kStop);
    // Starting from zero lets the loop compare the counter with 25 directly.
    dos::pokel(At(block::kTicks), 0);
    do {
        PlayerCommand(kService);
    } while (PlayerTicks() < 25);
    dos::pokel(At(block::kTicks), 0);
}

void PostPlayerMessage(std::uint8_t first, std::uint8_t second) {
    if (!PlayerPresent) return;
    dos::pokeb(At(block::kMessage1), first);
    dos::pokeb(At(block::kMessage2), second);
    // The flag goes last, so whoever sees it set finds both message bytes in place.
    dos::pokeb(At(block::kMessageFlag), 1);
}

void WaitPlayerFlag(std::uint8_t offset, std::uint8_t first, std::uint8_t second) {
    if (!PlayerPresent) return;
    if (dos::peekb(At(offset)) == 0) PostPlayerMessage(first, second);
    // The sum wraps in 8 bits: offset 255 polls byte 0 of the block.
    offset = std::uint8_t(offset + 1);
    do {
        PlayerCommand(kService);
    } while (dos::peekb(At(offset)) == 0);
}

void WaitTicks(std::uint16_t count) {
    if (!PlayerPresent) return;
    // Halving drops the odd bit: 5 waits for 2 ticks. With 0 or 1 the target is already reached,
    // yet one service command is still issued.
    const std::uint32_t target = PlayerTicks() + (count >> 1);
    do {
        PlayerCommand(kService);
    } while (PlayerTicks() < target);
}

void GetChannelRecord(std::uint8_t channel, std::uint16_t& word, std::uint8_t& byte2, std::uint8_t& byte3) {
    if (!PlayerPresent) {
        byte3 = 0;
        byte2 = 0;
        word = 0;
        return;
    }
    // Records are 4 bytes apart, so channel 3 starts 12 bytes after kChannels.
    const dos::FarPtr record = At(std::uint16_t(block::kChannels + 4 * channel));
    word = dos::peekw(record);
    byte2 = dos::peekb(record + 2);
    byte3 = dos::peekb(record + 3);
}

void GetPlayerId(std::span<char, 128> buffer) {
    // Without a detected player there is no string to read through.
    if (PlayerId.isNull()) {
        buffer[0] = 0;
        return;
    }
    // The length byte is taken as signed: 80h and above turn negative and give an empty string.
    // The largest, 127, puts the terminator in buffer[127], the last element.
    const int length = std::int8_t(dos::peekb(PlayerId));
    int n = 0;
    for (; n < length; ++n) buffer[n] = char(dos::peekb(PlayerId + 1 + n));
    buffer[n] = 0;
}

}  // namespace credits
