// A demonstration program of the platform itself: it sets mode 13h, draws
// colour bands, cycles the palette in step with the retrace for three seconds
// and goes back to text mode. The intro and the credits are written the same way.
#include <cstdint>

#include "platform/dos.h"
#include "platform/host/run/run.h"

namespace {

void setMode(std::uint8_t mode) {
    dos::Regs r;
    r.ax = mode;
    dos::intr(0x10, r);
}

void waitRetrace() {
    while (!(dos::inp(0x3DA) & 8)) {
    }
    while (dos::inp(0x3DA) & 8) {
    }
}

void setColour(std::uint8_t i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    dos::outp(0x3C8, i);
    dos::outp(0x3C9, r);
    dos::outp(0x3C9, g);
    dos::outp(0x3C9, b);
}

void writeText(const char* text) {
    for (; *text; ++text) {
        dos::Regs r;
        r.ax = std::uint16_t(0x0E00 | std::uint8_t(*text));
        r.bx = 0x000F;
        dos::intr(0x10, r);
    }
}

int demoMain() {
    setMode(0x13);
    for (std::uint16_t y = 0; y < 200; ++y)
        for (std::uint16_t x = 0; x < 320; ++x)
            dos::pokeb(dos::FarPtr{0xA000, std::uint16_t(y * 320 + x)}, std::uint8_t(32 + ((x + y) / 5) % 64));
    writeText("platform demo");
    for (int frame = 0; frame < 210; ++frame) {
        waitRetrace();
        for (int i = 0; i < 64; ++i) {
            int v = (i + frame) % 64;
            setColour(std::uint8_t(32 + i), std::uint8_t(v), std::uint8_t(63 - v), std::uint8_t((v * 2) % 64));
        }
    }
    setMode(0x03);
    writeText("done.\r\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return host::run(argc, argv, {"pcdemo", "The platform's own demonstration: mode 13h, palette cycling, retrace.",
                                  demoMain});
}
