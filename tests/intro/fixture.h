// A fresh PC bound for the intro's code, with helpers to look at its screen
// and to run code that may stop the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "intro/pictures.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/runtime/runtime.h"

namespace intro_test {

// A folder of its own for one test's files, removed afterwards.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("intro-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                 (info ? info->name() : "x"));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(path_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

private:
    std::filesystem::path path_;
};

inline pc::PcSettings settingsIn(const std::filesystem::path& dir, bool mouse = true, bool player = true) {
    pc::PcSettings s;
    s.dir = dir.string();
    s.mouse = mouse;
    s.player = player;
    return s;
}

struct IntroPc {
    explicit IntroPc(const pc::PcSettings& s = {}) : pc(std::make_unique<pc::Pc>(s)), bind(pc->machine) {}

    // Runs `code`; the exit status of a stop, or nothing when it returned.
    std::optional<int> run(const std::function<void()>& code) {
        try {
            code();
        } catch (const pc::ProgramExit& e) {
            return e.status;
        }
        return std::nullopt;
    }
    // The two picture halves, as the scene script takes them.
    void allocateHalves() {
        intro::PicTop = rtl::GetMem(intro::kHalfSize);
        intro::PicBottom = rtl::GetMem(intro::kHalfSize);
    }
    std::uint8_t picture(int x, int row) {
        const pc::FarPtr half = row < 120 ? intro::PicTop : intro::PicBottom;
        return pc->machine.rawRead8((half + ((row % 120) * 360 + x)).linear());
    }
    void setPicture(int x, int row, std::uint8_t v) {
        const pc::FarPtr half = row < 120 ? intro::PicTop : intro::PicBottom;
        pc->machine.rawWrite8((half + ((row % 120) * 360 + x)).linear(), v);
    }
    // Pixel (x, y) of the 360x480 planar screen.
    std::uint8_t tweaked(int x, int y) const {
        return pc->vga.planeByte(x & 3, std::uint16_t(y * 90 + x / 4));
    }
    // Pixel (x, y) of mode 13h.
    std::uint8_t linear13(int x, int y) const {
        const int o = y * 320 + x;
        return pc->vga.planeByte(o & 3, std::uint16_t(o & ~3));
    }

    std::unique_ptr<pc::Pc> pc;
    dos::Bind bind;
};

}  // namespace intro_test
