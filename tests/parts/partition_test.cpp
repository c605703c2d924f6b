/*
 * Checks how sequences are dealt out to numbered parts: whole sequences balanced by length, and
 * ranges of the second file where there are fewer query sequences than parts. Each call works out
 * one part from the same lengths and count, so the parts must fit together without seeing each
 * other. The helpers therefore collect parts 1 to count, and the tests judge them as a set. Small
 * tables fix exact shares and ties, while generated lengths test balance and coverage on larger
 * input.
 */
#include "parts/partition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Part numbers start at 1, so part i is found at index i - 1.
std::vector<std::vector<int>> all_shares(const std::vector<int>& lengths, int count) {
    std::vector<std::vector<int>> shares;
    for (int i = 1; i <= count; ++i) shares.push_back(part_share(lengths, i, count));
    return shares;
}

TEST(Partition, EverySequenceInExactlyOnePartAscending) {
    const std::vector<int> lengths = {500, 20, 20, 7000, 300, 300, 1, 4000, 50};
    // Nine sequences, so 9 gives as many parts as sequences and 12 more parts than can be filled.
    for (int count : {1, 2, 3, 5, 9, 12}) {
        std::vector<int> seen(lengths.size(), 0);
        for (const std::vector<int>& share : all_shares(lengths, count)) {
            EXPECT_TRUE(std::is_sorted(share.begin(), share.end())) << count;
            for (int m : share) ++seen[static_cast<size_t>(m)];
        }
        // Exactly 1 rules out both a sequence left out and one given to two parts.
        for (int s : seen) EXPECT_EQ(s, 1) << count;
    }
}

// With lengths 100, 60, 50, 10 and two parts, 100 goes to the first and 60 to the second; 50 joins
// the 60, making 110, and 10 joins the 100. Hence {0, 3} and {1, 2}.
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
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same lengths in
        // every run, here from 1 to 50000.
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
            // The lightest part never holds more than an even share, so the sequence added to it
            // can take it at most one longest sequence above that. Loads are whole numbers, so the
            // rounded-down division keeps the bound true.
            EXPECT_LE(bases, total / count + longest) << count;
        }
    }
}

}  // namespace

namespace {

// The entries of searched are indexes into lengths1; sequences not listed there get no part.
std::vector<PartShare> all_split_shares(const std::vector<int>& lengths1, const std::vector<int>& searched,
                                        const std::vector<int>& lengths2, int count) {
    std::vector<PartShare> shares;
    for (int i = 1; i <= count; ++i) shares.push_back(split_share(lengths1, searched, lengths2, i, count));
    return shares;
}

PartShare share_of(std::vector<int> chunks, int first2, int end2) { return PartShare{std::move(chunks), first2, end2}; }

// In the case of 80 bases and three parts, the even cuts are 26 and 53, rounded down. The sums
// before each cut can be 10, 20, 30 or 40, so the nearest are 30 and 40, which end the ranges at 3
// and 4.
TEST(Partition, FewerQuerySequencesThanPartsDivideTheSecondFile) {
    struct Case {
        const char* what;
        std::vector<int> lengths1, searched, lengths2;
        int count;
        std::vector<PartShare> shares;
    } cases[] = {
        {"as many query sequences as parts: each against the whole second file",
         {10, 30},
         {0, 1},
         {5, 5, 5},
         2,
         {share_of({1}, 0, 3), share_of({0}, 0, 3)}},
        {"one query sequence: each cut where the bases before it come nearest to an even share (26 of 80)",
         {100},
         {0},
         {10, 10, 10, 10, 40},
         3,
         {share_of({0}, 0, 3), share_of({0}, 3, 4), share_of({0}, 4, 5)}},
        {"parts in proportion to the query lengths, the first on a tie",
         {300, 100},
         {0, 1},
         {1, 1, 1, 1},
         4,
         {share_of({0}, 0, 1), share_of({0}, 1, 2), share_of({0}, 2, 4), share_of({1}, 0, 4)}},
        {"no more ranges than second-file sequences, the rest to the others",
         {1000, 10},
         {0, 1},
         {7, 7},
         4,
         {share_of({0}, 0, 1), share_of({0}, 1, 2), share_of({1}, 0, 1), share_of({1}, 1, 2)}},
        {"one selected query sequence among several",
         {50, 60, 70},
         {1},
         {3, 3},
         2,
         {share_of({1}, 0, 1), share_of({1}, 1, 2)}},
        {"one against one: the other parts are empty",
         {100},
         {0},
         {100},
         3,
         {share_of({0}, 0, 1), share_of({}, 0, 0), share_of({}, 0, 0)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(all_split_shares(c.lengths1, c.searched, c.lengths2, c.count), c.shares) << c.what;
        int filled = 0;
        for (const PartShare& s : c.shares) filled += !s.chunks.empty();
        // filled_parts is not given the query lengths, yet must agree with the number of non-empty
        // shares in the table.
        EXPECT_EQ(filled_parts(c.searched, c.lengths2, c.count), filled) << c.what;
    }
}

TEST(Partition, TheRangesOfAQuerySequenceCoverTheSecondFileOnceInOrder) {
    std::vector<int> lengths2;
    uint32_t x = 777;
    for (int k = 0; k < 40; ++k) {
        x = x * 1103515245u + 12345u;
        lengths2.push_back(static_cast<int>(1 + (x >> 8) % 9000));
    }
    const std::vector<int> lengths1 = {5000, 1200, 800};
    // Each count exceeds the three query sequences, so the second file is always divided. At 200
    // there are more parts than the 3 * 40 = 120 possible ranges, so some stay empty.
    for (int count : {4, 7, 13, 60, 200}) {
        std::vector<int> next(lengths1.size(), 0);  // where each query sequence's next range starts
        for (const PartShare& s : all_split_shares(lengths1, {0, 1, 2}, lengths2, count)) {
            if (s.chunks.empty()) continue;
            ASSERT_EQ(s.chunks.size(), 1u) << count;
            // A reference, so storing end2 below moves the start expected of this sequence's next
            // range; parts must therefore come in range order.
            int& at = next[static_cast<size_t>(s.chunks[0])];
            EXPECT_EQ(s.first2, at) << count;
            EXPECT_LT(s.first2, s.end2) << count;
            at = s.end2;
        }
        // 40 is the number of second-file sequences. Ranges that join up from 0 and end here cover
        // each of them once.
        for (int at : next) EXPECT_EQ(at, 40) << count;
    }
}

}  // namespace
