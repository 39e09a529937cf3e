// The DAC: triplets through its ports, six bits a colour to eight.
#include <gtest/gtest.h>

#include "tests/platform/rig.h"

namespace {

using pctest::Rig;

TEST(Dac, WritesAndReadsTripletsWithAutoIncrement) {
    Rig rig;
    rig.setMode(0x13);
    const auto entry12 = rig.vga.dacEntry(12);
    rig.m.out8(0x3C8, 10);
    for (std::uint8_t v : {1, 2, 3, 4, 5, 6, 7}) rig.m.out8(0x3C9, v);  // 10, 11 and a third of 12
    EXPECT_EQ(rig.vga.dacEntry(10), (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(rig.vga.dacEntry(11), (std::array<std::uint8_t, 3>{4, 5, 6}));
    EXPECT_EQ(rig.vga.dacEntry(12), entry12);  // not complete yet
    EXPECT_EQ(rig.m.in8(0x3C7), 0x00);  // write mode
    rig.m.out8(0x3C7, 10);
    EXPECT_EQ(rig.m.in8(0x3C7), 0x03);  // read mode
    std::vector<int> back;
    for (int i = 0; i < 6; ++i) back.push_back(rig.m.in8(0x3C9));
    EXPECT_EQ(back, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Only six bits are kept; index 255 wraps to 0.
    rig.m.out8(0x3C8, 255);
    for (std::uint8_t v : {0xFF, 0x40, 0x3F, 9, 9, 9}) rig.m.out8(0x3C9, v);
    EXPECT_EQ(rig.vga.dacEntry(255), (std::array<std::uint8_t, 3>{0x3F, 0x00, 0x3F}));
    EXPECT_EQ(rig.vga.dacEntry(0), (std::array<std::uint8_t, 3>{9, 9, 9}));
}

TEST(Dac, SixBitsBecomeEightAsVShiftedTwoOrVShiftedFourAndTheMaskSelects) {
    Rig rig;
    rig.render();
    rig.setMode(0x13);
    rig.setColour(0x05, 63, 32, 1);
    rig.setColour(0x15, 0, 10, 20);
    for (int i = 0; i < 64; ++i) rig.poke(std::uint16_t(i), i < 32 ? 0x05 : 0x15);
    rig.vga.renderWhole();
    const auto& pic = rig.vga.picture();
    EXPECT_EQ(rig.pixel(pic, 0, 0), (std::array<std::uint8_t, 3>{255, 130, 4}));
    EXPECT_EQ(rig.pixel(pic, 40, 0), (std::array<std::uint8_t, 3>{0, 40, 81}));
    rig.m.out8(0x3C6, 0x0F);  // index 15h shows entry 05h
    rig.vga.renderWhole();
    EXPECT_EQ(rig.pixel(rig.vga.picture(), 40, 0), (std::array<std::uint8_t, 3>{255, 130, 4}));
    EXPECT_EQ(rig.m.in8(0x3C6), 0x0F);
}

}  // namespace
