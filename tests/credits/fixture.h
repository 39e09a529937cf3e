// Small fixtures for the credits' tests: a PC in mode 13h bound for program
// code, frame-buffer access without cost, and a stand-in player whose block,
// id string and command routine a test controls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "credits/credits_loop.h"
#include "credits/player_client.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "tests/support/bounded.h"

namespace credits_test {

// The whole program as DOS starts it, switched off after `bound` of virtual
// time: its status, or testsupport::kBoundReached when it was still running.
inline int RunCredits(pc::Machine& m, pc::Ticks bound = 60 * pc::kSecond) {
    return testsupport::RunBounded(m, bound, credits::CreditsProgram).status;
}

inline pc::PcSettings BareSettings() {
    pc::PcSettings s;
    s.player = false;
    s.mouse = false;
    return s;
}

// A PC in mode 13h, bound for program code, with the player client reset.
struct Screen {
    pc::Pc pc;
    dos::Bind bind{pc.machine};
    std::string out;  // what reached the host's standard output

    explicit Screen(const pc::PcSettings& settings = BareSettings()) : pc(settings) {
        pc.hostStdout = [this](std::string_view bytes) { out += bytes; };
        pc.videoBios.setMode(0x13);
        credits::ResetPlayerClient();
    }
    ~Screen() { credits::ResetPlayerClient(); }

    pc::Machine& m() { return pc.machine; }
    std::uint8_t at(std::uint16_t offset) { return m().rawRead8(0xA0000u + offset); }
    std::uint8_t pixel(int x, int y) { return at(std::uint16_t(x + 320 * y)); }
    void put(std::uint16_t offset, std::uint8_t v) { m().rawWrite8(0xA0000u + offset, v); }
    void fill(std::uint8_t v) {
        for (std::uint32_t i = 0; i < 0x10000; ++i) put(std::uint16_t(i), v);
    }
    // The whole 64 KiB window.
    std::vector<std::uint8_t> window() {
        std::vector<std::uint8_t> w(0x10000);
        for (std::uint32_t i = 0; i < w.size(); ++i) w[i] = at(std::uint16_t(i));
        return w;
    }
};

// A resident player as the credits see it: INT 2Fh answers the detection,
// the id string with the block's far pointer before it, the block, and a
// register-form command routine that records each code and runs `onCommand`.
struct FakePlayer {
    static constexpr pc::FarPtr kBlock{0x0100, 0x0000};
    static constexpr pc::FarPtr kId{0x0160, 0x0010};
    static constexpr pc::FarPtr kEntry{0x0170, 0x0000};
    static constexpr pc::FarPtr kMultiplex{0x0170, 0x0010};

    pc::Machine& m;
    pc::FarPtr block;
    std::vector<std::uint16_t> codes;
    std::function<void(std::uint16_t)> onCommand;

    // The block lies at `blockAt` (kBlock unless a test records it elsewhere).
    FakePlayer(pc::Machine& machine, std::uint16_t answerBx = credits::kAnswerBx,
               std::uint16_t answerCx = credits::kAnswerCx, std::uint16_t answerAx = 0, pc::FarPtr blockAt = kBlock)
        : m(machine), block(blockAt) {
        m.rawWrite16(kId - 4, block.off);
        m.rawWrite16(kId - 2, block.seg);
        setId("fake");
        m.rawWrite16(block + credits::block::kEntry, kEntry.off);
        m.rawWrite16(block + credits::block::kEntry + 2, kEntry.seg);
        m.installService(kEntry, [this](pc::Machine& mm, pc::Regs& r) {
            codes.push_back(r.ax);
            if (onCommand) onCommand(r.ax);
            mm.returnFar(0);
        });
        m.installService(kMultiplex, [=](pc::Machine&, pc::Regs& r) {
            if (r.ax != credits::kRequestAx || r.bx != credits::kRequestBx || r.cx != credits::kRequestCx) return;
            r.ax = answerAx;
            r.bx = answerBx;
            r.cx = answerCx;
            r.es = kId.seg;
            r.di = kId.off;
        });
        m.setVector(0x2F, kMultiplex);
    }

    void setId(const std::string& text) {
        m.rawWrite8(kId.linear(), std::uint8_t(text.size()));
        for (std::size_t i = 0; i < text.size(); ++i) m.rawWrite8((kId + 1 + int(i)).linear(), std::uint8_t(text[i]));
    }
    std::uint8_t byte(std::uint16_t offset) { return m.rawRead8((block + offset).linear()); }
    void setByte(std::uint16_t offset, std::uint8_t v) { m.rawWrite8((block + offset).linear(), v); }
    std::uint32_t ticks() { return m.rawRead32(block + credits::block::kTicks); }
    void setTicks(std::uint32_t v) { m.rawWrite32(block + credits::block::kTicks, v); }
    void setSongPosition(std::uint8_t v) { setByte(credits::block::kSongPosition, v); }

    // Plays a timeline from its own timer: code 0 starts it (50 ticks a
    // second, a new song position every 96 ticks), code 3 stops and rewinds.
    void playTimeline() {
        onCommand = [this](std::uint16_t code) {
            if (code == 3) {
                if (tickEvent) m.cancel(tickEvent);
                tickEvent = 0;
                setTicks(0);
                setSongPosition(0);
            } else if (code == 0) {
                if (tickEvent) m.cancel(tickEvent);
                scheduleTick(m.now());
            }
        };
    }
    pc::Machine::EventId tickEvent = 0;

private:
    void scheduleTick(pc::Ticks from) {
        const pc::Ticks at = from + pc::kSecond / 50;
        tickEvent = m.schedule(
            at,
            [this, at] {
                setTicks(ticks() + 1);
                if (ticks() % 96 == 0) setSongPosition(std::uint8_t(byte(credits::block::kSongPosition) + 1));
                scheduleTick(at);
            },
            true);
    }
};

// A keyboard as the credits see it: port 60h with the latest scan code, set
// at virtual times, and INT 16h AH=00h taking the oldest buffered keystroke
// (make codes are buffered, break codes are not).
struct FakeKeyboard : pc::PortDevice {
    static constexpr pc::FarPtr kBios{0x0170, 0x0020};

    pc::Machine& m;
    std::uint8_t latest = 0;
    std::deque<std::uint16_t> buffer;
    std::vector<std::uint16_t> biosCalls;  // AX of each INT 16h
    int portReads = 0;

    explicit FakeKeyboard(pc::Machine& machine) : m(machine) {
        m.mapPorts(0x60, 0x60, this);
        m.installService(kBios, [this](pc::Machine& mm, pc::Regs& r) {
            biosCalls.push_back(r.ax);
            if (r.ah() != 0) return;
            while (buffer.empty()) mm.waitForEvent();
            r.ax = buffer.front();
            buffer.pop_front();
        });
        m.setVector(0x16, kBios);
    }
    std::uint8_t in8(std::uint16_t) override {
        ++portReads;
        return latest;
    }
    void out8(std::uint16_t, std::uint8_t) override {}
    pc::Ticks nextChange(std::uint16_t, pc::Ticks) override { return pc::kNever; }

    void key(std::uint8_t scan, std::uint8_t ascii = 0) {
        latest = scan;
        if (!(scan & 0x80)) buffer.push_back(std::uint16_t(scan << 8 | ascii));
    }
    // A make code at `at`, its break code `hold` later.
    void press(pc::Ticks at, pc::Ticks hold, std::uint8_t scan, std::uint8_t ascii = 0) {
        m.schedule(at, [=, this] { key(scan, ascii); }, true);
        m.schedule(at + hold, [=, this] { key(std::uint8_t(scan | 0x80)); }, true);
    }
};

}  // namespace credits_test
