/*
 * Translates key names into scan and ASCII codes: first by the table of named keys, then by rule
 * for single letters and digits, then for f1 to f10. Names match in lower case alone.
 * everyKeyName() walks the same table and ranges, while the text of keyNames() is written by hand
 * and has to be kept in step.
 */
#include "platform/keyboard/keys.h"

#include <array>
#include <cctype>

namespace pc {

namespace {

struct Named {
    std::string_view name;
    KeyCode code;
};

// f11 and f12 stand here because their codes do not continue the run of f1 to f10, which ends at
// 44h.
constexpr std::array<Named, 11> kSpecial{{
    {"esc", {0x01, 0x1B}},
    {"enter", {0x1C, 0x0D}},
    {"space", {0x39, 0x20}},
    {"tab", {0x0F, 0x09}},
    {"backspace", {0x0E, 0x08}},
    {"up", {0x48, 0x00}},
    {"down", {0x50, 0x00}},
    {"left", {0x4B, 0x00}},
    {"right", {0x4D, 0x00}},
    {"f11", {0x57, 0x00}},
    {"f12", {0x58, 0x00}},
}};

// Set-1 make codes of the letters a-z and the digits 1-9, 0.
constexpr std::array<std::uint8_t, 26> kLetters{0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

std::optional<KeyCode> keyByName(std::string_view name) {
    for (const auto& k : kSpecial)
        if (k.name == name) return k.code;
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') return KeyCode{kLetters[std::size_t(c - 'a')], std::uint8_t(c)};
        // The digit row runs from 02h for '1' to 0Ah for '9'; '0' comes after it at 0Bh.
        if (c >= '1' && c <= '9') return KeyCode{std::uint8_t(0x02 + (c - '1')), std::uint8_t(c)};
        if (c == '0') return KeyCode{0x0B, '0'};
    }
    // A lone "f" has already been returned as the letter.
    if (name.size() >= 2 && name[0] == 'f') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            n = n * 10 + (c - '0');
        }
        // f10 gives 3Bh + 9 = 44h.
        if (n >= 1 && n <= 10) return KeyCode{std::uint8_t(0x3B + n - 1), 0x00};
    }
    return std::nullopt;
}

std::string keyNames() { return "esc, enter, space, tab, backspace, a-z, 0-9, up, down, left, right, f1-f12"; }

std::vector<std::string> everyKeyName() {
    std::vector<std::string> names;
    for (const auto& k : kSpecial) names.emplace_back(k.name);
    for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    // Stops at 10, as f11 and f12 came with the table.
    for (int n = 1; n <= 10; ++n) names.push_back("f" + std::to_string(n));
    return names;
}

}  // namespace pc
