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
        const std::uint64_t access = std::uint64_t(key) << 32 | value;
        if (empty_) {
            // The first read since a reset: the others are none (no read
            // has a key of 0), and no loop goes on.
            last_ = {access, 0, 0, 0};
            runs_ = {};
            head_ = 1;
            empty_ = false;
            return 0;
        }
        int found = 0;
        // The last four reads are the four slots, in some order: a read that
        // equals none of them repeats no loop.
        if ((int(access == last_[0]) | int(access == last_[1]) | int(access == last_[2]) | int(access == last_[3])) != 0)
            [[unlikely]] {
            found = repeat(access);
        } else {
            runs_ = {};
        }
        last_[head_ & (kMaxPeriod - 1)] = access;
        ++head_;
        return found;
    }
    // Forgets the reads so far (a write, an event, a service's own answer).
    void reset() { empty_ = true; }
    // The key of the read `back` places (0 to kMaxPeriod - 1) before the last one.
    std::uint32_t key(int back) const {
        return std::uint32_t(last_[(head_ - 1 - unsigned(back)) & (kMaxPeriod - 1)] >> 32);
    }

private:
    // The loops of p reads (p = 1..4) the new read goes on: runs_[p - 1] counts
    // the reads in a row, up to this one, that each equal the read p before it
    // (kept up to 2 x kMaxPeriod). Reads of a loop of p, three times over,
    // make such a run of 2p; the shortest such loop is the poll.
    int repeat(std::uint64_t access) {
        const unsigned h = head_;
        const auto longer = [&](int p) {
            std::uint8_t& run = runs_[std::size_t(p - 1)];
            run = last_[(h - unsigned(p)) & (kMaxPeriod - 1)] == access ? std::uint8_t(run + (run < kRunCap)) : 0;
            return run >= (kRepeats - 1) * p;
        };
        static_assert(kMaxPeriod == 4);
        const bool one = longer(1), two = longer(2), three = longer(3), four = longer(4);
        return one ? 1 : two ? 2 : three ? 3 : four ? 4 : 0;
    }

    static constexpr int kRunCap = (kRepeats - 1) * kMaxPeriod;
    std::array<std::uint64_t, kMaxPeriod> last_{};  // key << 32 | value; slot head_ & 3 is the oldest
    std::array<std::uint8_t, kMaxPeriod> runs_{};
    unsigned head_ = 0;
    bool empty_ = true;
};

}  // namespace pc
