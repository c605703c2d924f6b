// The region programme repeats the banded recurrence of the link score: a middle
// region's traced path must score exactly what link_score_banded finds for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../support/codes.h"
#include "align/extension.h"
#include "align/measure.h"
#include "align/region_path.h"
#include "align/work_buffer.h"
#include "base/settings.h"

// The settings every case of this file starts from.
static Settings settings;

namespace {

// Score of a path under the current costs: pairs from the table, a gap's first
// column at gap_open, every further one at gap_extend. The path must cover the
// region's len1 and len2 bases exactly.
int64_t path_score(const RegionPath& path, const uint8_t* codes1, const uint8_t* codes2, int len1, int len2) {
    int64_t score = 0;
    int p1 = path.start1, p2 = path.start2;
    for (int k = 0; k < path.count; ++k) {
        switch (path.steps[k]) {
            case kStepPair:
            case kStepPairAfterGap:
                score += settings.score_matrix[codes1[p1++]][codes2[p2++]];
                break;
            case kStepOpen1:
                ++p1, score += settings.gap_open;
                break;
            case kStepExtend1:
                ++p1, score += settings.gap_extend;
                break;
            case kStepOpen2:
                ++p2, score += settings.gap_open;
                break;
            default:
                ++p2, score += settings.gap_extend;
                break;
        }
    }
    EXPECT_EQ(p1 - path.start1, len1);
    EXPECT_EQ(p2 - path.start2, len2);
    return score;
}

// A random stretch and a copy with substitutions and indels, as a middle region
// between two tuples would hold.
void related_pair(std::mt19937& rng, std::string& a, std::string& b) {
    // short regions a quarter of the time: their bands meet the sequence ends at once
    const int len = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? std::uniform_int_distribution<int>(0, 4)(rng)
                                                                        : std::uniform_int_distribution<int>(0, 120)(rng);
    const int mutation = std::uniform_int_distribution<int>(0, 40)(rng);
    const int indel = std::uniform_int_distribution<int>(0, 12)(rng);
    std::uniform_int_distribution<int> base(0, 3), percent(0, 99);
    a.clear();
    b.clear();
    for (int i = 0; i < len; ++i) a += "ACGT"[base(rng)];
    for (char ch : a) {
        const int r = percent(rng);
        if (r < indel / 2) continue;                           // deletion
        if (r >= 100 - indel / 2) b += "ACGT"[base(rng)];     // insertion
        b += percent(rng) < mutation ? "ACGT"[base(rng)] : ch;
    }
    // an unbalanced region now and then: one side much longer than the other
    if (percent(rng) < 15) b += std::string(std::uniform_int_distribution<int>(1, 30)(rng), 'T');
}

TEST(RegionPath, MiddleRegionPathScoresTheLinkScore) {
    struct Costs {
        int delta, matrix_index;
    } costs[] = {{6, 3}, {2, 3}, {6, 0}, {12, 4}};
    WorkBuffer work;
    initialise_aligment(kWorkBufferInts, &work);
    std::mt19937 rng(20260101);
    const RegionNames names{"region_path_test", "region_path_test"};
    RegionScratch scratch;
    for (const Costs& c : costs) {
        settings = Settings();
        settings.delta = c.delta;
        const int* m = kMatrixTable[c.matrix_index];
        settings.match_cost = m[0], settings.transversion_cost = m[1], settings.transition_cost = m[2];
        settings.other_cost = m[3], settings.gap_open = m[4], settings.gap_extend = m[5];
        build_matrix_from_costs(settings);
        settings.score_matrix = settings.matrix;  // searched as given
        for (int trial = 0; trial < 300; ++trial) {
            std::string a, b;
            related_pair(rng, a, b);
            // flanks stand for the tuples around the region
            const std::string flank = "GATTACA";
            const std::vector<uint8_t> c1 = codes(flank + a + flank), c2 = codes(flank + b + flank);
            const int pos = static_cast<int>(flank.size());
            const int len1 = static_cast<int>(a.size()), len2 = static_cast<int>(b.size());
            SCOPED_TRACE(a + " / " + b);
            const RegionPath path = region_path(settings, scratch, RegionKind::middle, c1.data(), pos, len1, c2.data(), pos, len2, names);
            constexpr int kNoDrop = 1 << 28;
            const int link = link_score_banded(settings, c1.data(), pos, len1, c2.data(), pos, len2, kNoDrop, &work);
            if (len1 == 1 && len2 == 1) {
                // The one exception: after the single layer only the corner cell is
                // alive, and the link score reads a band closed on its corner as emptied.
                EXPECT_EQ(link, -kNoDrop);
                continue;
            }
            EXPECT_EQ(path_score(path, c1.data(), c2.data(), len1, len2), link) << "delta " << c.delta << " -M " << c.matrix_index;
        }
    }
    std::free(work.buffer01);
    settings = Settings();
}

// Each strand record rebuilds its regions in its own buffers: two records
// measured on two threads at once never share them (a race the thread sanitizer
// would report), and a record taken up by another thread keeps its buffers,
// grown as they were, instead of the new thread's.
TEST(RegionPath, EachStrandRecordKeepsItsOwnScratch) {
    settings = Settings();
    const RegionNames names{"region_path_test", "region_path_test"};
    std::mt19937 rng(7);
    std::string a, b;
    while (a.size() < 60) related_pair(rng, a, b);
    const std::vector<uint8_t> c1 = codes(a), c2 = codes(b);
    const int len1 = static_cast<int>(a.size()), len2 = static_cast<int>(b.size());
    auto steps_of = [&](RegionScratch& scratch) {
        const RegionPath p = region_path(settings, scratch, RegionKind::middle, c1.data(), 0, len1, c2.data(), 0, len2, names);
        return std::vector<uint8_t>(p.steps, p.steps + p.count);
    };
    RegionScratch alone;
    const std::vector<uint8_t> expected = steps_of(alone);
    ASSERT_FALSE(expected.empty());

    TrinucCounts first, second;  // the measuring parts of two strand records
    bool first_right = true, second_right = true;
    auto measure = [&](TrinucCounts& record, bool& right) {
        for (int k = 0; k < 200; ++k) right = right && steps_of(record.region_scratch) == expected;
    };
    std::thread one([&] { measure(first, first_right); });
    std::thread two([&] { measure(second, second_right); });
    one.join();
    two.join();
    EXPECT_TRUE(first_right);
    EXPECT_TRUE(second_right);
    ASSERT_NE(first.region_scratch.steps.data(), nullptr);
    EXPECT_NE(first.region_scratch.steps.data(), second.region_scratch.steps.data());
    EXPECT_NE(first.region_scratch.m.data(), second.region_scratch.m.data());

    // the first record goes on on another thread: the same buffers serve it
    const uint8_t* steps_before = first.region_scratch.steps.data();
    const int* table_before = first.region_scratch.m.data();
    bool moved_right = true;
    std::thread three([&] { measure(first, moved_right); });
    three.join();
    EXPECT_TRUE(moved_right);
    EXPECT_EQ(first.region_scratch.steps.data(), steps_before);
    EXPECT_EQ(first.region_scratch.m.data(), table_before);
}

}  // namespace
