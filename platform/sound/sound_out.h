// The PC's sound output: 16-bit stereo at a fixed rate, placed on the virtual
// clock. Whatever makes sound (the resident player's music) hands its samples
// here with the virtual time they start at; hosts attach sinks (a WAV file, the
// host's audio device).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"

namespace pc {

class SoundOut {
public:
    static constexpr int kRate = 44100;

    // start: virtual time of the first frame; frames: interleaved left, right.
    using Sink = std::function<void(Ticks start, const std::int16_t* frames, std::size_t count)>;
    void addSink(Sink sink) { sinks_.push_back({std::move(sink), {}}); }
    // A sink that takes the sound only while `listening()` says so (a
    // recording started and stopped by a key): it hears nothing otherwise.
    void addSink(Sink sink, std::function<bool()> listening) {
        sinks_.push_back({std::move(sink), std::move(listening)});
    }
    // Whether any sink is there, listening now or later.
    bool attached() const { return !sinks_.empty(); }
    // Whether anybody hears the sound now.
    bool active() const {
        for (const auto& s : sinks_)
            if (!s.listening || s.listening()) return true;
        return false;
    }
    void play(Ticks start, const std::int16_t* frames, std::size_t count) {
        for (auto& s : sinks_)
            if (!s.listening || s.listening()) s.sink(start, frames, count);
    }

    // The sample frame at a virtual time (rounded to the nearest), and the time
    // of a frame; exact over the whole range of Ticks (128-bit products).
    static std::int64_t frameAt(Ticks t) {
        // The same fraction in lowest terms, in 64 bits for the first hours.
        constexpr std::int64_t kNum = kRate / 100, kDen = kSecond / 100;
        std::int64_t product;
        if (!__builtin_mul_overflow(t, kNum, &product) && product <= INT64_MAX - kDen / 2) [[likely]]
            return (product + kDen / 2) / kDen;
        return std::int64_t((__int128(t) * kRate + kSecond / 2) / kSecond);
    }
    static Ticks timeOf(std::int64_t frame) {
        // kSecond / kRate in lowest terms: in 64 bits for the first hours of sound.
        constexpr std::int64_t kNum = kSecond / 100, kDen = kRate / 100;
        static_assert(kNum * 100 == kSecond && kDen * 100 == kRate);
        std::int64_t product;
        if (!__builtin_mul_overflow(frame, kNum, &product)) [[likely]] return product / kDen;
        return Ticks(__int128(frame) * kSecond / kRate);
    }

private:
    struct Listener {
        Sink sink;
        std::function<bool()> listening;  // none: always
    };
    std::vector<Listener> sinks_;
};

}  // namespace pc
