// A PC with a bound machine and captured host output, for run-time tests.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "platform/pc.h"

namespace rtltest {

struct Machine {
    explicit Machine(pc::PcSettings settings = {}) : pc(std::make_unique<pc::Pc>(settings)), bind(pc->machine) {
        pc->hostStdout = [this](std::string_view s) { out.append(s); };
    }
    // The text screen's characters of one row, trailing blanks dropped.
    std::string textRow(int row) const {
        std::string s;
        for (int col = 0; col < 80; ++col) s.push_back(char(pc->machine.rawRead8(0xB8000u + unsigned(row * 80 + col) * 2)));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    std::unique_ptr<pc::Pc> pc;
    dos::Bind bind;
    std::string out;
};

// A fresh folder under the test binary's folder, removed at the end.
struct Folder {
    explicit Folder(const std::string& name);
    ~Folder();
    void write(const std::string& relative, const std::string& bytes) const;
    std::filesystem::path path;
};

// "Runtime error NNN at SSSS:OOOO." and CR LF, with upper-case hex digits.
inline bool isReportLine(const std::string& s, const std::string& code) {
    const std::string head = "Runtime error " + code + " at ";
    if (s.size() != head.size() + 12 || s.compare(0, head.size(), head) != 0) return false;
    for (std::size_t i = 0; i < 9; ++i) {
        const char c = s[head.size() + i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == 4 ? c != ':' : !hex) return false;
    }
    return s.compare(head.size() + 9, 3, ".\r\n") == 0;
}

}  // namespace rtltest
