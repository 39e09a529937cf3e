// The VGA's ports, register indices and register bits: constants only, for
// the card and for the programs that program it. Each register cites the
// section of the hardware reference that describes it.
#pragma once

#include <cstdint>

namespace vga {

// I/O ports. The CRTC and input status 1 answer at 3Dxh with the colour
// addressing of misc output bit 0, at 3Bxh without.
namespace port {
constexpr std::uint16_t kAttrAddressData = 0x3C0, kAttrDataRead = 0x3C1, kMiscOutputWrite = 0x3C2,
                        kInputStatus0 = 0x3C2, kSeqIndex = 0x3C4, kSeqData = 0x3C5, kDacMask = 0x3C6,
                        kDacReadIndex = 0x3C7, kDacState = 0x3C7, kDacWriteIndex = 0x3C8, kDacData = 0x3C9,
                        kFeatureControlRead = 0x3CA, kMiscOutputRead = 0x3CC, kGcIndex = 0x3CE,
                        kGcData = 0x3CF, kCrtcIndex = 0x3D4, kCrtcData = 0x3D5, kInputStatus1 = 0x3DA,
                        kMonoCrtcIndex = 0x3B4, kMonoCrtcData = 0x3B5, kMonoInputStatus1 = 0x3BA;
}  // namespace port

// ---- General registers.
namespace misc {  // Miscellaneous Output Register (3C2h write, 3CCh read)
constexpr std::uint8_t kColorAddressing = 0x01;  // I/O address select: CRTC at 3D4h, status at 3DAh
constexpr std::uint8_t kRamEnable = 0x02;        // the CPU reaches video memory
constexpr std::uint8_t kClockSelectMask = 0x0C;  // 00: 25 MHz, 01: 28 MHz
constexpr int kClockSelectShift = 2;
constexpr std::uint8_t kClock28MHz = 0x04;       // clock select 01
constexpr std::uint8_t kOddEvenPageHigh = 0x20;  // odd/even page select
constexpr std::uint8_t kHSyncNegative = 0x40;    // horizontal sync polarity
constexpr std::uint8_t kVSyncNegative = 0x80;    // vertical sync polarity
}  // namespace misc
namespace status0 {  // Input Status #0 Register (3C2h read)
constexpr std::uint8_t kSwitchSense = 0x10;
}
namespace status1 {  // Input Status #1 Register (3DAh read)
constexpr std::uint8_t kDisplayDisabled = 0x01;  // outside the active picture (blanking)
constexpr std::uint8_t kVerticalRetrace = 0x08;
}  // namespace status1

// ---- Sequencer registers (index at 3C4h, data at 3C5h).
namespace seq {
constexpr std::uint8_t kReset = 0x00, kClockingMode = 0x01, kMapMask = 0x02, kCharMapSelect = 0x03,
                       kMemoryMode = 0x04;
constexpr int kCount = 8;
// Reset Register (index 00h).
constexpr std::uint8_t kAsyncResetOff = 0x01, kSyncResetOff = 0x02;
constexpr std::uint8_t kRunning = kAsyncResetOff | kSyncResetOff;
// Clocking Mode Register (index 01h).
constexpr std::uint8_t kDots8 = 0x01;         // 8-dot characters (else 9)
constexpr std::uint8_t kHalfDotClock = 0x08;  // dot clock divided by two
// Map Mask Register (index 02h): one bit per plane.
constexpr std::uint8_t kAllPlanes = 0x0F;
// Sequencer Memory Mode Register (index 04h).
constexpr std::uint8_t kExtendedMemory = 0x02;
constexpr std::uint8_t kOddEvenDisable = 0x04;  // set: planar addressing
constexpr std::uint8_t kChain4 = 0x08;
}  // namespace seq

// ---- Graphics controller registers (index at 3CEh, data at 3CFh).
namespace gc {
constexpr std::uint8_t kSetReset = 0x00, kEnableSetReset = 0x01, kColorCompare = 0x02, kDataRotate = 0x03,
                       kReadMapSelect = 0x04, kMode = 0x05, kMisc = 0x06, kColorDontCare = 0x07,
                       kBitMask = 0x08;
constexpr int kCount = 16;
// Set/Reset, Enable Set/Reset, Color Compare, Color Don't Care (00h, 01h,
// 02h, 07h): one bit per plane.
constexpr std::uint8_t kPlaneBits = 0x0F;
// Data Rotate Register (index 03h).
constexpr std::uint8_t kRotateCountMask = 0x07;
constexpr std::uint8_t kLogicalOpMask = 0x18;  // 00 none, 01 AND, 10 OR, 11 XOR with the latches
constexpr int kLogicalOpShift = 3;
// Read Map Select Register (index 04h).
constexpr std::uint8_t kReadMapMask = 0x03;
// Graphics Mode Register (index 05h).
constexpr std::uint8_t kWriteModeMask = 0x03;
constexpr std::uint8_t kReadMode1 = 0x08;  // colour compare
// Miscellaneous Graphics Register (index 06h).
constexpr std::uint8_t kMemoryMapMask = 0x0C;  // 00 A0000h 128K, 01 A0000h 64K, 10 B0000h, 11 B8000h
constexpr int kMemoryMapShift = 2;
}  // namespace gc

// ---- CRT controller registers (index at 3D4h, data at 3D5h).
namespace crtc {
constexpr std::uint8_t kHorizontalTotal = 0x00, kHorizontalDisplayEnd = 0x01, kStartHorizontalBlanking = 0x02,
                       kEndHorizontalBlanking = 0x03, kStartHorizontalRetrace = 0x04,
                       kEndHorizontalRetrace = 0x05, kVerticalTotal = 0x06, kOverflow = 0x07,
                       kPresetRowScan = 0x08, kMaximumScanLine = 0x09, kCursorStart = 0x0A, kCursorEnd = 0x0B,
                       kStartAddressHigh = 0x0C, kStartAddressLow = 0x0D, kCursorLocationHigh = 0x0E,
                       kCursorLocationLow = 0x0F, kVerticalRetraceStart = 0x10, kVerticalRetraceEnd = 0x11,
                       kVerticalDisplayEnd = 0x12, kOffset = 0x13, kUnderlineLocation = 0x14,
                       kStartVerticalBlanking = 0x15, kEndVerticalBlanking = 0x16, kModeControl = 0x17,
                       kLineCompare = 0x18;
constexpr int kCount = 0x19;
// Overflow Register (index 07h): bit 8 or 9 of the vertical registers.
constexpr std::uint8_t kVerticalTotal8 = 0x01, kVerticalDisplayEnd8 = 0x02, kVerticalRetraceStart8 = 0x04,
                       kLineCompare8 = 0x10, kVerticalTotal9 = 0x20, kVerticalDisplayEnd9 = 0x40,
                       kVerticalRetraceStart9 = 0x80;
// Maximum Scan Line Register (index 09h).
constexpr std::uint8_t kMaxScanLineMask = 0x1F;
constexpr std::uint8_t kScanDoubling = 0x80;
// Cursor Start Register (index 0Ah), Cursor End Register (index 0Bh).
constexpr std::uint8_t kCursorScanLineMask = 0x1F;
constexpr std::uint8_t kCursorDisable = 0x20;
// Vertical Retrace End Register (index 11h).
constexpr std::uint8_t kRetraceEndMask = 0x0F;  // the low four bits of the line that ends it
constexpr std::uint8_t kDisableVerticalInterrupt = 0x20;
constexpr std::uint8_t kProtect = 0x80;         // 00h-07h read-only, but for 07h's line-compare bit
// Underline Location Register (index 14h).
constexpr std::uint8_t kDoublewordMode = 0x40;
// CRTC Mode Control Register (index 17h).
constexpr std::uint8_t kByteMode = 0x40;  // else word mode
}  // namespace crtc

// ---- Attribute controller registers (index and data at 3C0h, data read at 3C1h).
namespace ac {
constexpr std::uint8_t kModeControl = 0x10, kOverscanColor = 0x11, kColorPlaneEnable = 0x12,
                       kHorizontalPelPanning = 0x13, kColorSelect = 0x14;
constexpr int kCount = 0x15;
// Attribute Address Register (3C0h).
constexpr std::uint8_t kIndexMask = 0x1F;
constexpr std::uint8_t kPaletteAddressSource = 0x20;  // clear while the palette is loaded: no picture
// Palette Registers (indices 00h-0Fh): a 6-bit colour each.
constexpr std::uint8_t kPaletteMask = 0x3F;
// Attribute Mode Control Register (index 10h).
constexpr std::uint8_t kGraphics = 0x01;
constexpr std::uint8_t kLineGraphics = 0x04;  // the ninth dot of C0h-DFh repeats the eighth
constexpr std::uint8_t kBlink = 0x08;
constexpr std::uint8_t kColor8Bit = 0x40;  // 256 colours: two dots make one pixel
constexpr std::uint8_t kPalette54Select = 0x80;
// Color Plane Enable Register (index 12h).
constexpr std::uint8_t kPlaneEnableMask = 0x0F;
// Color Select Register (index 14h).
constexpr std::uint8_t kColor54Mask = 0x03;  // bits 5-4 of the colour with palette bits 5-4 select
constexpr std::uint8_t kColor76Mask = 0x0C;  // bits 7-6 of the colour
}  // namespace ac

// ---- DAC (3C6h mask, 3C7h read index and state, 3C8h write index, 3C9h data).
namespace dac {
constexpr std::uint8_t kComponentMask = 0x3F;  // six bits per component, red, green, blue
constexpr std::uint8_t kStateRead = 0x03;      // DAC State Register: the last index written was 3C7h
}  // namespace dac

}  // namespace vga
