// The keyboard: the controller's ports 60h/64h, the BIOS keyboard handler that
// fills the type-ahead ring of the BIOS data area (the INT 9 service), and the
// BIOS keyboard read (INT 16h).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine.h"

namespace pc {

// A scripted key stroke: the make code at `at`, the break code `hold` later.
struct KeyPress {
    std::uint8_t scan = 0;   // set-1 make code
    std::uint8_t ascii = 0;  // stored beside it in the BIOS ring
    Ticks at = 0;
    Ticks hold = 100 * kMillisecond;
};

namespace kbd {
constexpr std::uint16_t kDataPort = 0x60;
constexpr std::uint16_t kStatusPort = 0x64;
// The system control port beside them (speaker gate, keyboard acknowledge);
// nothing answers it here.
constexpr std::uint16_t kSystemControlPort = 0x61;
constexpr std::uint8_t kStatusOutputFull = 0x01;  // a byte waits in the data port
constexpr std::uint8_t kStatusSystem = 0x04;      // self-test passed
constexpr std::uint8_t kStatusEnabled = 0x10;     // keyboard not inhibited
constexpr std::uint8_t kBreak = 0x80;             // break code = make code | 80h
// The BIOS ring (bios/data_area.h) holds this many keys: one slot stays free
// to tell full from empty.
constexpr int kCapacity = 15;
}  // namespace kbd

// The exit status of a program that waits for a key (INT 16h AH=00h) when no
// key can come any more.
constexpr int kExitNoKeyComing = 5;

class Keyboard : public PortDevice {
public:
    explicit Keyboard(Machine& machine);

    // Maps the ports, sets up the BIOS data area fields and takes INT 9 and INT 16h.
    void powerOn();

    // A key event from the host (the window): runs as the keyboard interrupt,
    // held back while interrupts are disabled.
    void hostKey(std::uint8_t scan, bool make, std::uint8_t ascii);
    // Puts a scripted stroke on the clock.
    void schedule(const KeyPress& press);
    // Whether a host may still deliver keys; without one a read that waits for
    // a key which no scripted stroke can supply switches the machine off.
    void setLiveInput(bool live) { liveInput_ = live; }
    // Called once, at the program's first look for a key (the data port, or
    // INT 16h AH=01h/11h) made when no key can come any more: no host delivers
    // keys and every scripted stroke has been delivered.
    void setNoKeyComing(std::function<void()> action) { noKeyComing_ = std::move(action); }

    // Keys waiting in the BIOS ring, oldest first.
    std::vector<std::uint16_t> buffered();

    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    Ticks nextChange(std::uint16_t port, Ticks now) override;

    // INT 16h: AH=00h/10h read (waits), 01h/11h peek (ZF set when empty), 02h/12h shift flags.
    void biosService(Regs& r);

private:
    // The controller receives a byte from the keyboard and raises IRQ 1.
    void event(std::uint8_t scan, std::uint8_t ascii);
    // The BIOS INT 9 handler: reads the data port, stores make codes.
    void biosHandler();
    bool store(std::uint16_t word);
    std::uint16_t ringStart();
    std::uint16_t ringEnd();

    Machine& machine_;
    std::uint8_t data_ = 0;
    bool outputFull_ = false;
    std::uint8_t pendingAscii_ = 0;
    bool liveInput_ = false;
    int scriptedPending_ = 0;  // scripted make codes not yet delivered
    std::function<void()> noKeyComing_;
    void lookedForKey();
};

}  // namespace pc
