#include "platform/poll_detector.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using pc::PollDetector;

// A read written as a letter: its key (a memory address), value 0; a letter
// followed by a digit gives that value instead; '|' is a reset.
struct Read {
    std::uint32_t key, value;
};

std::vector<int> feed(PollDetector& d, const std::string& reads) {
    std::vector<int> out;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (reads[i] == '|') {
            d.reset();
            continue;
        }
        std::uint32_t value = 0;
        if (i + 1 < reads.size() && reads[i + 1] >= '0' && reads[i + 1] <= '9') value = std::uint32_t(reads[i + 1] - '0');
        out.push_back(d.read(PollDetector::kMemory | std::uint32_t(reads[i]), value));
        if (value || (i + 1 < reads.size() && reads[i + 1] == '0')) ++i;
    }
    return out;
}

TEST(PollDetector, ALoopOfOneToFourReadsThreeTimesOverIsAPoll) {
    struct Case {
        const char* reads;
        std::vector<int> want;  // after each read
    };
    const Case cases[] = {
        {"AAA", {0, 0, 1}},
        {"AAAA", {0, 0, 1, 1}},
        {"ABABAB", {0, 0, 0, 0, 0, 2}},
        {"AABAABAAB", {0, 0, 0, 0, 0, 0, 0, 0, 3}},
        {"ABCDABCDABCD", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}},
        {"ABCDEABCDEABCDE", std::vector<int>(15, 0)},  // five reads: no poll
        {"AABBB", {0, 0, 0, 0, 1}},
        {"ABABAAA", {0, 0, 0, 0, 0, 0, 1}},
        {"AA|AA", {0, 0, 0, 0}},
        {"AA|AAA", {0, 0, 0, 0, 1}},
        {"ABAB|AB", {0, 0, 0, 0, 0, 0}},
        {"A1A2A1A2A1", {0, 0, 0, 0, 0}},  // the same key, other values: no poll of one
        {"A1A2A1A2A1A2", {0, 0, 0, 0, 0, 2}},
        {"ABCABCABD", std::vector<int>(9, 0)},
        {"ABCABCABCABC", {0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        PollDetector d;
        EXPECT_EQ(feed(d, c.reads), c.want) << c.reads;
    }
}

TEST(PollDetector, KeysOfTheLastReads) {
    PollDetector d;
    feed(d, "ABCDE");
    EXPECT_EQ(d.key(0), PollDetector::kMemory | 'E');
    EXPECT_EQ(d.key(1), PollDetector::kMemory | 'D');
    EXPECT_EQ(d.key(3), PollDetector::kMemory | 'B');
}

// The rule over the whole record: the shortest p of 1 to 4 for which the last
// 3p reads since the last reset are one sequence of p three times.
int byTheRule(const std::vector<Read>& since) {
    for (std::size_t p = 1; p <= 4; ++p) {
        if (since.size() < 3 * p) continue;
        bool same = true;
        for (std::size_t i = 0; i < 2 * p && same; ++i) {
            const Read& a = since[since.size() - 1 - i];
            const Read& b = since[since.size() - 1 - i - p];
            same = a.key == b.key && a.value == b.value;
        }
        if (same) return int(p);
    }
    return 0;
}

TEST(PollDetector, LongRandomRecordsFollowTheRule) {
    std::mt19937 random(7);
    for (int alphabet : {1, 2, 3, 5}) {
        PollDetector d;
        std::vector<Read> since;
        for (int i = 0; i < 20000; ++i) {
            const unsigned r = random() % 64;
            if (r == 0) {
                d.reset();
                since.clear();
                continue;
            }
            const Read read{(r % 3 == 0 ? PollDetector::kPort : PollDetector::kMemory) | std::uint32_t(random() % unsigned(alphabet)),
                            std::uint32_t(random() % 2)};
            since.push_back(read);
            ASSERT_EQ(d.read(read.key, read.value), byTheRule(since)) << "alphabet " << alphabet << ", read " << i;
        }
    }
}

}  // namespace
