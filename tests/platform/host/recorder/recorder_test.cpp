#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/recorder/recorder.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;


// What cannot be recorded is said before anything runs, and leaves no file.
TEST(Recorder, RefusesWhatItCannotWriteWithAReason) {
    const testsupport::ScratchFolder scratch("recorder-test");
    const fs::path& dir = scratch.path;
    struct Case {
        std::string file, encoder, says;
    };
    const Case cases[] = {
        {"a.webm", "libx264", "unknown format"},
        {"no/such/folder/a.mp4", "libx264", "cannot write"},
        {"a.mp4", "no-such-encoder", "no no-such-encoder encoder"},
    };
    for (const Case& c : cases) {
        host::RecordSettings s;
        s.path = (dir / c.file).string();
        s.videoEncoder = c.encoder;
        std::string error;
        EXPECT_EQ(host::Recorder::open(s, error), nullptr) << c.file;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(s.path)) << c.file;
    }
}

// The luma plane of the first video frame of a file, or empty.
std::vector<std::uint8_t> firstLuma(const std::string& path, int& width, int& height) {
    std::vector<std::uint8_t> luma;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return luma;
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* decoder = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (decoder && avcodec_parameters_to_context(decoder, format->streams[index]->codecpar) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
        bool got = false;
        while (!got && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
                got = avcodec_receive_frame(decoder, frame) >= 0;
            av_packet_unref(packet);
        }
        if (!got && avcodec_send_packet(decoder, nullptr) >= 0) got = avcodec_receive_frame(decoder, frame) >= 0;
        if (got) {
            width = frame->width;
            height = frame->height;
            for (int y = 0; y < height; ++y)
                luma.insert(luma.end(), frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0],
                            frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0] + width);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return luma;
}

// A recording started in the middle of a run (the window's key) gets frames
// whose rows are marked changed against a frame it never saw: its first
// picture is still drawn whole.
TEST(Recorder, TheFirstFrameIsDrawnWholeWhateverRowsChanged) {
    const testsupport::ScratchFolder scratch("recorder-test");
    const fs::path& dir = scratch.path;
    constexpr int kW = 32, kH = 24;
    std::vector<std::uint8_t> red(kW * kH * 3), rows(kH, 0);
    for (std::size_t i = 0; i < red.size(); i += 3) red[i] = 200;
    rows[0] = 1;  // only the top row differs from the frame before
    pc::Frame f;
    f.width = kW;
    f.height = kH;
    f.rgb = red.data();
    f.rowsChanged = rows.data();
    f.end = pc::kSecond / 60;

    host::RecordSettings s;
    s.path = (dir / "mid-run.mp4").string();
    s.width = 64;
    s.height = 48;
    s.quality = 0;
    s.origin = 0;
    std::string error;
    auto recorder = host::Recorder::open(s, error);
    ASSERT_TRUE(recorder) << error;
    recorder->frame(f, 0);
    ASSERT_TRUE(recorder->finish(f.end, error)) << error;

    int w = 0, h = 0;
    const std::vector<std::uint8_t> luma = firstLuma(s.path, w, h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    // BT.709 studio-range luma of (200, 0, 0): 16 + 200 * 0.2126 * 219 / 255.
    for (int y : {0, h / 2, h - 1}) EXPECT_NEAR(luma[std::size_t(y) * w + w / 2], 52.5, 2.0) << "row " << y;
}

// A file that stops taking what is written (a full disk; here, the largest
// file the process may write) is said at the end, whichever of the encoders'
// threads met it first; the run is never held up, however much it hands over
// after the failure.
TEST(Recorder, AFailedWriteIsSaidAtTheEndAndTheRunGoesOn) {
    const testsupport::ScratchFolder scratch("recorder-test");
    constexpr int kW = 64, kH = 48;
    std::vector<std::uint8_t> rgb(kW * kH * 3);
    std::uint32_t seed = 1;
    host::RecordSettings s;
    s.path = (scratch.path / "short.mp4").string();
    s.width = 320;
    s.height = 240;
    s.quality = 0;  // noise, losslessly: the limit is passed within a few frames
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    limit.rlim_cur = 256 * 1024;
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string error;
    auto recorder = host::Recorder::open(s, error);
    ASSERT_TRUE(recorder) << error;
    // Four seconds at 60 Hz, each frame with its sound: far more than the
    // queues between the run and the threads hold.
    constexpr std::size_t kSamples = 735;
    std::vector<std::int16_t> sound(2 * kSamples);
    for (int n = 0; n < 240; ++n) {
        for (auto& b : rgb) b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
        for (auto& v : sound) v = std::int16_t((seed = seed * 1103515245u + 12345u) >> 16);
        pc::Frame f;
        f.width = kW;
        f.height = kH;
        f.rgb = rgb.data();
        const pc::Ticks start = pc::kSecond * n / 60;
        f.end = pc::kSecond * (n + 1) / 60;
        recorder->frame(f, start);
        recorder->sound(start, sound.data(), kSamples);
    }
    const bool finished = recorder->finish(pc::kSecond * 4, error);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(finished);
    EXPECT_NE(error.find("writing '" + s.path + "' failed"), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
}

}  // namespace
