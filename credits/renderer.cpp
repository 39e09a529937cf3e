/*
 * Draws by storing bytes straight into video memory. The ball's picture is turned at compile time
 * into a bit mask, then into pixel offsets, then into runs of adjacent pixels, so drawing a ball
 * is one fill per run at a base offset. Big letters reuse DrawBall for each set bit of a glyph.
 * Erasing works on whole rectangles instead, so whatever else lies inside them has to be drawn
 * again afterwards.
 */
#include "credits/renderer.h"

#include <string_view>

#include "credits/font8x8.h"
#include "platform/dos.h"
#include "platform/memory_map.h"
#include "platform/vga/registers.h"

namespace credits {

namespace {

using vga::port::kInputStatus1;
using vga::status1::kVerticalRetrace;
constexpr std::uint16_t kWordAreaStart = kWordAreaTop * kScreenWidth;  // 38400
constexpr std::uint16_t kWordAreaBytes = 80 * kScreenWidth;            // 25600

// The ball as it looks: "X" drawn, "." left as it is.
constexpr std::string_view kBallPicture[kBallBox] = {
    "................",  //
    ".....XXXXXX.....",  //
    "...XXXXXXXXXX...",  //
    "..XXX.XXXXXXXX..",  //
    "..XX..XXXXXXXX..",  //
    ".XX..XXXXXXXXXX.",  //
    ".XX.XXXXXXXXXXX.",  //
    ".XXXXXXXXXXXXXX.",  //
    ".XXXXXXXXXXXXXX.",  //
    ".XXXXXXXXXXXXXX.",  //
    ".XXXXXXXXXXXXXX.",  //
    "..XXXXXXXXXXXX..",  //
    "..XXXXXXXXXXXX..",  //
    "...XXXXXXXXXX...",  //
    ".....XXXXXX.....",  //
    "................",  //
};

// Column c sets bit 15 - c: row 1, with columns 5 to 10 drawn, becomes 07E0h.
constexpr std::array<std::uint16_t, kBallBox> MaskFromPicture() {
    std::array<std::uint16_t, kBallBox> mask{};
    for (int r = 0; r < kBallBox; ++r)
        for (int c = 0; c < kBallBox; ++c)
            if (kBallPicture[r][c] == 'X') mask[r] = std::uint16_t(mask[r] | (0x8000u >> c));
    return mask;
}

constexpr std::array<std::uint16_t, kBallBox> kBallMask = MaskFromPicture();

// Offsets of the drawn pixels from the box's base, 320 * r + c, row by row.
constexpr std::array<std::uint16_t, kBallPixels> BallOffsets() {
    std::array<std::uint16_t, kBallPixels> offsets{};
    int n = 0;
    for (int r = 0; r < kBallBox; ++r)
        for (int c = 0; c < kBallBox; ++c)
            if (kBallMask[r] & (0x8000u >> c)) offsets[n++] = std::uint16_t(kScreenWidth * r + c);
    return offsets;
}

constexpr int CountPixels() {
    int n = 0;
    for (std::uint16_t row : kBallMask)
        for (int c = 0; c < kBallBox; ++c) n += (row >> c) & 1;
    return n;
}
// The offset table has exactly this many elements; with fewer pixels its tail would stay 0 and
// draw a stray dot at the box's corner.
static_assert(CountPixels() == kBallPixels, "the ball has 158 pixels");
static_assert((kBallMask[0] | kBallMask[15]) == 0, "rows 0 and 15 of the box stay clear");

constexpr std::array<std::uint16_t, kBallPixels> kBallOffsets = BallOffsets();

// The same pixels as spans of a row, in the same order: offset and length.
using dos::Span;
// A run ends wherever the next offset is not one higher. Row 3 has two: 962 to 964, then 966 to
// 973 after the gap at column 5.
constexpr int CountSpans() {
    int n = 0;
    for (int i = 0; i < kBallPixels; ++i) n += i == 0 || kBallOffsets[i] != kBallOffsets[i - 1] + 1;
    return n;
}
constexpr std::array<Span, CountSpans()> BallSpans() {
    std::array<Span, CountSpans()> spans{};
    // Starts at -1 so that the first pixel opens span 0; each span opens with length 0 and its
    // first pixel is counted like the rest.
    int n = -1;
    for (int i = 0; i < kBallPixels; ++i) {
        if (i == 0 || kBallOffsets[i] != kBallOffsets[i - 1] + 1) spans[++n] = Span{kBallOffsets[i], 0};
        ++spans[n].length;
    }
    return spans;
}
constexpr std::array<Span, CountSpans()> kBallSpans = BallSpans();

// The box's base offset: only the low 8 bits of y count, and the sum wraps
// at 64 KiB.
constexpr std::uint16_t BoxBase(std::uint16_t x, std::uint16_t y) {
    // Row 80 at x = 130 gives 25730; row 255 at x = 0 gives 81600, which wraps to 16064.
    return std::uint16_t(x + kScreenWidth * (y & 0xFF));
}

}  // namespace

const std::array<std::uint16_t, kBallBox> BallMask = kBallMask;

void DrawBall(std::uint16_t x, std::uint16_t y) {
    const std::uint16_t base = BoxBase(x, y);
    // Pixels outside the spans are left untouched, which lets the overlapping balls of a letter
    // join without cutting into each other.
    dos::repStosbSpans(dos::FarPtr{pc::segment::kGraphics, base}, kBallSpans.data(), kBallSpans.size(), kBallColour);
}

void EraseBall(std::uint16_t x, std::uint16_t y) {
    const std::uint16_t base = BoxBase(x, y);
    // Each row is 8 words, and multiplying by 0101h puts the colour in both bytes of a word. The
    // row's offset is cut to 16 bits, so it wraps as the base does.
    for (int r = 0; r < kBallBox; ++r)
        dos::repStosw(dos::FarPtr{pc::segment::kGraphics, std::uint16_t(base + kScreenWidth * r)}, kBackground * 0x0101,
                      kBallBox / 2);
}

void ClearWordArea() {
    // 12800 words from offset 38400 end at 63999, the last visible pixel.
    dos::repStosw(dos::FarPtr{pc::segment::kGraphics, kWordAreaStart}, kBackground * 0x0101, kWordAreaBytes / 2);
}

void DrawBigLetter(std::uint16_t x, std::uint16_t y, std::uint8_t code) {
    // i counts columns from the left and j rows from the top. Steps of 8 under a 16-pixel box make
    // neighbours overlap by half; from y = 120 the lowest box ends at row 191, within what
    // ClearWordArea clears.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            if (GlyphRow(code, j) & (0x80 >> i)) DrawBall(std::uint16_t(x + 8 * i), std::uint16_t(y + 8 * j));
}

void WaitRetraceStart() {
    // A retrace already under way is waited out first; without this, a short pass could return
    // twice within the same retrace and the loop would outrun the screen.
    while (dos::inp(kInputStatus1) & kVerticalRetrace) {
    }
    while (!(dos::inp(kInputStatus1) & kVerticalRetrace)) {
    }
}

}  // namespace credits
