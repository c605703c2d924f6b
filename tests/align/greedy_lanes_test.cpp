// The vector-lane greedy estimate gives the scalar estimate's ends on every request
// it takes: random related stretches, both directions, every diagonal count the
// lanes hold, self comparisons and stretches at the ends of the data.
#include "align/greedy_lanes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "align/extension.h"
#include "base/settings.h"

// The settings every case of this file starts from.
static Settings settings;

namespace {

// The second stretch a copy of the first with substitutions and short indels, so
// that the runs change diagonal and raise the best on lanes other than the anchor's.
std::vector<uint8_t> mutated(const std::vector<uint8_t>& a, std::mt19937& rng, int rate, int codes) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i < a.size(); ++i) {
        const int r = static_cast<int>(rng() % 100);
        if (r < rate / 4) continue;  // deletion
        if (r < rate / 2)
            for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) b.push_back(static_cast<uint8_t>(rng() % 4));
        b.push_back(r < rate ? static_cast<uint8_t>(rng() % codes) : a[i]);
    }
    while (b.size() < a.size()) b.push_back(static_cast<uint8_t>(rng() % 4));
    b.resize(a.size());
    return b;
}

struct Tally {
    long taken = 0, off_anchor = 0, bounded = 0;
};

void compare(LaneSet set, Tally& t) {
    settings = Settings();
    std::mt19937 rng(20260101);
    ScoreMatrix& tab = settings.score_matrix;
    for (int trial = 0; trial < 40000; ++trial) {
        const int delta = static_cast<int>(rng() % 8);
        const bool left = rng() % 2;
        const bool self = trial % 7 == 0;
        const int n = 20 + static_cast<int>(rng() % 200);
        // substitution scores, not always symmetric, now and then an ambiguity code in seq1
        if (trial % 50 == 0)
            for (int a = 0; a < 32; ++a)
                for (int b = 0; b < 32; ++b) tab[a][b] = (a & 15) == (b & 15) ? 3 + static_cast<int>(rng() % 5)
                                                                              : -static_cast<int>(rng() % 7);
        std::vector<uint8_t> s1(n);
        for (auto& x : s1) x = static_cast<uint8_t>(rng() % 4);
        if (trial % 3 == 0) s1[rng() % n] = static_cast<uint8_t>(4 + rng() % 12);
        std::vector<uint8_t> s2 = mutated(s1, rng, static_cast<int>(rng() % 60), trial % 5 ? 4 : 16);
        const uint8_t* c1 = s1.data();
        const uint8_t* c2 = self ? s1.data() : s2.data();
        // anchors anywhere, the stretches up to the data's ends
        const int pos1 = static_cast<int>(rng() % (n + 1));
        const int pos2 = self && rng() % 2 ? pos1 + static_cast<int>(rng() % 5) - 2 : static_cast<int>(rng() % (n + 1));
        if (pos2 < 0 || pos2 > n) continue;
        const int len1 = left ? pos1 : n - pos1;
        // the left estimate may be told where codes2 ends; the right one keeps delta inside it
        const int len2 = left ? pos2 : std::max(0, n - pos2 - delta);
        const int size2 = left && rng() % 2 ? n : INT_MAX;
        if (left && size2 == INT_MAX && pos2 + delta > n) continue;
        const int xdrop = 5 + static_cast<int>(rng() % 40);
        settings.gap_open = -static_cast<int>(rng() % 20);
        settings.gap_extend = -static_cast<int>(rng() % 6);
        const GreedyRequest r{c1,   pos1, len1,  c2,    pos2,          len2,          size2,
                              left, xdrop, delta, settings.gap_open, settings.gap_extend, tab[0]};
        const int b0 = static_cast<int>(rng() % 3) - 1;
        GreedyEnds lanes{b0, pos1, pos2}, scalar = lanes;
        if (!greedy_lanes(r, lanes, set)) continue;
        ++t.taken;
        greedy_estimate_reference(r, scalar);
        ASSERT_EQ(lanes.best, scalar.best) << "trial " << trial << " left " << left << " delta " << delta;
        ASSERT_EQ(lanes.end1, scalar.end1) << "trial " << trial;
        ASSERT_EQ(lanes.end2, scalar.end2) << "trial " << trial;
        if (scalar.end2 - scalar.end1 != pos2 - pos1) ++t.off_anchor;
        if (size2 != INT_MAX || (!left && pos2 < delta)) ++t.bounded;
    }
}

TEST(GreedyLanes, MatchTheScalarEstimateOnRandomStretches) {
    for (LaneSet set : {LaneSet::widest, LaneSet::avx2}) {
        Tally t;
        compare(set, t);
        if (t.taken == 0) GTEST_SKIP() << "this processor has no vector lanes for the greedy estimate";
        EXPECT_GT(t.taken, 20000);
        EXPECT_GT(t.off_anchor, 5000);  // the best often ends on another diagonal
        EXPECT_GT(t.bounded, 1000);
    }
}

}  // namespace
