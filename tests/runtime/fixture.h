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

}  // namespace rtltest
