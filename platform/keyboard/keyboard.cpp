/*
 * Turns key strokes from the host or a script into runs of INT 9, and answers INT 16h from the
 * ring in emulated memory that the BIOS handler fills. Both sources end in event(), which latches
 * the byte and calls whatever vector 9 holds at that moment, so a handler the program put there
 * takes the place of biosHandler(). The program's reads and polls also report to lookedForKey(),
 * which weighs liveInput_ and scriptedPending_ to tell whether a key can still come. powerOn()
 * must run before keys arrive, as it sets the ring's pointers and both vectors.
 */
#include "platform/keyboard/keyboard.h"

#include "platform/bios/data_area.h"

namespace pc {

Keyboard::Keyboard(Machine& machine) : machine_(machine) {}

void Keyboard::powerOn() {
    machine_.mapPorts(kbd::kDataPort, kbd::kDataPort, this);
    machine_.mapPorts(kbd::kStatusPort, kbd::kStatusPort, this);
    machine_.rawWrite8(bda::at(bda::kShiftFlags).linear(), 0);
    machine_.rawWrite16(bda::at(bda::kKeyBufferStart), bda::kKeyRingStart);
    machine_.rawWrite16(bda::at(bda::kKeyBufferEnd), bda::kKeyRingEnd);
    machine_.rawWrite16(bda::at(bda::kKeyHead), bda::kKeyRingStart);
    machine_.rawWrite16(bda::at(bda::kKeyTail), bda::kKeyRingStart);
    machine_.setVector(0x09, machine_.installRomService([this](Machine&, Regs&) { biosHandler(); }));
    machine_.setVector(0x16, machine_.installRomService([this](Machine&, Regs& r) { biosService(r); }));
}

void Keyboard::hostKey(std::uint8_t scan, bool make, std::uint8_t ascii) {
    const std::uint8_t code = make ? std::uint8_t(scan & ~kbd::kBreak) : std::uint8_t(scan | kbd::kBreak);
    if (machine_.interruptsEnabled()) {
        event(code, ascii);
    } else {
        // Due at once but marked as an interrupt, so it is held until sti() releases it, in order
        // with the others.
        machine_.schedule(machine_.now(), [this, code, ascii] { event(code, ascii); }, true);
    }
}

void Keyboard::schedule(const KeyPress& press) {
    const std::uint8_t make = std::uint8_t(press.scan & ~kbd::kBreak);
    const std::uint8_t ascii = press.ascii;
    // Counts the make code alone: the break code stores nothing in the ring, so a waiting read
    // gains nothing from it.
    ++scriptedPending_;
    machine_.schedule(
        press.at,
        [this, make, ascii] {
            --scriptedPending_;
            event(make, ascii);
        },
        true);
    machine_.schedule(press.at + press.hold, [this, make] { event(std::uint8_t(make | kbd::kBreak), 0); },
                      true);
}

void Keyboard::event(std::uint8_t scan, std::uint8_t ascii) {
    data_ = scan;
    outputFull_ = true;
    pendingAscii_ = ascii;
    Regs r;
    machine_.chain(machine_.vector(0x09), r);
}

void Keyboard::biosHandler() {
    // Takes the latch directly and not through in8(), so that the BIOS's own read does not count
    // as the program looking for a key.
    const std::uint8_t scan = data_;
    outputFull_ = false;
    if (scan & kbd::kBreak) return;
    // Scan code in the high byte, ASCII in the low: 'a' (1Eh, 61h) is stored as 1E61h.
    store(std::uint16_t(scan << 8 | pendingAscii_));
}

std::uint16_t Keyboard::ringStart() { return machine_.rawRead16(bda::at(bda::kKeyBufferStart)); }
std::uint16_t Keyboard::ringEnd() { return machine_.rawRead16(bda::at(bda::kKeyBufferEnd)); }

bool Keyboard::store(std::uint16_t word) {
    const std::uint16_t tail = machine_.rawRead16(bda::at(bda::kKeyTail));
    // The tail may not catch up with the head, since equal pointers mean an empty ring; hence the
    // slot that stays free.
    std::uint16_t next = std::uint16_t(tail + 2);
    if (next >= ringEnd()) next = ringStart();
    if (next == machine_.rawRead16(bda::at(bda::kKeyHead))) return false;  // full: the key is lost
    machine_.rawWrite16(bda::at(tail), word);
    machine_.rawWrite16(bda::at(bda::kKeyTail), next);
    return true;
}

std::vector<std::uint16_t> Keyboard::buffered() {
    std::vector<std::uint16_t> keys;
    std::uint16_t at = machine_.rawRead16(bda::at(bda::kKeyHead));
    const std::uint16_t tail = machine_.rawRead16(bda::at(bda::kKeyTail));
    // The bound ends the walk even if the program has left pointers in memory that never meet.
    while (at != tail && keys.size() < 16) {
        keys.push_back(machine_.rawRead16(bda::at(at)));
        at = std::uint16_t(at + 2);
        if (at >= ringEnd()) at = ringStart();
    }
    return keys;
}

void Keyboard::lookedForKey() {
    if (!noKeyComing_ || liveInput_ || scriptedPending_ > 0) return;
    // Moved out and cleared before the call, so that an action that leads to another look for a
    // key does not run twice.
    auto action = std::move(noKeyComing_);
    noKeyComing_ = nullptr;
    action();
}

void Keyboard::biosService(Regs& r) {
    auto head = [&] { return machine_.rawRead16(bda::at(bda::kKeyHead)); };
    auto tail = [&] { return machine_.rawRead16(bda::at(bda::kKeyTail)); };
    switch (r.ah()) {
    case 0x00:
    case 0x10: {
        if (head() == tail()) {
            // The BIOS waits with interrupts enabled, whatever the caller had.
            const bool wasEnabled = machine_.interruptsEnabled();
            // sti() itself runs key events that were held back, so the ring may have filled before
            // the loop first looks.
            if (!wasEnabled) machine_.sti();
            while (head() == tail()) {
                // Checked on each turn, since an event may have been something other than a key.
                // powerOff() throws, so the wait ends there.
                if (!liveInput_ && scriptedPending_ == 0)
                    machine_.powerOff("the program waits for a key and none is coming (see --press)",
                                      kExitNoKeyComing);
                machine_.waitForEvent();
            }
            if (!wasEnabled) machine_.cli();
        }
        const std::uint16_t at = head();
        r.ax = machine_.rawRead16(bda::at(at));
        std::uint16_t next = std::uint16_t(at + 2);
        if (next >= ringEnd()) next = ringStart();
        machine_.rawWrite16(bda::at(bda::kKeyHead), next);
        break;
    }
    case 0x01:
    case 0x11:
        if (head() == tail()) {
            lookedForKey();
            r.flags = std::uint16_t(r.flags | Regs::kZero);
        } else {
            r.flags = std::uint16_t(r.flags & ~Regs::kZero);
            // The head stays put: a later AH=00h returns this same key and removes it.
            r.ax = machine_.rawRead16(bda::at(head()));
        }
        break;
    case 0x02:
    case 0x12:
        r.setAl(machine_.rawRead8(bda::at(bda::kShiftFlags).linear()));
        break;
    default:
        break;
    }
}

std::uint8_t Keyboard::in8(std::uint16_t port) {
    if (port == kbd::kDataPort) {
        lookedForKey();
        outputFull_ = false;
        return data_;
    }
    return std::uint8_t(kbd::kStatusSystem | kbd::kStatusEnabled | (outputFull_ ? kbd::kStatusOutputFull : 0));
}

void Keyboard::out8(std::uint16_t, std::uint8_t) {
    // Controller and keyboard commands are accepted and ignored.
}

Ticks Keyboard::nextChange(std::uint16_t port, Ticks now) {
    // The data byte changes only with a key event; the status bit also when
    // the data port is read.
    if (port == kbd::kDataPort) return kNever;
    // With a byte waiting, `now` keeps the machine's poll detection from skipping the clock ahead,
    // as a read of the data port could clear the bit at once.
    return outputFull_ ? now : kNever;
}

}  // namespace pc
