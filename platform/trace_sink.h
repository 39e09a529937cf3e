// What the machine, the devices and the run-time tell a trace of the running
// program while one is attached (Machine::setTracer). The machine holds a
// pointer to a sink and calls it only when one is set: one pointer test an
// access otherwise. The trace (platform/trace/) fills it in.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace pc {

class MemoryDevice;

class TraceSink {
public:
    virtual ~TraceSink() = default;

    // ---- The machine.
    // A port read that began at `at`; the clock now stands where the poll
    // detection left it.
    virtual void portIn(std::uint16_t port, std::uint8_t value, Ticks at) = 0;
    virtual void portOut(std::uint16_t port, std::uint8_t value) = 0;
    // 16-bit forms: the sink makes the two byte accesses through the machine
    // and tells them as one.
    virtual std::uint16_t in16(std::uint16_t port) = 0;
    virtual void out16(std::uint16_t port, std::uint16_t value) = 0;
    virtual void intEnter(std::uint8_t n, const Regs& regs) = 0;
    virtual void intLeave(std::uint8_t n, const Regs& before, const Regs& after) = 0;
    virtual void farEnter(FarPtr entry, const Regs& regs, bool stackForm, std::uint16_t argument) = 0;
    virtual void farLeave() = 0;
    // The memory window as the machine sees it while the trace is on: every
    // access reaches `device` through what this returns (owned by the sink).
    virtual MemoryDevice* tapWindow(MemoryDevice* device) = 0;
    // `count` byte stores into video memory from `linear` on (a run of them
    // that the machine made into the card's store window, or a single one).
    virtual void videoStores(std::uint32_t linear, std::uint32_t count) = 0;

    // ---- The card: frame `frame` ended (the vertical retrace began).
    virtual void frameEnd(std::uint64_t frame) = 0;

    // ---- The run-time: its heap and its run-time errors.
    virtual void getMem(std::uint16_t size, FarPtr block) = 0;
    virtual void freeMem(FarPtr block, std::uint16_t size) = 0;
    virtual void runError(std::uint16_t code, std::uint16_t seg, std::uint16_t off) = 0;
};

}  // namespace pc
