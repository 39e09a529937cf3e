// Recording stand-ins for the intro's tests: a tap on the VGA's ports that
// logs every write on its way to the card, and a resident player whose every
// call a test sees.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine.h"
#include "platform/player/player.h"
#include "tests/support/window_recorder.h"

namespace intro_test {

using testsupport::WindowRecorder;

// Sits on the VGA's ports in front of the card: each write is logged with
// its virtual time, then passed on, as are reads.
struct PortTap : pc::PortDevice {
    struct Write {
        std::uint16_t port;
        std::uint8_t value;
        pc::Ticks at;
    };
    pc::Machine& m;
    pc::PortDevice& card;
    std::vector<Write> writes;
    std::function<void(const Write&)> onWrite;  // called before the card sees the write

    PortTap(pc::Machine& machine, pc::PortDevice& vga) : m(machine), card(vga) {
        m.mapPorts(0x3C0, 0x3CF, this);
        m.mapPorts(0x3D4, 0x3D5, this);
        m.mapPorts(0x3DA, 0x3DA, this);
    }
    std::uint8_t in8(std::uint16_t port) override { return card.in8(port); }
    void out8(std::uint16_t port, std::uint8_t value) override {
        writes.push_back({port, value, m.now()});
        if (onWrite) onWrite(writes.back());
        card.out8(port, value);
    }
    pc::Ticks nextChange(std::uint16_t port, pc::Ticks now) override { return card.nextChange(port, now); }

    // The colours set through the DAC's write index and data port, in order.
    struct Colour {
        std::uint8_t index, red, green, blue;
        pc::Ticks at;  // the index write
        bool operator==(const Colour& o) const {
            return index == o.index && red == o.red && green == o.green && blue == o.blue;
        }
    };
    std::vector<Colour> colours() const {
        std::vector<Colour> out;
        int component = 3;
        for (const Write& w : writes) {
            if (w.port == 0x3C8) {
                out.push_back({w.value, 0, 0, 0, w.at});
                component = 0;
            } else if (w.port == 0x3C9 && component < 3) {
                std::uint8_t* c[] = {&out.back().red, &out.back().green, &out.back().blue};
                *c[component++] = w.value;
            }
        }
        return out;
    }
    std::size_t count(std::uint16_t port) const {
        std::size_t n = 0;
        for (const Write& w : writes) n += w.port == port;
        return n;
    }
};

// A resident player as the intro sees it: INT 2Fh answers the detection with
// the given words, the id string has the block's far pointer before it, and
// the block's stack-form entry logs each call. Block and id lie at `block`
// and `id` (in the window recorder or in ordinary memory).
struct StandInPlayer {
    struct Call {
        std::uint16_t argument;  // the word on the stack
        std::uint16_t ax;
        bool operator==(const Call&) const = default;
    };
    static constexpr pc::FarPtr kEntry{0x0170, 0x0000};
    static constexpr pc::FarPtr kMultiplex{0x0170, 0x0010};

    pc::Machine& m;
    pc::FarPtr block, id;
    std::vector<pc::Regs> requests;  // the registers of each INT 2Fh, as they came
    std::vector<Call> calls;

    struct Answer {
        std::uint16_t ax = 0;
        std::uint16_t bx = pc::player::kAnswerBx;
        std::uint16_t cx = pc::player::kAnswerCx;
        bool answers = true;  // false: registers left as they came
    };

    // `poke16` stores a word where block and id live.
    template <class Poke16>
    StandInPlayer(pc::Machine& machine, pc::FarPtr blockAt, pc::FarPtr idAt, Answer answer, Poke16 poke16)
        : m(machine), block(blockAt), id(idAt) {
        poke16(id - 4, block.off);
        poke16(id - 2, block.seg);
        poke16(block + 0x121, kEntry.off);
        poke16(block + 0x123, kEntry.seg);
        m.installService(kEntry, [this](pc::Machine& mm, pc::Regs& r) {
            calls.push_back({mm.stackArgument(), r.ax});
            mm.returnFar(2);
        });
        m.installService(kMultiplex, [this, answer](pc::Machine&, pc::Regs& r) {
            requests.push_back(r);
            if (!answer.answers) return;
            r.ax = answer.ax;
            r.bx = answer.bx;
            r.cx = answer.cx;
            r.es = id.seg;
            r.di = id.off;
        });
        m.setVector(0x2F, kMultiplex);
    }
};

}  // namespace intro_test
