#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/run/run.h"
#include "tests/support/files.h"
#include "tests/support/wav.h"

namespace {

namespace fs = std::filesystem;
using testsupport::le32;
using testsupport::le64;

// What a command prints on its standard output.
std::string output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A silent show of this many seconds: its WAV is silence, left as holes in
// the file, so a run of hours costs no disk.
unsigned long long gSeconds = 0;
int silentShow() {
    dos::machine().advanceTo(pc::Ticks(gSeconds) * pc::kSecond);
    return 0;
}

int runSilent(unsigned long long seconds, const fs::path& wav) {
    gSeconds = seconds;
    const std::string path = wav.string();
    const char* argv[] = {"show", "--headless", "--no-player", "--wav", path.c_str()};
    testing::internal::CaptureStderr();
    const int status = host::run(5, argv, {"show", "", silentShow, {}});
    testing::internal::GetCapturedStderr();
    return status;
}

// The header of the file's first bytes.
std::string headerOf(const fs::path& file) {
    std::string h(testsupport::kWavHeader, '\0');
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        h.resize(std::fread(h.data(), 1, h.size(), f));
        std::fclose(f);
    }
    return h;
}

// A RIFF holds sizes of 32 bits: the data of 24347 s (4,294,810,800 bytes,
// 4,294,810,872 with the 72 of the header after the RIFF's size) still fits;
// that of 24348 s (4,294,987,200 bytes) no longer does, and the file is RF64
// with its sizes in the ds64 chunk, as ffmpeg writes it.
TEST(Wav, PastWhatARiffHoldsItIsRf64) {
    const testsupport::ScratchFolder scratch("wav-test");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path dir = scratch.path;
    const struct {
        unsigned long long seconds;
        bool rf64;
        std::uint64_t dataBytes;
    } cases[] = {{24347, false, 4294810800ull}, {24348, true, 4294987200ull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const fs::path wav = dir / ("day-" + std::to_string(c.seconds) + ".wav");
        ASSERT_EQ(runSilent(c.seconds, wav), 0);
        EXPECT_EQ(fs::file_size(wav), testsupport::kWavHeader + c.dataBytes);
        struct stat st;
        ASSERT_EQ(stat(wav.c_str(), &st), 0);
        EXPECT_LT(std::uint64_t(st.st_blocks) * 512, 64u << 20) << "the silence takes disk";
        const std::string h = headerOf(wav);
        ASSERT_EQ(h.size(), testsupport::kWavHeader);
        EXPECT_EQ(h.substr(8, 4), "WAVE");
        EXPECT_EQ(h.substr(48, 4), "fmt ");
        EXPECT_EQ(h.substr(72, 4), "data");
        if (c.rf64) {
            EXPECT_EQ(h.substr(0, 4), "RF64");
            EXPECT_EQ(le32(h, 4), 0xFFFFFFFFu);
            EXPECT_EQ(h.substr(12, 4), "ds64");
            EXPECT_EQ(le32(h, 16), 28u);
            EXPECT_EQ(le64(h, 20), c.dataBytes + 72);
            EXPECT_EQ(le64(h, 28), c.dataBytes);
            EXPECT_EQ(le64(h, 36), c.dataBytes / 4);
            EXPECT_EQ(le32(h, 44), 0u);
            EXPECT_EQ(le32(h, 76), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(h.substr(0, 4), "RIFF");
            EXPECT_EQ(le32(h, 4), c.dataBytes + 72);
            EXPECT_EQ(h.substr(12, 4), "JUNK");
            EXPECT_EQ(le32(h, 76), c.dataBytes);
        }
        // ffmpeg reads the whole length.
        EXPECT_EQ(output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + wav.string() + "'"),
                  std::to_string(c.seconds) + ".000000\n");
        fs::remove(wav);
    }
}

}  // namespace
