// The keyboard: scripted strokes at port 60h, the BIOS ring and INT 16h.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/keys.h"
#include "platform/pc.h"

namespace {

using pc::kMillisecond;
using pc::kSecond;

pc::PcSettings withPresses(std::vector<pc::KeyPress> presses) {
    pc::PcSettings s;
    s.presses = std::move(presses);
    return s;
}

pc::Regs int16(pc::Pc& p, std::uint8_t ah) {
    pc::Regs r;
    r.setAh(ah);
    p.machine.intr(0x16, r);
    return r;
}

std::uint16_t keyWord(const char* name) {
    const auto k = pc::keyByName(name);
    return std::uint16_t(k->scan << 8 | k->ascii);
}

void press(pc::Pc& p, const char* name) {
    const auto k = pc::keyByName(name);
    p.keyboard.hostKey(k->scan, true, k->ascii);
    p.keyboard.hostKey(k->scan, false, 0);
}

}  // namespace

// The list a host maps its keys by: every name of the message, each one a
// key of its own (esc ... right, f11, f12, a-z, 0-9, f1-f10: 11 + 26 + 10 + 10).
TEST(Keys, EveryNameIsAKeyOfItsOwn) {
    const std::vector<std::string> names = pc::everyKeyName();
    EXPECT_EQ(names.size(), 57u);
    std::set<std::string> distinctNames(names.begin(), names.end());
    std::set<std::uint8_t> scans;
    for (const auto& n : names) {
        const auto k = pc::keyByName(n);
        ASSERT_TRUE(k) << n;
        scans.insert(k->scan);
    }
    EXPECT_EQ(distinctNames.size(), names.size());
    EXPECT_EQ(scans.size(), names.size());
    for (const char* n : {"esc", "backspace", "right", "a", "z", "0", "9", "f1", "f10", "f11", "f12"})
        EXPECT_TRUE(distinctNames.count(n)) << n;
}

TEST(Keyboard, ScriptedPressAndReleaseAtPort60) {
    pc::Pc p(withPresses({{0x01, 0x1B, 2 * kSecond, 250 * kMillisecond}}));
    auto& m = p.machine;
    EXPECT_EQ(m.in8(0x60), 0x00);
    m.advanceTo(2 * kSecond - 1);
    EXPECT_EQ(m.in8(0x60), 0x00);
    m.advanceTo(2 * kSecond);
    EXPECT_EQ(m.in8(0x60), 0x01);
    m.advanceTo(2 * kSecond + 250 * kMillisecond - 1);
    EXPECT_EQ(m.in8(0x60), 0x01);  // the byte stays until the next event
    m.advanceTo(2 * kSecond + 250 * kMillisecond);
    EXPECT_EQ(m.in8(0x60), 0x81);
    EXPECT_EQ(p.keyboard.buffered(), std::vector<std::uint16_t>{0x011B});
}

TEST(Keyboard, PollingPort60JumpsToThePress) {
    pc::Pc p(withPresses({{0x01, 0x1B, 3 * kSecond, 100 * kMillisecond}}));
    auto& m = p.machine;
    int reads = 0;
    while (m.in8(0x60) != 0x01) ASSERT_LT(++reads, 100000);
    EXPECT_GE(m.now(), 3 * kSecond);
    EXPECT_LT(m.now(), 3 * kSecond + kMillisecond);
}

TEST(Keyboard, StatusPortShowsAByteWaiting) {
    pc::Pc p;
    auto& m = p.machine;
    EXPECT_EQ(m.in8(0x64) & 0x01, 0);
    p.keyboard.hostKey(0x1E, true, 'a');
    EXPECT_EQ(m.in8(0x64) & 0x01, 0);  // the BIOS handler took it
    EXPECT_EQ(m.in8(0x60), 0x1E);
}

TEST(Keyboard, RingKeepsOrderAndHoldsFifteenKeys) {
    pc::Pc p;
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q"};
    for (const char* n : names) press(p, n);
    std::vector<std::uint16_t> expected;
    for (int i = 0; i < 15; ++i) expected.push_back(keyWord(names[i]));
    EXPECT_EQ(p.keyboard.buffered(), expected);  // p and q were lost: the ring was full

    // AH=01h shows the oldest without taking it; AH=00h takes them in order.
    pc::Regs r = int16(p, 0x01);
    EXPECT_FALSE(r.flags & pc::Regs::kZero);
    EXPECT_EQ(r.ax, keyWord("a"));
    for (int i = 0; i < 15; ++i) EXPECT_EQ(int16(p, 0x00).ax, expected[std::size_t(i)]) << i;
    EXPECT_TRUE(int16(p, 0x01).flags & pc::Regs::kZero);

    // Round the ring again: the order survives the wrap at 40:3Eh.
    for (const char* n : {"1", "2", "3", "esc", "enter", "space"}) press(p, n);
    for (const char* n : {"1", "2", "3", "esc", "enter", "space"}) EXPECT_EQ(int16(p, 0x00).ax, keyWord(n)) << n;
    EXPECT_EQ(p.machine.rawRead16(pc::FarPtr{0x40, 0x80}), 0x1E);
    EXPECT_EQ(p.machine.rawRead16(pc::FarPtr{0x40, 0x82}), 0x3E);
}

TEST(Keyboard, ReadWaitsForTheNextKey) {
    pc::Pc p(withPresses({{0x1C, 0x0D, 1500 * kMillisecond, 100 * kMillisecond}}));
    EXPECT_EQ(int16(p, 0x00).ax, 0x1C0D);
    EXPECT_GE(p.machine.now(), 1500 * kMillisecond);
    EXPECT_LT(p.machine.now(), 1520 * kMillisecond);  // within a frame of the press
}

TEST(Keyboard, ReadWaitsWithInterruptsEnabledAndRestoresThem) {
    pc::Pc p(withPresses({{0x39, ' ', 1 * kSecond, 100 * kMillisecond}}));
    p.machine.cli();
    EXPECT_EQ(int16(p, 0x00).ax, 0x3920);
    EXPECT_FALSE(p.machine.interruptsEnabled());
}

TEST(Keyboard, ReadWithNoKeyComingSwitchesOff) {
    pc::Pc p;
    EXPECT_THROW(int16(p, 0x00), pc::PowerOff);
}

TEST(Keyboard, HostKeysWaitWhileInterruptsAreDisabled) {
    pc::Pc p;
    p.machine.cli();
    press(p, "x");
    EXPECT_TRUE(p.keyboard.buffered().empty());
    EXPECT_EQ(p.machine.in8(0x60), 0x00);
    p.machine.sti();
    EXPECT_EQ(p.keyboard.buffered(), std::vector<std::uint16_t>{keyWord("x")});
    EXPECT_EQ(p.machine.in8(0x60), 0x2D | 0x80);
}
