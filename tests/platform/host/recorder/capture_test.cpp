// A recording started and stopped by the window's key in the middle of a run:
// picture and sound from the key's frame start to the stop's, of the same
// length and in step. The run here is a 59.94 Hz picture, black until frame
// 61 and white from it, with sound that is silent until that frame's start
// and a loud square wave from it; the file is read back with ffprobe and
// ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/recorder/capture.h"
#include "platform/sound/sound_out.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 32, kH = 24;
constexpr int kStart = 37, kWhite = 61, kStop = 97, kLast = 120;  // frame numbers
constexpr std::int16_t kLoud = 8000;
constexpr std::size_t kChunk = 512;  // sample frames a block of sound

// Frame k is on screen from kStart(k) to kStart(k + 1): 100 / 5994 s a frame.
pc::Ticks frameStart(int k) { return pc::Ticks(k) * pc::kSecond * 100 / 5994; }

// What a command prints on its standard output, bounded.
std::string output(const std::string& command) {
    std::string out;
    FILE* p = popen(("timeout 60 " + command).c_str(), "r");
    if (!p) return out;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = pclose(p);
    if (status != 0) ADD_FAILURE() << command << ": status " << status << " (124: did not end within 60 s)";
    return out;
}

TEST(Capture, ARecordingStartedMidRunHasItsSoundAndPictureInStep) {
    const testsupport::ScratchFolder scratch("capture-test");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path dir = scratch.path;

    host::RecordSettings base;
    base.width = 64;
    base.height = 48;
    base.quality = 0;
    host::Capture capture(base, dir.string(), "show");

    std::vector<std::uint8_t> black(kW * kH * 3, 0), white(kW * kH * 3, 255), rows(kH, 1);
    const std::int64_t loudFrom = pc::SoundOut::frameAt(frameStart(kWhite));
    std::int64_t soundDone = 0;  // sample frames handed over
    std::string message;
    for (int k = 0; k <= kLast; ++k) {
        // The key is seen in the frame before: the recording starts, or stops,
        // where the next frame starts.
        if (k == kStart || k == kStop) {
            ASSERT_TRUE(capture.toggle(frameStart(k), message)) << message;
        }
        // The sound up to the frame's end, in blocks that do not meet frame starts.
        while (pc::SoundOut::timeOf(soundDone) < frameStart(k + 1)) {
            std::vector<std::int16_t> block(2 * kChunk);
            for (std::size_t i = 0; i < kChunk; ++i) {
                const std::int64_t n = soundDone + std::int64_t(i);
                const std::int16_t v = n < loudFrom ? 0 : (n / 50) % 2 ? kLoud : std::int16_t(-kLoud);
                block[2 * i] = block[2 * i + 1] = v;
            }
            capture.sound(pc::SoundOut::timeOf(soundDone), block.data(), kChunk);
            soundDone += kChunk;
        }
        pc::Frame f;
        f.number = std::uint64_t(k);
        f.end = frameStart(k + 1);
        f.width = kW;
        f.height = kH;
        f.rgb = (k < kWhite ? black : white).data();
        f.rowsChanged = rows.data();
        capture.frame(f, frameStart(k));
    }
    std::string error;
    ASSERT_TRUE(capture.stop(frameStart(kLast + 1), error)) << error;
    EXPECT_FALSE(capture.active());

    const std::string file = (dir / "show-0001.mp4").string();
    ASSERT_TRUE(fs::exists(file)) << message;
    const double seconds = double(frameStart(kStop) - frameStart(kStart)) / double(pc::kSecond);  // 60 frames
    const double whiteAt = double(frameStart(kWhite) - frameStart(kStart)) / double(pc::kSecond);  // 24 frames in

    // The picture: one video frame per frame recorded, the first white one at
    // 24 frames.
    const std::string luma = output("ffmpeg -v error -i '" + file + "' -fps_mode passthrough -f rawvideo -pix_fmt gray -");
    const std::size_t frameBytes = std::size_t(base.width) * base.height;
    ASSERT_EQ(luma.size(), std::size_t(kStop - kStart) * frameBytes);
    int firstWhite = -1;
    for (int i = 0; i < kStop - kStart; ++i) {
        const auto middle = std::uint8_t(luma[std::size_t(i) * frameBytes + frameBytes / 2 + std::size_t(base.width) / 2]);
        if (middle > 128) {
            firstWhite = i;
            break;
        }
    }
    EXPECT_EQ(firstWhite, kWhite - kStart);
    const std::string pts = output("ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 '" +
                                   file + "'");
    std::vector<double> times;
    for (const char* p = pts.c_str(); *p;) {
        char* end = nullptr;
        times.push_back(std::strtod(p, &end));
        p = *end ? end + 1 : end;
    }
    std::sort(times.begin(), times.end());
    ASSERT_EQ(times.size(), std::size_t(kStop - kStart));
    EXPECT_NEAR(times.front(), 0.0, 1e-4);
    EXPECT_NEAR(times[std::size_t(kWhite - kStart)], whiteAt, 1e-4);

    // The sound: as long as the picture, within an AAC frame (1024 sample
    // frames), and loud from the first white frame's time, within 1.5 ms.
    const std::string pcm = output("ffmpeg -v error -i '" + file + "' -f s16le -ac 2 -ar 44100 -");
    const std::size_t samples = pcm.size() / 4;
    const double expected = seconds * pc::SoundOut::kRate;  // 44144.1
    EXPECT_NEAR(double(samples), expected, 1024) << "sample frames in the file";
    std::int64_t onset = -1;
    for (std::size_t i = 0; i < samples; ++i) {
        std::int16_t left;
        std::memcpy(&left, pcm.data() + 4 * i, 2);
        if (std::abs(left) > kLoud / 2) {
            onset = std::int64_t(i);
            break;
        }
    }
    EXPECT_NEAR(double(onset), whiteAt * pc::SoundOut::kRate, 66) << "the sound turns loud where the picture turns white";
    // Both streams last the recording, to the millisecond (the last AAC frame
    // is decoded whole above; the file's own durations are exact).
    for (const char* stream : {"v", "a"}) {
        const std::string duration = output(std::string("ffprobe -v error -select_streams ") + stream +
                                            " -show_entries stream=duration -of csv=p=0 '" + file + "'");
        EXPECT_NEAR(std::strtod(duration.c_str(), nullptr), seconds, 1e-3) << stream << ": " << duration;
    }
}

}  // namespace
