#include "parts/partition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

std::vector<std::vector<int>> all_shares(const std::vector<int>& lengths, int count) {
    std::vector<std::vector<int>> shares;
    for (int i = 1; i <= count; ++i) shares.push_back(part_share(lengths, i, count));
    return shares;
}

TEST(Partition, EverySequenceInExactlyOnePartAscending) {
    const std::vector<int> lengths = {500, 20, 20, 7000, 300, 300, 1, 4000, 50};
    for (int count : {1, 2, 3, 5, 9, 12}) {
        std::vector<int> seen(lengths.size(), 0);
        for (const std::vector<int>& share : all_shares(lengths, count)) {
            EXPECT_TRUE(std::is_sorted(share.begin(), share.end())) << count;
            for (int m : share) ++seen[static_cast<size_t>(m)];
        }
        for (int s : seen) EXPECT_EQ(s, 1) << count;
    }
}

TEST(Partition, BalancedByLengthALongSequenceStaysWholeAndPartsMayBeEmpty) {
    struct Case {
        std::vector<int> lengths;
        int count;
        std::vector<std::vector<int>> shares;
    } cases[] = {
        // the longest first, each to the lightest part, the lowest number on a tie
        {{10, 10, 10, 10}, 2, {{0, 2}, {1, 3}}},
        {{100, 60, 50, 10}, 2, {{0, 3}, {1, 2}}},
        // one long sequence is never cut: the other parts share the rest
        {{5, 1000, 5, 5}, 3, {{1}, {0, 3}, {2}}},
        // more parts than sequences: the last parts are empty
        {{30, 20, 10}, 5, {{0}, {1}, {2}, {}, {}}},
        {{}, 2, {{}, {}}},
    };
    for (const Case& c : cases) EXPECT_EQ(all_shares(c.lengths, c.count), c.shares);
}

TEST(Partition, NoPartHoldsMoreThanTheLongestSequenceAboveAnEvenShare) {
    std::vector<int> lengths;
    uint32_t x = 12345;
    for (int k = 0; k < 200; ++k) {
        x = x * 1103515245u + 12345u;
        lengths.push_back(static_cast<int>(1 + (x >> 8) % 50000));
    }
    int64_t total = 0;
    for (int len : lengths) total += len;
    const int longest = *std::max_element(lengths.begin(), lengths.end());
    for (int count : {2, 4, 7}) {
        for (const std::vector<int>& share : all_shares(lengths, count)) {
            int64_t bases = 0;
            for (int m : share) bases += lengths[static_cast<size_t>(m)];
            EXPECT_LE(bases, total / count + longest) << count;
        }
    }
}

}  // namespace
