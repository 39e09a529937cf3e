/*
 * Places blocks of sound in a WAV file by their virtual time. A block goes from play() to
 * append(), after silence() has filled the gap before it; written_, the frames placed so far,
 * gives both the gap to fill and the overlap to drop. In a regular file refresh() rewrites the
 * header as the sound grows, and finish() does so once more before closing. The first failure
 * sticks in failed_ until finish() reports it.
 */
#include "platform/host/outputs/wav.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace host {

namespace {

constexpr int kFrameBytes = 4;  // 16-bit stereo
constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// The header for `dataBytes` of samples, or for a stream of unknown length.
std::array<std::uint8_t, WavWriter::kHeaderBytes> header(std::uint64_t dataBytes, bool stream) {
    std::array<std::uint8_t, WavWriter::kHeaderBytes> h{};
    std::uint8_t* p = h.data();
    // The size leaves out the RIFF id and the size field, 8 bytes: 176400 bytes of samples give
    // 176472.
    const std::uint64_t riffBytes = WavWriter::kHeaderBytes - 8 + dataBytes;
    const bool rf64 = !stream && riffBytes > 0xFFFFFFFFu;
    std::memcpy(p, rf64 ? "RF64" : "RIFF", 4);
    put32(p + 4, stream || rf64 ? kUnknown : std::uint32_t(riffBytes));
    std::memcpy(p + 8, "WAVE", 4);
    // ds64: the sizes of the RIFF and of the data, the count of sample frames
    // and an empty table of other chunks' sizes; a JUNK of the same size until then.
    std::memcpy(p + 12, rf64 ? "ds64" : "JUNK", 4);
    // Three 64-bit sizes and a 32-bit count make 28 bytes, so fmt starts at 20 + 28 = 48 in both
    // forms and a file can turn into RF64 without moving its samples.
    put32(p + 16, 28);
    if (rf64) {
        put64(p + 20, riffBytes);
        put64(p + 28, dataBytes);
        put64(p + 36, dataBytes / kFrameBytes);
        put32(p + 44, 0);
    }
    std::memcpy(p + 48, "fmt ", 4);
    put32(p + 52, 16);
    put16(p + 56, 1);  // PCM
    put16(p + 58, 2);  // stereo
    put32(p + 60, pc::SoundOut::kRate);
    put32(p + 64, pc::SoundOut::kRate * kFrameBytes);
    put16(p + 68, kFrameBytes);
    put16(p + 70, 16);
    std::memcpy(p + 72, "data", 4);
    put32(p + 76, stream || rf64 ? kUnknown : std::uint32_t(dataBytes));
    return h;
}

}  // namespace

std::unique_ptr<WavWriter> WavWriter::open(const std::string& path, std::string& error) {
    std::unique_ptr<WavWriter> w(new WavWriter());
    w->path_ = path;
    w->file_ = std::fopen(path.c_str(), "wb");
    if (!w->file_) {
        error = "--wav: cannot write '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    w->seekable_ = ::fstat(fileno(w->file_), &st) == 0 && S_ISREG(st.st_mode);
    const auto h = header(0, !w->seekable_);
    // A failure here still returns the writer; finish() reports it.
    if (std::fwrite(h.data(), 1, h.size(), w->file_) != h.size()) w->fail();
    return w;
}

void WavWriter::fail() {
    if (!failed_) errno_ = errno;
    failed_ = true;
}

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

void WavWriter::append(const std::int16_t* frames, std::size_t count) {
    if (std::fwrite(frames, kFrameBytes, count, file_) != count) fail();
    written_ += std::int64_t(count);
    if (written_ >= nextRefresh_) refresh();
}

void WavWriter::silence(std::int64_t frames) {
    static const std::vector<std::int16_t> zeros(2 * 4096, 0);
    while (frames > 0 && !failed_) {
        // A second at a time, so that the header follows; into a file whole
        // seconds are left as a hole, which costs neither writes nor disk.
        const std::int64_t n = std::min<std::int64_t>(frames, nextRefresh_ - written_);
        // Half a second is enough for a hole; shorter pieces, and silence into a pipe, are written
        // as zeros.
        if (seekable_ && n >= pc::SoundOut::kRate / 2) {
            const off_t end = off_t(kHeaderBytes) + off_t(written_ + n) * kFrameBytes;
            // Buffered samples go out first, then the file grows by bytes that read as zero, and
            // the stream moves to the new end, where the next append belongs.
            if (std::fflush(file_) != 0 || ::ftruncate(fileno(file_), end) != 0 ||
                std::fseek(file_, 0, SEEK_END) != 0)
                fail();
            written_ += n;
            if (written_ >= nextRefresh_) refresh();
        } else {
            for (std::int64_t left = n; left > 0 && !failed_;) {
                const std::int64_t part = std::min<std::int64_t>(left, 4096);
                append(zeros.data(), std::size_t(part));
                left -= part;
            }
        }
        frames -= n;
    }
}

void WavWriter::refresh() {
    // Moved on before the return below, for a pipe too: silence() cuts its pieces at nextRefresh_,
    // and a mark left behind would give it empty pieces and an endless loop.
    nextRefresh_ = written_ + pc::SoundOut::kRate;
    if (failed_ || !seekable_) return;
    const auto h = header(std::uint64_t(written_) * kFrameBytes, false);
    // The samples are flushed before the header that counts them, and the stream goes back to the
    // end for the next append.
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(h.data(), 1, h.size(), file_) != h.size() || std::fseek(file_, 0, SEEK_END) != 0 ||
        std::fflush(file_) != 0)
        fail();
}

void WavWriter::play(pc::Ticks start, const std::int16_t* frames, std::size_t count) {
    if (!file_ || failed_) return;
    std::int64_t at = pc::SoundOut::frameAt(start);
    if (at > written_) silence(at - written_);
    // Frames before what is written already (an overlap) are dropped.
    std::int64_t skip = written_ - at;
    // With 1000 frames written, a block of 300 at 900 skips 100 and appends 200; one of 100 or
    // fewer is dropped whole.
    if (skip >= std::int64_t(count)) return;
    if (skip < 0) skip = 0;
    append(frames + 2 * skip, count - std::size_t(skip));
}

bool WavWriter::finish(pc::Ticks end, std::string& error) {
    if (!file_) return false;
    const std::int64_t total = pc::SoundOut::frameAt(end);
    if (total > written_) silence(total - written_);
    if (seekable_ && !failed_) {
        const auto h = header(std::uint64_t(written_) * kFrameBytes, false);
        if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size())
            fail();
    }
    // Closing writes out what is still buffered, so its failure counts too.
    if (std::fclose(file_) != 0) fail();
    file_ = nullptr;
    if (failed_)
        error = "--wav: writing '" + path_ + "' failed" + (errno_ ? std::string(": ") + std::strerror(errno_) : "");
    return !failed_;
}

}  // namespace host
