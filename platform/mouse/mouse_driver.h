// The mouse driver (INT 33h): reset, show, hide, position and range, with the
// pointer drawn by the driver itself into the mode 13h frame buffer.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

namespace pc {

namespace mouse {
constexpr std::uint8_t kInterrupt = 0x33;
constexpr std::uint16_t kButtons = 2;
constexpr int kWidth = 640;   // driver coordinates across the screen in mode 13h (pixel x = X / 2)
constexpr int kHeight = 200;
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr std::uint8_t kGraphicsMode = 0x13;  // the only mode the pointer is drawn in
constexpr int kSize = 16;                     // the pointer is 16×16 pixels, hot spot (0, 0)
constexpr std::uint8_t kPointerColour = 0x0F;
// The default arrow: bit 15 is the leftmost pixel.
constexpr std::array<std::uint16_t, kSize> kScreenMask{0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF,
                                                       0x00FF, 0x007F, 0x003F, 0x001F, 0x01FF, 0x00FF,
                                                       0x30FF, 0xF87F, 0xF87F, 0xFCFF};
constexpr std::array<std::uint16_t, kSize> kCursorMask{0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00,
                                                       0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600,
                                                       0x0600, 0x0300, 0x0300, 0x0000};
}  // namespace mouse

class MouseDriver {
public:
    explicit MouseDriver(Machine& machine);

    // Loads the driver: takes INT 33h, and INT 10h to notice mode sets.
    void install();
    bool installed() const { return installed_; }

    // INT 33h.
    void service(Regs& r);

    // The host's pointer moved to (x640, y) in driver coordinates: the driver's
    // interrupt handler moves the pointer (clipped to the range) and redraws it
    // if it is shown. Held back while interrupts are disabled.
    void hostMotion(int x640, int y);

    int x() const { return x_; }
    int y() const { return y_; }
    int showCounter() const { return counter_; }
    bool drawn() const { return drawn_; }

private:
    void reset();
    void moveTo(int x, int y);
    void draw();
    void restore();
    std::uint32_t pixelAddress(int px, int py) const;

    Machine& machine_;
    bool installed_ = false;
    FarPtr previousVideo_{};
    int x_ = 320, y_ = 100;
    int minX_ = 0, maxX_ = mouse::kWidth - 1, minY_ = 0, maxY_ = mouse::kHeight - 1;
    int counter_ = -1;
    // What lies under the drawn pointer: the clipped area's corner and size.
    bool drawn_ = false;
    int savedX_ = 0, savedY_ = 0, savedW_ = 0, savedH_ = 0;
    std::array<std::uint8_t, mouse::kSize * mouse::kSize> saved_{};
};

}  // namespace pc
