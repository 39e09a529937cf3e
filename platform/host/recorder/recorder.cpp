#include "platform/host/recorder/recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <time.h>
#include <thread>
#include <vector>

#include "platform/host/view/view_image.h"
#include "platform/sound/sound_out.h"

namespace host {

namespace {

constexpr AVRational kVideoTimeBase{1, 90000};
constexpr AVRational kAudioTimeBase{1, pc::SoundOut::kRate};
constexpr int kAudioBitRate = 192000;
constexpr int kEncoderThreads = 6;

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A queue that holds at most `capacity` items: put waits while it is full,
// and once it has waited, until the queue is down to a sixth, so that a fast
// producer wakes once for a few items rather than for each. A waiting side is
// woken after the lock is let go, so that it does not wake only to wait for it.
template <class T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity), low_(capacity / 6) {}
    void put(T item) {
        std::unique_lock lock(mutex_);
        if (items_.size() >= capacity_) {
            putWaiting_ = true;
            notFull_.wait(lock, [&] { return items_.size() <= low_; });
            putWaiting_ = false;
        }
        items_.push_back(std::move(item));
        const bool wake = takeWaiting_;
        lock.unlock();
        if (wake) notEmpty_.notify_one();
    }
    T take() {
        std::unique_lock lock(mutex_);
        if (items_.empty()) {
            takeWaiting_ = true;
            notEmpty_.wait(lock, [&] { return !items_.empty(); });
            takeWaiting_ = false;
        }
        T item = std::move(items_.front());
        items_.pop_front();
        const bool wake = putWaiting_ && items_.size() <= low_;
        lock.unlock();
        if (wake) notFull_.notify_one();
        return item;
    }

private:
    std::size_t capacity_, low_;
    std::mutex mutex_;
    std::condition_variable notFull_, notEmpty_;
    bool putWaiting_ = false, takeWaiting_ = false;
    std::deque<T> items_;
};

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// What the run hands the view thread: a frame at its native size, or the end.
struct Input {
    enum Kind { kFrame, kEnd } kind = kEnd;
    pc::Ticks start = 0;
    int width = 0, height = 0;
    bool changed = true;
    std::vector<std::uint8_t> rgb, rowsChanged;
};

// What the video encoder takes: a picture in the stream's format, or the end.
struct Encodable {
    Input::Kind kind = Input::kEnd;
    pc::Ticks start = 0;
    FramePtr picture;
};

// What the run hands the sound thread: a block of sound, the start of a frame
// (sound is encoded up to it), or the end.
struct SoundInput {
    enum Kind { kSound, kFrame, kEnd } kind = kEnd;
    pc::Ticks start = 0;
    std::vector<std::int16_t> samples;
};

// Y'CbCr of black, packed as the view packs pixels (Y' in the red byte).
constexpr std::uint32_t kBlackYCbCr = (16u << 16) | (128u << 8) | 128u;

// A row of RGB24 to Y'CbCr bytes (BT.709, studio range), in 16.16 fixed point.
__attribute__((target_clones("avx2", "default"))) void toYCbCrRow(const std::uint8_t* __restrict from,
                                                                 std::uint8_t* __restrict to, int n) {
    constexpr int kR = 11966, kG = 40254, kB = 4064;              // 219/255 of 0.2126, 0.7152, 0.0722
    constexpr int kUr = -6596, kUg = -22189, kUb = 28785;         // 224/255 of -0.1146, -0.3854, 0.5
    constexpr int kVr = 28785, kVg = -26145, kVb = -2640;         // 224/255 of 0.5, -0.4542, -0.0458
    for (int x = 0; x < n; ++x) {
        const int r = from[3 * x], g = from[3 * x + 1], b = from[3 * x + 2];
        to[3 * x] = std::uint8_t(((16 << 16) + kR * r + kG * g + kB * b + 32768) >> 16);
        to[3 * x + 1] = std::uint8_t(((128 << 16) + kUr * r + kUg * g + kUb * b + 32768) >> 16);
        to[3 * x + 2] = std::uint8_t(((128 << 16) + kVr * r + kVg * g + kVb * b + 32768) >> 16);
    }
}

// A frame of RGB24 into `to`, the frame in Y'CbCr, which keeps the other rows
// from the frame before; with `rows` (a flag per row) only flagged rows. A row
// equal to the one above takes that one's bytes.
void toYCbCr(const std::uint8_t* from, std::uint8_t* to, int width, int height, const std::uint8_t* rows) {
    const std::size_t stride = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        if (rows && !rows[y]) continue;
        const std::uint8_t* row = from + std::size_t(y) * stride;
        std::uint8_t* out = to + std::size_t(y) * stride;
        if (y > 0 && std::memcmp(row, row - stride, stride) == 0) {
            std::memcpy(out, out - stride, stride);
        } else {
            toYCbCrRow(row, out, width);
        }
    }
}

// A view row's packed Y'CbCr pixels: its Y' bytes, from pixel `from` on.
void lumaPixels(const std::uint32_t* row, std::uint8_t* out, int from, int w) {
    for (int x = from; x < w; ++x) out[x] = std::uint8_t(row[x] >> 16);
}

#if defined(__x86_64__)
// 32 pixels at a time: each vector's Y' bytes to its own place in the lanes,
// the four ORed, the lanes' groups of four put in order.
__attribute__((target("avx2"))) void lumaAvx2(const std::uint32_t* row, std::uint8_t* out, int w) {
    const __m256i s0 = _mm256_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                        2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i s1 = _mm256_setr_epi8(-1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                        -1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i s2 = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1,  //
                                        -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1);
    const __m256i s3 = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, 14,  //
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, 14);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 32 <= w; x += 32) {
        const auto* p = reinterpret_cast<const __m256i*>(row + x);
        const __m256i v =
            _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(_mm256_loadu_si256(p), s0),
                                            _mm256_shuffle_epi8(_mm256_loadu_si256(p + 1), s1)),
                            _mm256_or_si256(_mm256_shuffle_epi8(_mm256_loadu_si256(p + 2), s2),
                                            _mm256_shuffle_epi8(_mm256_loadu_si256(p + 3), s3)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permutevar8x32_epi32(v, order));
    }
    lumaPixels(row, out, x, w);
}
#endif

// A view row's packed Y'CbCr pixels: its Y' bytes.
void lumaRow(const std::uint32_t* row, std::uint8_t* out, int w) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return lumaAvx2(row, out, w);
#endif
    lumaPixels(row, out, 0, w);
}

// Two view rows' chroma: the mean of each 2 x 2, from chroma pixel `from` on.
void chromaPixels(const std::uint32_t* a, const std::uint32_t* b, std::uint8_t* cb, std::uint8_t* cr, int from,
                  int w2) {
    for (int x = from; x < w2; ++x) {
        const std::uint32_t p0 = a[2 * x], p1 = a[2 * x + 1], p2 = b[2 * x], p3 = b[2 * x + 1];
        cb[x] = std::uint8_t((((p0 >> 8) & 255) + ((p1 >> 8) & 255) + ((p2 >> 8) & 255) + ((p3 >> 8) & 255) + 2) >> 2);
        cr[x] = std::uint8_t(((p0 & 255) + (p1 & 255) + (p2 & 255) + (p3 & 255) + 2) >> 2);
    }
}

#if defined(__x86_64__)
// Eight pixels of two rows: each lane's four pixels have their Cr, Cb and Y'
// bytes put side by side, and neighbours' bytes summed in pairs. Per lane, the
// words: Cr of pixels 0+1 and 2+3, Cb of 0+1 and 2+3 (both rows), then Y'.
__attribute__((target("avx2"))) inline __m256i pairSums(const std::uint32_t* pa, const std::uint32_t* pb) {
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, -1, -1, -1, -1,  //
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, -1, -1, -1, -1);
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i sa = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa)), order);
    const __m256i sb = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb)), order);
    return _mm256_add_epi16(_mm256_maddubs_epi16(sa, ones), _mm256_maddubs_epi16(sb, ones));
}

// 16 chroma pixels at a time.
__attribute__((target("avx2"))) void chromaAvx2(const std::uint32_t* a, const std::uint32_t* b, std::uint8_t* cb,
                                                std::uint8_t* cr, int w2) {
    const __m256i two = _mm256_set1_epi16(2);
    // Words of the packed results, lane 0's then lane 1's, into pixel order.
    const __m256i words = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                           0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    int x = 0;
    for (; x + 16 <= w2; x += 16) {
        const std::uint32_t* pa = a + 2 * x;
        const std::uint32_t* pb = b + 2 * x;
        const __m256i m0 = pairSums(pa, pb), m1 = pairSums(pa + 8, pb + 8), m2 = pairSums(pa + 16, pb + 16),
                      m3 = pairSums(pa + 24, pb + 24);
        const __m256i p01 = _mm256_unpacklo_epi32(m0, m1), p23 = _mm256_unpacklo_epi32(m2, m3);
        const __m256i crs = _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(p01, p23), two), 2);
        const __m256i cbs = _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpackhi_epi64(p01, p23), two), 2);
        // Lane 0: Cr, Cb of pixels 0-1, 4-5, 8-9, 12-13; lane 1: 2-3, 6-7, ...
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(crs, cbs), 0xD8);
        const __m256i out = _mm256_shuffle_epi8(packed, words);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x), _mm256_castsi256_si128(out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x), _mm256_extracti128_si256(out, 1));
    }
    chromaPixels(a, b, cb, cr, x, w2);
}
#endif

// Two view rows' chroma: the mean of each 2 x 2.
void chromaRow(const std::uint32_t* a, const std::uint32_t* b, std::uint8_t* cb, std::uint8_t* cr, int w2) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return chromaAvx2(a, b, cb, cr, w2);
#endif
    chromaPixels(a, b, cb, cr, 0, w2);
}

// The view's packed Y'CbCr pixels into a picture's 4:2:0 planes, for the view
// rows of one drawing: their Y' as each is drawn, and the chroma of a pair of
// rows (the mean of 2 x 2) once both are final. Rows between two drawn ones
// are made again too, so that the planes are made for the whole span from
// the first row drawn to the last, as `finish` ends them.
class PlaneWriter final : public Scaler::RowSink {
public:
    PlaneWriter(const ViewImage& view, AVFrame& picture)
        : view_(view), px_(view.pixels()), w_(view.width()), h_(view.height()), f_(picture) {}

    void rows(int first, int end) override {
        if (yEnd_ > 0 && first > yEnd_) first = yEnd_;  // the rows between
        if (yEnd_ == 0) yFirst_ = first;
        luma(first, end, yEnd_ > 0 && first == yEnd_);
        yEnd_ = end;
        // Pairs below `end` are final; the one `end` is in waits for it.
        if (cEnd_ == 0) cFirst_ = cEnd_ = first / 2;
        chroma(cEnd_, end / 2, cEnd_ > cFirst_);
        cEnd_ = std::max(cEnd_, end / 2);
    }

    // The planes of view rows first..end-1 (the chroma of the pairs they touch)
    // that no row drawn has made yet.
    void finish(int first, int end) {
        if (yEnd_ == 0) {
            luma(first, end, false);
            chroma(first / 2, (end + 1) / 2, false);
            return;
        }
        luma(first, yFirst_, false);
        luma(yEnd_, end, true);
        chroma(first / 2, cFirst_, false);
        chroma(cEnd_, (end + 1) / 2, cEnd_ > cFirst_ || first / 2 < cFirst_);
    }

private:
    // Rows first..end-1; `after`: the row before first is made already. A row
    // the same as the one before it takes that one's bytes.
    void luma(int first, int end, bool after) {
        for (int y = first; y < end; ++y) {
            std::uint8_t* out = f_.data[0] + std::ptrdiff_t(y) * f_.linesize[0];
            if ((after || y > first) && view_.repeatsAbove(y)) {
                std::memcpy(out, out - f_.linesize[0], std::size_t(w_));
            } else {
                lumaRow(px_ + std::size_t(y) * w_, out, w_);
            }
        }
    }
    // Chroma rows first..end-1; `after`: the chroma row before first is made
    // already. A pair of rows the same as the pair before takes its bytes.
    void chroma(int first, int end, bool after) {
        end = std::min(end, h_ / 2);
        for (int y = first; y < end; ++y) {
            std::uint8_t* cb = f_.data[1] + std::ptrdiff_t(y) * f_.linesize[1];
            std::uint8_t* cr = f_.data[2] + std::ptrdiff_t(y) * f_.linesize[2];
            if ((after || y > first) && view_.repeatsAbove(2 * y - 1) && view_.repeatsAbove(2 * y) &&
                view_.repeatsAbove(2 * y + 1)) {
                std::memcpy(cb, cb - f_.linesize[1], std::size_t(w_ / 2));
                std::memcpy(cr, cr - f_.linesize[2], std::size_t(w_ / 2));
            } else {
                const std::uint32_t* a = px_ + std::size_t(2 * y) * w_;
                chromaRow(a, a + w_, cb, cr, w_ / 2);
            }
        }
    }

    const ViewImage& view_;
    const std::uint32_t* px_;
    int w_, h_;
    AVFrame& f_;
    int yFirst_ = 0, yEnd_ = 0;  // luma rows made
    int cFirst_ = 0, cEnd_ = 0;  // chroma rows made
};

// Rows first..end-1 of `from`'s 4:2:0 planes, except those of view rows
// keepFirst..keepEnd-1 (and the chroma rows they touch), into `to`, of the
// same size.
void copyRows(const AVFrame& from, AVFrame& to, int h, int first, int end, int keepFirst, int keepEnd) {
    auto copy = [&](int plane, int bytes, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::memcpy(to.data[plane] + std::ptrdiff_t(y) * to.linesize[plane],
                        from.data[plane] + std::ptrdiff_t(y) * from.linesize[plane], std::size_t(bytes));
    };
    if (keepEnd <= keepFirst) keepFirst = keepEnd = end;
    copy(0, from.width, first, std::min(end, keepFirst));
    copy(0, from.width, std::max(first, keepEnd), end);
    const int c0 = first / 2, c1 = std::min(h / 2, (end + 1) / 2);
    const int k0 = keepFirst / 2, k1 = (keepEnd + 1) / 2;
    for (int plane = 1; plane < 3; ++plane) {
        copy(plane, from.width / 2, c0, std::min(c1, k0));
        copy(plane, from.width / 2, std::max(c0, k1), c1);
    }
}

}  // namespace

struct Recorder::Impl {
    RecordSettings settings;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVPacket* packet = nullptr;       // the video encoder's
    AVPacket* soundPacket = nullptr;  // the sound encoder's
    std::mutex muxMutex;              // the file is written by both encoders' threads
    bool headerWritten = false;

    BoundedQueue<Input> inputs{6};
    BoundedQueue<Encodable> encodables{6};
    // Sound blocks and frame starts: a few frames' worth, so the run seldom waits.
    BoundedQueue<SoundInput> sounds{48};
    std::mutex poolMutex;
    std::vector<Input> pool;  // spent inputs, their buffers kept for the next frames
    std::thread viewThread, encodeThread, soundThread;
    bool running = false, finished = false;
    std::atomic<std::uint64_t> framesIn{0};
    double viewSeconds = 0;  // the view thread's CPU time, when it ends
    pc::Ticks lastTime = 0;

    // Video encoder thread state.
    std::mutex errorMutex;
    std::string error;
    std::atomic<bool> failed{false};
    FramePtr held;  // the last picture, sent once the next one gives its duration
    pc::Ticks heldStart = 0;
    std::int64_t lastPts = -1;
    std::map<std::int64_t, std::int64_t> durations;  // pts -> duration of sent pictures
    // Sound thread state.
    FramePtr sound;  // the AAC frame being filled
    int soundFill = 0;
    std::int64_t soundWritten = 0;  // sample frames since the origin, encoded
    // Sound placed but not yet encoded (from soundWritten on): it is encoded up
    // to the pictures' time, so nothing past the run's end reaches the file.
    std::vector<std::int16_t> pending;
    std::int64_t soundPts = 0;

    ~Impl() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_packet_free(&packet);
        av_packet_free(&soundPacket);
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    void fail(const std::string& what) {
        std::lock_guard lock(errorMutex);
        if (error.empty()) error = what;
        failed = true;
    }

    bool openVideo(std::string& err);
    bool openAudio(std::string& err);
    void viewLoop();
    void encodeLoop();
    void soundLoop();
    bool drain(AVCodecContext* codec, AVStream* stream, AVPacket* pkt);
    void sendPicture(FramePtr picture, pc::Ticks start, pc::Ticks end);
    void addSound(pc::Ticks start, const std::vector<std::int16_t>& samples);
    void soundUpTo(std::int64_t total);
    void releaseSound(std::int64_t total);
    std::int64_t soundFrame(pc::Ticks t) const {
        return pc::SoundOut::frameAt(t) - pc::SoundOut::frameAt(settings.origin);
    }
    void flushSoundFrame();
    std::int64_t videoPts(pc::Ticks t) const {
        return av_rescale(t - settings.origin, kVideoTimeBase.den, pc::kSecond);
    }
    void recycle(Input&& in) {
        std::lock_guard lock(poolMutex);
        if (pool.size() < 8) pool.push_back(std::move(in));
    }
    Input spare() {
        std::lock_guard lock(poolMutex);
        if (pool.empty()) return {};
        Input in = std::move(pool.back());
        pool.pop_back();
        return in;
    }
};

bool Recorder::Impl::openVideo(std::string& err) {
    const AVCodec* codec = avcodec_find_encoder_by_name(settings.videoEncoder.c_str());
    if (!codec) {
        err = "--record: this FFmpeg has no " + settings.videoEncoder +
              " encoder for H.264 (Debian's libavcodec59 has it, through libx264)";
        return false;
    }
    video = avcodec_alloc_context3(codec);
    video->width = settings.width;
    video->height = settings.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = kVideoTimeBase;
    video->framerate = AVRational{60, 1};  // a hint for rate control; the stream's rate varies
    video->sample_aspect_ratio = AVRational{1, 1};
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_BT709;
    video->chroma_sample_location = AVCHROMA_LOC_CENTER;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Without B-frames the pictures leave the encoder in their order and the
    // last one keeps its duration in every container.
    video->max_b_frames = 0;
    // veryfast keeps the pace; more than a few frame threads only add memory
    // (each holds whole pictures) and contend with the run for the cores.
    av_opt_set(video->priv_data, "preset", "veryfast", 0);
    // Enlarged pixels move by whole pixels: the simplest motion search and
    // sub-pixel refinement lose nothing measurable and save a third of the time.
    av_opt_set(video->priv_data, "x264-params", "me=dia:subme=1", 0);
    video->thread_count = std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, kEncoderThreads);
    av_opt_set_double(video->priv_data, "crf", settings.quality, 0);
    if (int rc = avcodec_open2(video, codec, nullptr); rc < 0) {
        err = "--record: the H.264 encoder does not open at " + std::to_string(settings.width) + "x" +
              std::to_string(settings.height) + ": " + averror(rc);
        return false;
    }
    videoStream = avformat_new_stream(format, nullptr);
    videoStream->time_base = kVideoTimeBase;
    videoStream->sample_aspect_ratio = video->sample_aspect_ratio;
    avcodec_parameters_from_context(videoStream->codecpar, video);

    return true;
}

bool Recorder::Impl::openAudio(std::string& err) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        err = "--record: this FFmpeg has no AAC encoder";
        return false;
    }
    audio = avcodec_alloc_context3(codec);
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = pc::SoundOut::kRate;
    av_channel_layout_default(&audio->ch_layout, 2);
    audio->bit_rate = kAudioBitRate;
    audio->time_base = kAudioTimeBase;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(audio, codec, nullptr); rc < 0) {
        err = "--record: the AAC encoder does not open: " + averror(rc);
        return false;
    }
    audioStream = avformat_new_stream(format, nullptr);
    audioStream->time_base = kAudioTimeBase;
    avcodec_parameters_from_context(audioStream->codecpar, audio);
    sound.reset(av_frame_alloc());
    sound->format = audio->sample_fmt;
    sound->sample_rate = audio->sample_rate;
    sound->nb_samples = audio->frame_size;
    av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
    if (av_frame_get_buffer(sound.get(), 0) < 0) {
        err = "--record: out of memory";
        return false;
    }
    return true;
}

namespace {

// The recorder of one file: the run's calls go to the threads through `Impl`.
class FileRecorder final : public Recorder {
public:
    explicit FileRecorder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
    ~FileRecorder() override;
    void frame(const pc::Frame& f, pc::Ticks start) override;
    void sound(pc::Ticks start, const std::int16_t* frames, std::size_t count) override;
    bool finish(pc::Ticks end, std::string& error) override;
    const std::string& path() const override;
    std::uint64_t frames() const override;
    double viewSeconds() const override;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace

std::unique_ptr<Recorder> Recorder::open(const RecordSettings& settings, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    std::string ext = std::filesystem::path(settings.path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const char* muxer = ext == ".mp4" ? "mp4" : ext == ".mkv" ? "matroska" : nullptr;
    if (!muxer) {
        error = "--record: '" + settings.path + "': unknown format (use a name ending in .mp4 or .mkv)";
        return nullptr;
    }
    if (settings.width < 16 || settings.height < 16 || settings.width % 2 || settings.height % 2) {
        error = "--record: the view size must be even and at least 16x16";
        return nullptr;
    }
    av_log_set_level(AV_LOG_ERROR);
    // x264 asks for huge pages for its pictures and buffers, about 200 MB of
    // them, most first touched on the encoder's thread while the frame
    // threads wait for its first pictures. A fresh huge page is cleared whole
    // at that touch; in a virtual machine that hands its memory out lazily it
    // costs several times what small pages do (there, the first 20 pictures
    // take 0.4 s rather than 0.08 s), and the encoder does not run measurably
    // faster on huge pages. So this process takes small ones from here on.
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    if (avformat_alloc_output_context2(&impl->format, nullptr, muxer, settings.path.c_str()) < 0 || !impl->format) {
        error = "--record: this FFmpeg cannot write " + std::string(muxer);
        return nullptr;
    }
    if (!impl->openVideo(error) || !impl->openAudio(error)) return nullptr;
    if (int rc = avio_open(&impl->format->pb, settings.path.c_str(), AVIO_FLAG_WRITE); rc < 0) {
        error = "--record: cannot write '" + settings.path + "': " + averror(rc);
        return nullptr;
    }
    if (int rc = avformat_write_header(impl->format, nullptr); rc < 0) {
        error = "--record: cannot start '" + settings.path + "': " + averror(rc);
        return nullptr;
    }
    impl->headerWritten = true;
    impl->packet = av_packet_alloc();
    impl->soundPacket = av_packet_alloc();
    impl->lastTime = settings.origin;
    Impl* p = impl.get();
    // Named, so that a profile by thread tells them apart.
    impl->viewThread = std::thread([p] {
        pthread_setname_np(pthread_self(), "record-view");
        p->viewLoop();
    });
    impl->encodeThread = std::thread([p] {
        pthread_setname_np(pthread_self(), "record-encode");
        p->encodeLoop();
    });
    impl->soundThread = std::thread([p] {
        pthread_setname_np(pthread_self(), "record-sound");
        p->soundLoop();
    });
    impl->running = true;
    return std::make_unique<FileRecorder>(std::move(impl));
}

FileRecorder::~FileRecorder() {
    if (impl_ && impl_->running && !impl_->finished) {
        std::string ignored;
        finish(impl_->lastTime, ignored);
    }
}

const std::string& FileRecorder::path() const { return impl_->settings.path; }
std::uint64_t FileRecorder::frames() const { return impl_->framesIn; }
double FileRecorder::viewSeconds() const { return impl_->viewSeconds; }

void FileRecorder::frame(const pc::Frame& f, pc::Ticks start) {
    if (impl_->finished || f.width <= 0 || f.height <= 0) return;
    Input in = impl_->spare();
    in.kind = Input::kFrame;
    in.start = start;
    in.changed = f.changed;
    in.width = f.width;
    in.height = f.height;
    in.rgb.assign(f.rgb, f.rgb + std::size_t(f.width) * f.height * 3);
    if (f.rowsChanged) {
        in.rowsChanged.assign(f.rowsChanged, f.rowsChanged + f.height);
    } else {
        in.rowsChanged.clear();
    }
    impl_->lastTime = std::max(impl_->lastTime, start);
    ++impl_->framesIn;
    impl_->inputs.put(std::move(in));
    SoundInput mark;
    mark.kind = SoundInput::kFrame;
    mark.start = start;
    impl_->sounds.put(std::move(mark));
}

void FileRecorder::sound(pc::Ticks start, const std::int16_t* frames, std::size_t count) {
    if (impl_->finished || count == 0) return;
    SoundInput in;
    in.kind = SoundInput::kSound;
    in.start = start;
    in.samples.assign(frames, frames + 2 * count);
    impl_->sounds.put(std::move(in));
}

bool FileRecorder::finish(pc::Ticks end, std::string& error) {
    Impl& m = *impl_;
    if (m.finished) return !m.failed;
    m.finished = true;
    Input last;
    last.kind = Input::kEnd;
    last.start = std::max(end, m.lastTime);
    SoundInput soundEnd;
    soundEnd.start = last.start;
    m.inputs.put(std::move(last));
    m.sounds.put(std::move(soundEnd));
    m.viewThread.join();
    m.encodeThread.join();
    m.soundThread.join();
    if (!m.failed) {
        if (int rc = av_write_trailer(m.format); rc < 0) m.fail("--record: writing '" + m.settings.path + "' failed: " + averror(rc));
    }
    if (m.format->pb) {
        if (m.format->pb->error < 0) m.fail("--record: writing '" + m.settings.path + "' failed: " + averror(m.format->pb->error));
        avio_closep(&m.format->pb);
    }
    if (m.failed) {
        std::lock_guard lock(m.errorMutex);
        error = m.error;
        return false;
    }
    return true;
}

// The view thread: each frame as a viewer sees it, in the stream's pixel format.
// The frame's pixels become Y'CbCr (BT.709, studio range) at their native size
// and are scaled as they are (the scale is linear: scaling Y'CbCr gives the
// Y'CbCr of the scaled picture); then the chroma is averaged over 2 x 2, each
// row as the scaler draws it. A frame equal to the one before shares its
// picture. Pictures the encoder has let go of are drawn into again: only the
// rows that changed since they were last made are made or copied.
void Recorder::Impl::viewLoop() {
    ViewImage view(settings.width, settings.height, kBlackYCbCr);
    const int h = settings.height;
    int drawnW = 0, drawnH = 0;
    // The frame drawn last, in Y'CbCr: the rows that did not change stay.
    std::vector<std::uint8_t> native;
    // The pictures made, each with the number of the drawing it holds.
    struct Made {
        FramePtr picture;
        std::uint64_t drawing = 0;
    };
    constexpr std::size_t kPictures = 12;
    std::vector<Made> made;
    std::size_t latest = 0;     // made[latest] holds the view as it is
    std::uint64_t drawing = 0;  // drawings so far
    // The view rows each recent drawing made again, the last one at the back.
    std::deque<Scaler::Span> history;
    for (;;) {
        Input in = inputs.take();
        Encodable out;
        out.kind = in.kind;
        out.start = in.start;
        if (in.kind == Input::kFrame) {
            if (failed) {
                // Nothing more reaches the file: the run goes on undisturbed.
            } else if (made.empty() || in.changed) {
                // Only the changed rows, when the picture before is of the same size.
                const std::uint8_t* rows = in.width == drawnW && in.height == drawnH && !in.rowsChanged.empty()
                                               ? in.rowsChanged.data()
                                               : nullptr;
                native.resize(in.rgb.size());
                toYCbCr(in.rgb.data(), native.data(), in.width, in.height, rows);
                // The picture to draw into: the one the encoder let go of that
                // holds the latest drawing, else a new one.
                Made* target = nullptr;
                for (Made& m : made)
                    if (av_frame_is_writable(m.picture.get()) && (!target || m.drawing > target->drawing)) target = &m;
                if (!target) {
                    FramePtr picture(av_frame_alloc());
                    picture->format = AV_PIX_FMT_YUV420P;
                    picture->width = settings.width;
                    picture->height = h;
                    if (av_frame_get_buffer(picture.get(), 0) < 0) {
                        fail("--record: out of memory");
                    } else if (made.size() < kPictures) {
                        made.push_back({std::move(picture), 0});
                        target = &made.back();
                    } else {
                        // The oldest gives its place (the encoder keeps what it holds).
                        target = &*std::min_element(made.begin(), made.end(),
                                                    [](const Made& a, const Made& b) { return a.drawing < b.drawing; });
                        *target = {std::move(picture), 0};
                    }
                }
                if (target) {
                    PlaneWriter planes(view, *target->picture);
                    view.draw(native.data(), in.width, in.height, rows, &planes);
                    drawnW = in.width;
                    drawnH = in.height;
                    const Scaler::Span drawn = view.drawnRows();
                    if (drawn.end > drawn.first) planes.finish(drawn.first, drawn.end);
                    // The rows other drawings changed since the target's.
                    Scaler::Span stale{0, h};
                    if (target->drawing == drawing) {
                        stale = {};
                    } else if (target->drawing > 0 && drawing - target->drawing <= history.size()) {
                        stale = {h, 0};
                        for (std::size_t i = history.size() - std::size_t(drawing - target->drawing); i < history.size(); ++i) {
                            if (history[i].end <= history[i].first) continue;
                            stale.first = std::min(stale.first, history[i].first);
                            stale.end = std::max(stale.end, history[i].end);
                        }
                    }
                    if (stale.end > stale.first)
                        copyRows(*made[latest].picture, *target->picture, h, stale.first, stale.end, drawn.first,
                                 drawn.end);
                    target->drawing = ++drawing;
                    latest = std::size_t(target - made.data());
                    history.push_back(drawn);
                    if (history.size() > 4 * kPictures) history.pop_front();
                }
            }
            if (!made.empty()) out.picture.reset(av_frame_clone(made[latest].picture.get()));
            recycle(std::move(in));
        }
        const bool end = out.kind == Input::kEnd;
        if (end) {
            timespec t{};
            if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0) viewSeconds = double(t.tv_sec) + t.tv_nsec * 1e-9;
        }
        encodables.put(std::move(out));
        if (end) return;
    }
}

// Writes what `codec` has encoded; `pkt` is the calling thread's own.
bool Recorder::Impl::drain(AVCodecContext* codec, AVStream* stream, AVPacket* pkt) {
    for (;;) {
        int rc = avcodec_receive_packet(codec, pkt);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            fail("--record: encoding failed: " + averror(rc));
            return false;
        }
        if (codec == video) {
            if (auto it = durations.find(pkt->pts); it != durations.end()) {
                pkt->duration = it->second;
                durations.erase(it);
            }
        }
        av_packet_rescale_ts(pkt, codec->time_base, stream->time_base);
        pkt->stream_index = stream->index;
        // The muxer puts each stream's packets in order of time, whichever
        // thread hands them over first.
        std::lock_guard lock(muxMutex);
        rc = av_interleaved_write_frame(format, pkt);
        if (rc < 0) {
            fail("--record: writing '" + settings.path + "' failed: " + averror(rc));
            return false;
        }
    }
}

void Recorder::Impl::sendPicture(FramePtr picture, pc::Ticks start, pc::Ticks end) {
    std::int64_t pts = std::max<std::int64_t>(videoPts(start), 0);
    if (pts <= lastPts) pts = lastPts + 1;
    const std::int64_t next = std::max(videoPts(end), pts + 1);
    lastPts = pts;
    picture->pts = pts;
    durations[pts] = next - pts;
    if (int rc = avcodec_send_frame(video, picture.get()); rc < 0) {
        fail("--record: encoding failed: " + averror(rc));
        return;
    }
    drain(video, videoStream, packet);
}

void Recorder::Impl::flushSoundFrame() {
    if (soundFill == 0) return;
    const int full = sound->nb_samples;
    sound->nb_samples = soundFill;
    sound->pts = soundPts;
    soundPts += soundFill;
    int rc = avcodec_send_frame(audio, sound.get());
    sound->nb_samples = full;
    soundFill = 0;
    if (rc < 0) {
        fail("--record: encoding the sound failed: " + averror(rc));
        return;
    }
    drain(audio, audioStream, soundPacket);
    // The encoder may still hold the buffer: fill a fresh one.
    if (av_frame_make_writable(sound.get()) < 0) fail("--record: out of memory");
}

// Places silence up to `total` sample frames since the origin.
void Recorder::Impl::soundUpTo(std::int64_t total) {
    const std::int64_t placed = soundWritten + std::int64_t(pending.size() / 2);
    if (total > placed) pending.resize(pending.size() + 2 * std::size_t(total - placed), 0);
}

void Recorder::Impl::addSound(pc::Ticks start, const std::vector<std::int16_t>& samples) {
    const std::int64_t at = soundFrame(start);
    soundUpTo(at);
    // Sound before what is placed already (an overlap, or before the origin) is dropped.
    const std::int64_t placed = soundWritten + std::int64_t(pending.size() / 2);
    const std::size_t count = samples.size() / 2;
    const std::size_t skip = std::size_t(std::clamp<std::int64_t>(placed - at, 0, std::int64_t(count)));
    pending.insert(pending.end(), samples.begin() + std::ptrdiff_t(2 * skip), samples.begin() + std::ptrdiff_t(2 * count));
    // Sound far ahead of the pictures is encoded anyway: the buffer stays small.
    constexpr std::size_t kMaxPending = 2 * std::size_t(pc::SoundOut::kRate) * 2;
    if (pending.size() > kMaxPending) releaseSound(soundWritten + std::int64_t(pending.size() - kMaxPending / 2) / 2);
}

// Encodes the placed sound before sample frame `total`.
void Recorder::Impl::releaseSound(std::int64_t total) {
    const std::size_t n = std::size_t(std::clamp<std::int64_t>(total - soundWritten, 0, std::int64_t(pending.size() / 2)));
    std::size_t i = 0;
    while (i < n && !failed) {
        const int k = int(std::min<std::size_t>(n - i, std::size_t(sound->nb_samples - soundFill)));
        auto* left = reinterpret_cast<float*>(sound->data[0]) + soundFill;
        auto* right = reinterpret_cast<float*>(sound->data[1]) + soundFill;
        const std::int16_t* src = pending.data() + 2 * i;
        for (int j = 0; j < k; ++j) {
            left[j] = float(src[2 * j]) / 32768.0f;
            right[j] = float(src[2 * j + 1]) / 32768.0f;
        }
        i += std::size_t(k);
        soundFill += k;
        if (soundFill == sound->nb_samples) flushSoundFrame();
    }
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(2 * n));
    soundWritten += std::int64_t(n);
}

// The video encoder's thread: x264 is given each picture once the next one's
// start gives its duration.
void Recorder::Impl::encodeLoop() {
    for (;;) {
        Encodable e = encodables.take();
        if (e.kind == Input::kFrame) {
            if (failed || !e.picture) continue;
            if (held) sendPicture(std::move(held), heldStart, e.start);
            held = std::move(e.picture);
            heldStart = e.start;
        } else {
            if (!failed) {
                if (held) sendPicture(std::move(held), heldStart, e.start);
                if (avcodec_send_frame(video, nullptr) >= 0) drain(video, videoStream, packet);
            }
            held.reset();
            return;
        }
    }
}

// The sound encoder's thread, beside the video's: the sound placed up to each
// frame's start is encoded as it comes.
void Recorder::Impl::soundLoop() {
    for (;;) {
        SoundInput in = sounds.take();
        if (in.kind == SoundInput::kFrame) {
            if (!failed) releaseSound(soundFrame(in.start));
        } else if (in.kind == SoundInput::kSound) {
            if (!failed) addSound(in.start, in.samples);
        } else {
            if (!failed) {
                soundUpTo(soundFrame(in.start));
                releaseSound(soundFrame(in.start));
                flushSoundFrame();
                if (avcodec_send_frame(audio, nullptr) >= 0) drain(audio, audioStream, soundPacket);
            }
            return;
        }
    }
}

}  // namespace host
