// A recording window for tests: it takes the place of the VGA window
// (A0000h-BFFFFh), so that a stand-in's memory placed there shows every byte
// a program reads and writes, in order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace testsupport {

// Takes the place of the VGA window (A0000h-BFFFFh) and logs every byte
// read and written there; holds the bytes itself.
struct WindowRecorder : pc::MemoryDevice {
    struct Access {
        bool write;
        std::uint32_t linear;
        std::uint8_t value;
        bool operator==(const Access&) const = default;
    };
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x20000, 0);
    std::vector<Access> log;

    explicit WindowRecorder(pc::Machine& m) {
        m.mapWindow(this);
        m.mapStoreWindow({});
    }
    std::uint8_t memRead(std::uint32_t linear) override {
        const std::uint8_t v = bytes[linear - pc::Machine::kWindowBase];
        log.push_back({false, linear, v});
        return v;
    }
    bool memWrite(std::uint32_t linear, std::uint8_t value) override {
        log.push_back({true, linear, value});
        std::uint8_t& b = bytes[linear - pc::Machine::kWindowBase];
        const bool changed = b != value;
        b = value;
        return changed;
    }
    void set(pc::FarPtr p, std::uint8_t v) { bytes[p.linear() - pc::Machine::kWindowBase] = v; }
    void set16(pc::FarPtr p, std::uint16_t v) {
        set(p, std::uint8_t(v));
        set(p + 1, std::uint8_t(v >> 8));
    }
};

}  // namespace testsupport
