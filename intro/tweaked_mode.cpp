/*
 * Switches the VGA to a planar 360x480 mode by writing its registers, then draws through the 64
 * KiB window at A000h. The sequencer's map mask, which selects the planes a write reaches, is
 * state shared by all the drawing. ShowPicture narrows it to one plane at a time and opens it
 * again at the end, FillRow opens it itself, and CopyRow and RollBars rely on finding all four
 * planes open. SetTweakedMode has to run first.
 */
#include "intro/tweaked_mode.h"

#include "intro/pictures.h"
#include "intro/units/vga.h"
#include "platform/dos.h"
#include "platform/memory_map.h"
#include "platform/vga/registers.h"

namespace intro {

namespace {

constexpr std::uint16_t kLowerHalf = 240 * kRowBytes;  // 21600

// Sequencer 04h: planar, odd/even off, all 256 KiB.
constexpr std::uint8_t kUnchained = vga::seq::kExtendedMemory | vga::seq::kOddEvenDisable;
// Misc output: the 28 MHz clock, both sync pulses negative (480 lines),
// colour addressing.
constexpr std::uint8_t kMisc = vga::misc::kVSyncNegative | vga::misc::kHSyncNegative | vga::misc::kOddEvenPageHigh |
                               vga::misc::kClock28MHz | vga::misc::kRamEnable | vga::misc::kColorAddressing;

// The CRTC set of the mode, registers 00h-17h.
constexpr std::uint8_t kCrtc[0x18] = {0x6B, 0x59, 0x5A, 0x8E, 0x5E, 0x8A, 0x0D, 0x3E, 0x00, 0x40, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x31, 0xEA, 0xAC, 0xDF, 0x2D, 0x00, 0xE7, 0x06, 0xE3};

// One word write sets the index port from the low byte and the data port after it from the high
// byte: index 02h with value 0Fh goes out as 0F02h.
void seq(std::uint8_t index, std::uint8_t value) { dos::outpw(vga::port::kSeqIndex, std::uint16_t(value << 8 | index)); }
void crtc(std::uint8_t index, std::uint8_t value) { dos::outpw(vga::port::kCrtcIndex, std::uint16_t(value << 8 | index)); }
dos::FarPtr screen(std::uint16_t offset) { return dos::FarPtr{pc::segment::kGraphics, offset}; }

}  // namespace

void SetTweakedMode() {
    // The BIOS mode sets up the 256-colour parts of the card that the writes below leave alone.
    SetMode(0x13);
    seq(vga::seq::kMemoryMode, kUnchained);
    seq(vga::seq::kMapMask, vga::seq::kAllPlanes);
    // The whole 64 KiB of the window, a word at a time.
    dos::repStosw(screen(0), 0, 32768);
    seq(vga::seq::kMemoryMode, kUnchained);
    WaitRetrace();
    dos::disable();
    // The clock changes while the sequencer is held in synchronous reset.
    seq(vga::seq::kReset, vga::seq::kAsyncResetOff);
    dos::outp(vga::port::kMiscOutputWrite, kMisc);
    seq(vga::seq::kReset, vga::seq::kRunning);
    // CRTC 00h-07h writable (protect off), the retrace's end kept.
    crtc(vga::crtc::kVerticalRetraceEnd, vga::crtc::kDisableVerticalInterrupt | 0x0C);
    // Ascending order matters: 00h-07h are written while the protection is off, before the table's
    // own value for 11h replaces that setting.
    for (std::uint8_t i = 0; i < sizeof kCrtc; ++i) crtc(i, kCrtc[i]);
    dos::enable();
}

// Works plane by plane, so the mask changes four times in all and not for each pixel. Picture row
// 1, column 5 is plane 1, c = 1: it is read at i = 365 and written at offsets 181 and 271, which
// are screen rows 2 and 3.
void ShowPicture() {
    for (std::uint8_t p = 0; p < 4; ++p) {
        seq(vga::seq::kMapMask, std::uint8_t(1 << p));
        const pc::FarPtr top = PicTop, bottom = PicBottom;
        pc::Machine& m = dos::machine();  // once for the loop's accesses
        for (std::uint16_t r = 0; r < kHalfRows; ++r) {
            for (std::uint16_t c = 0; c < kRowBytes; ++c) {
                const std::uint16_t i = std::uint16_t(r * kPictureWidth + 4 * c + p);
                const std::uint16_t o = std::uint16_t(r * 2 * kRowBytes + c);
                const std::uint8_t upper = m.peek8(top + i);
                m.poke8(screen(o), upper);
                m.poke8(screen(o + kRowBytes), upper);
                const std::uint8_t lower = m.peek8(bottom + i);
                m.poke8(screen(o + kLowerHalf), lower);
                m.poke8(screen(o + kLowerHalf + kRowBytes), lower);
            }
        }
    }
    seq(vga::seq::kMapMask, vga::seq::kAllPlanes);
}

// Each byte lands in all four planes, so 45 words colour the row's 360 pixels.
void FillRow(std::uint16_t row, std::uint8_t colour) {
    seq(vga::seq::kMapMask, vga::seq::kAllPlanes);
    const std::uint16_t word = std::uint16_t(colour << 8 | colour);
    dos::repStosw(screen(std::uint16_t(row * kRowBytes)), word, kRowBytes / 2);
}

// A read returns the one plane chosen by the read map, while the write goes to every plane in the
// map mask. Solid bars survive this unchanged; picture rows get coarser.
void CopyRow(std::uint16_t source, std::uint16_t destination) {
    std::uint16_t from = std::uint16_t(source * kRowBytes);
    std::uint16_t to = std::uint16_t(destination * kRowBytes);
    pc::Machine& m = dos::machine();
    for (int i = 0; i < kRowBytes / 2; ++i, from += 2, to += 2) m.poke16(screen(to), m.peek16(screen(from)));
}

void RollBars() {
    std::uint16_t t = 0;
    std::uint16_t b = kScreenRows - 1;
    for (int step = 0; step < 100; ++step) {
        WaitRetrace();
        // The innermost row moves first, so no row is overwritten before it has been copied.
        CopyRow(t + 4, t + 5);
        CopyRow(t + 3, t + 4);
        CopyRow(t + 2, t + 3);
        CopyRow(t + 1, t + 2);
        CopyRow(t, t + 1);
        // The row the band leaves is filled from the first row beyond its new place, since t + 5
        // now holds a bar. In the first step row 6 goes to row 0 and the band to rows 1-5; after
        // 100 steps it lies on rows 100-104.
        CopyRow(t + 6, t);
        ++t;
        // The same in mirror image, ending on rows 375-379.
        CopyRow(b - 4, b - 5);
        CopyRow(b - 3, b - 4);
        CopyRow(b - 2, b - 3);
        CopyRow(b - 1, b - 2);
        CopyRow(b, b - 1);
        CopyRow(b - 6, b);
        --b;
    }
}

}  // namespace intro
