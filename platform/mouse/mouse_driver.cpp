#include "platform/mouse/mouse_driver.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/bios/data_area.h"

namespace pc {

namespace {

// The pointer as two bytes a pixel: what is under it is kept where the
// screen mask has a 1 (AND with FFh, else 00h), then the cursor mask's
// pixels turn to the pointer's colour (XOR).
struct PointerBytes {
    std::array<std::array<std::uint8_t, mouse::kSize>, mouse::kSize> keep{}, flip{};
};

constexpr PointerBytes pointerBytes() {
    PointerBytes b;
    for (int r = 0; r < mouse::kSize; ++r) {
        for (int c = 0; c < mouse::kSize; ++c) {
            const std::uint16_t bit = std::uint16_t(0x8000u >> c);
            b.keep[std::size_t(r)][std::size_t(c)] = (mouse::kScreenMask[std::size_t(r)] & bit) ? 0xFF : 0x00;
            b.flip[std::size_t(r)][std::size_t(c)] = (mouse::kCursorMask[std::size_t(r)] & bit) ? mouse::kPointerColour : 0;
        }
    }
    return b;
}

constexpr PointerBytes kPointer = pointerBytes();

}  // namespace

MouseDriver::MouseDriver(Machine& machine) : machine_(machine) {}

void MouseDriver::install() {
    installed_ = true;
    machine_.setVector(mouse::kInterrupt, machine_.installRomService([this](Machine&, Regs& r) { service(r); }));
    // A mode set clears the screen: what was saved under the pointer is gone,
    // and a shown pointer is drawn afresh in the new mode.
    previousVideo_ = machine_.vector(0x10);
    machine_.setVector(0x10, machine_.installRomService([this](Machine& m, Regs& r) {
        const bool modeSet = r.ah() == 0x00;
        if (modeSet) {
            if (r.al() & 0x80) {
                restore();  // the memory stays: put back what the pointer covers
            } else {
                drawn_ = false;
            }
        }
        m.chain(previousVideo_, r);
        if (modeSet && counter_ == 0) draw();
    }));
    reset();
}

void MouseDriver::service(Regs& r) {
    switch (r.ax) {
    case 0x0000:
        reset();
        r.ax = 0xFFFF;
        r.bx = mouse::kButtons;
        break;
    case 0x0001:
        if (counter_ < 0 && ++counter_ == 0) draw();
        break;
    case 0x0002:
        if (counter_ == 0) restore();
        if (counter_ > -32768) --counter_;
        break;
    case 0x0003:
        r.bx = 0;  // no button is down: the hosts deliver motion only
        r.cx = std::uint16_t(x_);
        r.dx = std::uint16_t(y_);
        break;
    case 0x0004:
        moveTo(std::int16_t(r.cx), std::int16_t(r.dx));
        break;
    case 0x0007:
    case 0x0008: {
        int lo = std::int16_t(r.cx), hi = std::int16_t(r.dx);
        if (lo > hi) std::swap(lo, hi);
        if (r.ax == 0x0007) {
            minX_ = lo;
            maxX_ = hi;
        } else {
            minY_ = lo;
            maxY_ = hi;
        }
        moveTo(x_, y_);
        break;
    }
    default:
        break;  // not offered: the registers come back unchanged
    }
}

void MouseDriver::hostMotion(int x640, int y) {
    if (!installed_) return;
    if (machine_.interruptsEnabled()) {
        moveTo(x640, y);
    } else {
        machine_.schedule(machine_.now(), [this, x640, y] { moveTo(x640, y); }, true);
    }
}

void MouseDriver::reset() {
    restore();
    counter_ = -1;
    minX_ = 0;
    maxX_ = mouse::kWidth - 1;
    minY_ = 0;
    maxY_ = mouse::kHeight - 1;
    x_ = mouse::kWidth / 2;
    y_ = mouse::kHeight / 2;
}

void MouseDriver::moveTo(int x, int y) {
    x_ = std::clamp(x, minX_, maxX_);
    y_ = std::clamp(y, minY_, maxY_);
    if (counter_ == 0) {
        restore();
        draw();
    }
}

std::uint32_t MouseDriver::pixelAddress(int px, int py) const {
    return Machine::kWindowBase + std::uint32_t(py * mouse::kScreenWidth + px);
}

void MouseDriver::draw() {
    if (drawn_) return;
    if (machine_.rawRead8(bda::at(bda::kVideoMode).linear()) != mouse::kGraphicsMode) return;
    const int left = x_ / 2, top = y_;
    savedX_ = std::max(left, 0);
    savedY_ = std::max(top, 0);
    savedW_ = std::min(left + mouse::kSize, mouse::kScreenWidth) - savedX_;
    savedH_ = std::min(top + mouse::kSize, mouse::kScreenHeight) - savedY_;
    drawn_ = true;
    if (savedW_ <= 0 || savedH_ <= 0) {
        savedW_ = savedH_ = 0;
        return;
    }
    for (int row = 0; row < savedH_; ++row) {
        const int r = savedY_ + row - top;
        const std::uint32_t at = pixelAddress(savedX_, savedY_ + row);
        std::uint8_t* const under = saved_.data() + std::size_t(row * mouse::kSize);
        // Plain stores do not depend on the reads between them: the row is
        // read, then written, each in one call.
        const bool plain = machine_.plainStores(at, std::uint32_t(savedW_));
        if (plain) machine_.rawReadRun(at, under, std::uint32_t(savedW_));
        std::array<std::uint8_t, mouse::kSize> shown{};
        // The pointer's columns from the first one on the screen.
        const std::uint8_t* const keep = kPointer.keep[std::size_t(r)].data() + (savedX_ - left);
        const std::uint8_t* const flip = kPointer.flip[std::size_t(r)].data() + (savedX_ - left);
        if (plain && savedW_ == mouse::kSize) {
            // A whole row: eight bytes at a time.
            for (std::size_t i = 0; i < mouse::kSize; i += 8) {
                std::uint64_t u, k, f;
                std::memcpy(&u, under + i, 8);
                std::memcpy(&k, keep + i, 8);
                std::memcpy(&f, flip + i, 8);
                u = (u & k) ^ f;
                std::memcpy(shown.data() + i, &u, 8);
            }
        } else if (plain) {
            for (int col = 0; col < savedW_; ++col) shown[std::size_t(col)] = std::uint8_t((under[col] & keep[col]) ^ flip[col]);
        } else {
            for (int col = 0; col < savedW_; ++col) {
                under[col] = machine_.rawRead8(at + std::uint32_t(col));
                const std::uint8_t v = std::uint8_t((under[col] & keep[col]) ^ flip[col]);
                if (v != under[col]) machine_.rawWrite8(at + std::uint32_t(col), v);
            }
        }
        // A plain store of the byte there already changes nothing.
        if (plain) machine_.rawWriteRun(at, shown.data(), std::uint32_t(savedW_));
    }
}

void MouseDriver::restore() {
    if (!drawn_) return;
    drawn_ = false;
    for (int row = 0; row < savedH_; ++row)
        machine_.rawWriteRun(pixelAddress(savedX_, savedY_ + row), saved_.data() + std::size_t(row * mouse::kSize),
                             std::uint32_t(savedW_));
}

}  // namespace pc
