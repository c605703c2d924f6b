/*
 * Checks how progress dots are divided among chunks, how many of them reach standard error, and
 * how the progress line words its share and times. The dots tests build a Progress from chunk
 * sizes and a strand mode, then capture what one call to dots writes. The quotas checked in the
 * first test are the ones such a call draws on when no chunk is selected.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "base/progress.h"

namespace {

// Quotas add up to 40 in strand mode 2 and to 80 in modes 0 and 1. Rounding must not lose a dot:
// 40 over three equal chunks gives 14, 13 and 13.
TEST(DotsTable, QuotasFollowChunkLengthsAndAddUp) {
    struct Case {
        int strand_mode;
        std::vector<int> sizes;
        std::vector<int> quotas;
    } cases[] = {
        {2, {10, 10, 20}, {10, 10, 20}},
        {0, {10, 10, 20}, {20, 20, 40}},
        {1, {10, 10, 20}, {20, 20, 40}},
        {2, {1, 1, 1}, {14, 13, 13}},
        {2, {5}, {40}},
        // totals far beyond 2^31 / 80 must not overflow
        {0, {INT_MAX, INT_MAX, 1}, {40, 40, 0}},
        {2, {1, INT_MAX}, {1, 39}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeDotsTable(static_cast<int>(c.sizes.size()), c.sizes, c.strand_mode), c.quotas);
}

TEST(ProgressDots, FollowTheQuotaOfTheChunk) {
    struct Case {
        int selected, strand_mode, chunk1, start;
        int64_t cur, total;
        int dots;
    } cases[] = {
        {0, 2, 1, 0, 50, 100, 15},   // quota 30 from the dots table
        {0, 2, 2, 0, 50, 100, 0},    // chunk without a quota
        {1, 2, 0, 0, 50, 100, 20},   // 40 with both strands
        {1, 0, 0, 0, 100, 100, 80},  // 80 with one
        {1, 1, 0, 80, 100, 100, 0},
        {1, 2, 0, 0, 25, 100, 10},   // 25 * 40 > 100 * 9, not > 100 * 10
        {1, 2, 0, 12, 25, 100, 0},
        {1, 1, 0, 1, 3000000000LL, 4000000000LL, 59},
    };
    for (const Case& c : cases) {
        const Progress progress({10, 30}, c.strand_mode, c.selected);
        // Dots already written count towards the target. At 3000000000 of 4000000000 with 80 dots
        // the target is 60, so a start of 1 leaves 59; a start of 12 against a target of 10 writes
        // none.
        int dots_printed = c.start;
        testing::internal::CaptureStderr();
        progress.dots(c.cur, c.total, c.chunk1, dots_printed);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.dots, '.')) << c.cur << "/" << c.total;
    }
}

TEST(ProgressDots, AQuietSearchWritesNone) {
    const Progress quiet({10, 30}, 2, 1, true);
    int dots_printed = 0;
    testing::internal::CaptureStderr();
    quiet.dots(100, 100, 0, dots_printed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Time left is the elapsed time scaled by the work remaining: 20 of 80 in 30 s leaves 30 * 60 / 20
// = 90 s, or 1:30. The share is rounded down (79 of 80 gives 98) while 59.6 s shows as 1:00. There
// is no estimate at 0 or at the end.
TEST(ProgressLine, ShareElapsedAndTimeLeft) {
    EXPECT_EQ(progress_line(0, 80, 0.2), "   0 % done, 0:00 elapsed");
    EXPECT_EQ(progress_line(20, 80, 30), "  25 % done, 0:30 elapsed, about 1:30 left");
    EXPECT_EQ(progress_line(79, 80, 59.6), "  98 % done, 1:00 elapsed, about 0:01 left");
    EXPECT_EQ(progress_line(80, 80, 3725), " 100 % done, 1:02:05 elapsed");
}

}  // namespace
