// Recognises a poll: the same reads with the same results, three times in a
// row, with nothing written in between. Each read is a key (the kind of access
// and its address, port or entry point) and the value it gave.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

class PollDetector {
public:
    static constexpr std::uint32_t kKindMask = 0xF0000000u;
    static constexpr std::uint32_t kMemory = 1u << 28;
    static constexpr std::uint32_t kPort = 2u << 28;
    static constexpr std::uint32_t kCall = 3u << 28;
    // A poll is a loop of up to four reads.
    static constexpr int kMaxPeriod = 4;
    static constexpr int kRepeats = 3;

    // Notes a read; gives the length of the loop the last reads make (0: none).
    int read(std::uint32_t key, std::uint32_t value) {
        ring_[head_] = Access{key, value};
        head_ = (head_ + 1) % kRing;
        if (length_ < kRing) ++length_;
        return length_ >= kRepeats ? period() : 0;
    }
    // Forgets the reads so far (a write, an event, a service's own answer).
    void reset() { length_ = 0; }
    // The key of the read `back` places before the last one.
    std::uint32_t key(int back) const { return at(back).key; }

private:
    static constexpr int kRing = kMaxPeriod * kRepeats;

    struct Access {
        std::uint32_t key;
        std::uint32_t value;
        bool operator==(const Access&) const = default;
    };

    const Access& at(int back) const { return ring_[(head_ - 1 - back + 2 * kRing) % kRing]; }
    int period() const {
        for (int p = 1; p <= kMaxPeriod && kRepeats * p <= length_; ++p) {
            bool same = true;
            for (int i = 0; i < (kRepeats - 1) * p && same; ++i) same = at(i) == at(i + p);
            if (same) return p;
        }
        return 0;
    }

    std::array<Access, kRing> ring_{};
    int head_ = 0;
    int length_ = 0;
};

}  // namespace pc
