/*
 * Finds the resident music player through the multiplex interrupt, then controls it by far calls
 * and by bytes in its memory block. DetectPlayer has to succeed first; until then commands and
 * writes do nothing and reads give 0.
 */
#include "intro/units/player_link.h"

#include "platform/dos.h"

namespace intro {

bool PlayerPresent = false;
pc::FarPtr PlayerId;
pc::FarPtr PlayerBlock;
pc::FarPtr PlayerEntry;

namespace {

constexpr std::uint16_t kEntryStackForm = player_protocol::block::kStackEntry;

void command(std::uint16_t code) {
    if (!PlayerPresent) return;
    dos::Regs r;
    r.ax = code;
    dos::callFarStack(PlayerEntry, code, r);
}

}  // namespace

void PlayerLinkReset() {
    PlayerPresent = false;
    PlayerId = {};
    PlayerBlock = {};
    PlayerEntry = {};
}

bool DetectPlayer() {
    dos::Regs r;
    r.ax = kRequestAx;
    r.bx = kRequestBx;
    r.cx = kRequestCx;
    r.es = 0;
    r.di = 0;
    dos::intr(player_protocol::kMultiplexInt, r);
    // All three registers have to match, so an answer from some other resident program is not
    // taken for the player.
    const bool present = r.ax == 0 && r.bx == kAnswerBx && r.cx == kAnswerCx;
    if (present) {
        PlayerId = pc::FarPtr{r.es, r.di};
        // A far pointer to the block is stored just below the identification, offset at -4 and
        // segment at -2; the entry pointer in the block has the same order.
        PlayerBlock = pc::FarPtr{dos::peekw(PlayerId - 2), dos::peekw(PlayerId - 4)};
        PlayerEntry = pc::FarPtr{dos::peekw(PlayerBlock + (kEntryStackForm + 2)), dos::peekw(PlayerBlock + kEntryStackForm)};
    }
    PlayerPresent = present;
    return present;
}

void PlayerCommand0() { command(player_protocol::kPlay); }
void PlayerCommand3() { command(player_protocol::kStop); }

std::uint8_t GetPlayerByte(std::uint8_t offset) {
    if (!PlayerPresent) return 0;
    return dos::peekb(PlayerBlock + offset);
}

void SetPlayerByte(std::uint8_t offset, std::uint8_t value) {
    if (PlayerPresent) dos::pokeb(PlayerBlock + offset, value);
}

}  // namespace intro
