// The intro's console text service: writes text at the cursor straight into
// the text screen (CR, LF and scrolling as a direct video service does), and
// echoes it to the host's standard output.
#pragma once

#include <string_view>

namespace crt {

// The unit's start-up: switches to 80x25 colour text when the display is in
// a mode other than 0-3 or 7, and takes the cursor from the BIOS.
void Start();
void Write(std::string_view text);
void WriteLn(std::string_view text = {});

}  // namespace crt
