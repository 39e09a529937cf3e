#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdlib>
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

}  // namespace
