// Key names for scripted input, and their set-1 make codes and ASCII codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct KeyCode {
    std::uint8_t scan = 0;   // set-1 make code; the break code is scan | 80h
    std::uint8_t ascii = 0;  // what the BIOS stores beside it (0 for keys without one)
};

// esc, enter, space, tab, backspace, a-z, 0-9, up, down, left, right, f1-f10.
std::optional<KeyCode> keyByName(std::string_view name);
// The names keyByName accepts, for messages.
std::string keyNames();
// Every one of those names, for a host that maps its own keys to them.
std::vector<std::string> everyKeyName();

}  // namespace pc
