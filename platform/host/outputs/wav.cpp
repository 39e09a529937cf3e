#include "platform/host/outputs/wav.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace host {

namespace {

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

std::array<std::uint8_t, 44> header(std::uint32_t dataBytes) {
    std::array<std::uint8_t, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    put32(h.data() + 4, 36 + dataBytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);
    put16(h.data() + 20, 1);  // PCM
    put16(h.data() + 22, 2);  // stereo
    put32(h.data() + 24, pc::SoundOut::kRate);
    put32(h.data() + 28, pc::SoundOut::kRate * 4);
    put16(h.data() + 32, 4);
    put16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, dataBytes);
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
    w->seekable_ = std::ftell(w->file_) >= 0;
    auto h = header(0);
    std::fwrite(h.data(), 1, h.size(), w->file_);
    return w;
}

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

void WavWriter::silence(std::int64_t frames) {
    static const std::vector<std::int16_t> zeros(2 * 4096, 0);
    while (frames > 0 && !failed_) {
        const std::int64_t n = std::min<std::int64_t>(frames, 4096);
        if (std::fwrite(zeros.data(), 4, std::size_t(n), file_) != std::size_t(n)) failed_ = true;
        written_ += n;
        frames -= n;
    }
}

void WavWriter::refresh() {
    const std::uint64_t bytes = std::uint64_t(written_) * 4;
    if (failed_ || !seekable_ || bytes > 0xFFFFFFFFull - 36) return;
    auto h = header(std::uint32_t(bytes));
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(h.data(), 1, h.size(), file_) != h.size() || std::fseek(file_, 0, SEEK_END) != 0 ||
        std::fflush(file_) != 0)
        failed_ = true;
}

void WavWriter::play(pc::Ticks start, const std::int16_t* frames, std::size_t count) {
    if (!file_ || failed_) return;
    std::int64_t at = pc::SoundOut::frameAt(start);
    if (at > written_) silence(at - written_);
    // Frames before what is written already (an overlap) are dropped.
    std::int64_t skip = written_ - at;
    if (skip >= std::int64_t(count)) return;
    if (skip < 0) skip = 0;
    const std::size_t n = count - std::size_t(skip);
    if (std::fwrite(frames + 2 * skip, 4, n, file_) != n) failed_ = true;
    written_ += std::int64_t(n);
    if (written_ >= nextRefresh_) {
        refresh();
        nextRefresh_ = written_ + pc::SoundOut::kRate;
    }
}

bool WavWriter::finish(pc::Ticks end, std::string& error) {
    if (!file_) return false;
    std::int64_t total = pc::SoundOut::frameAt(end);
    if (total > written_) silence(total - written_);
    const std::uint64_t bytes = std::uint64_t(written_) * 4;
    if (bytes > 0xFFFFFFFFull - 36) failed_ = true;
    auto h = header(std::uint32_t(bytes));
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size()) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    if (failed_) error = "--wav: writing '" + path_ + "' failed";
    return !failed_;
}

}  // namespace host
