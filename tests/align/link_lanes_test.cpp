// The vector-lane link programme gives the scalar programme's result on every
// request it takes: random bands, scores, thresholds and gap costs, in the 16-bit
// lanes (with the 32-bit ones behind them) and in the 32-bit lanes alone.
#include "align/link_lanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "align/banded_programme.h"
#include "align/extension.h"
#include "base/settings.h"

// The settings every case of this file starts from.
static Settings settings;

namespace {

struct GapCosts {
    int open, extend;
};

void compare(LaneSet set, long& taken, long& emptied) {
    settings = Settings();
    std::mt19937 rng(20261224);
    std::vector<int> rows(4 * 64);
    for (const GapCosts gc : {GapCosts{-16, -4}, GapCosts{-8, -2}, GapCosts{-10, -3}, GapCosts{-2, -5}}) {
        settings.gap_open = gc.open;
        settings.gap_extend = gc.extend;
        for (int delta : {0, 2, 6, 10}) {
            settings.delta = delta;
            const int c = delta + 1;
            for (int trial = 0; trial < 3000; ++trial) {
                // a score table over the lane codes, not always symmetric
                ScoreMatrix& tab = settings.score_matrix;
                for (int a = 0; a < 32; ++a)
                    for (int b = 0; b < 32; ++b) tab[a][b] = a == b ? 5 : static_cast<int>(rng() % 9) - 6;
                const int len1 = static_cast<int>(rng() % 70);
                const int skew = static_cast<int>(rng() % (16 - c));
                const int len2 = rng() % 2 ? len1 + skew : std::max(0, len1 - skew);
                // related stretches: the second a mutated copy of the first
                std::vector<uint8_t> s1(len1 + 1), s2(len2 + 1);
                for (auto& x : s1) x = static_cast<uint8_t>(rng() % 4);
                for (int i = 0; i < len2 + 1; ++i)
                    s2[i] = i < len1 && rng() % 4 ? s1[i] : static_cast<uint8_t>(rng() % (rng() % 8 ? 4 : 8));
                const int w = std::abs(len1 - len2) + 2 * c + 1;
                const int T = 5 + static_cast<int>(rng() % 120);
                const BandRequest r{s1.data(), 0,  len1, s2.data(), 0,        len2,        false,
                                    w,         T,  c + std::abs(len1 - len2), c, gc.open, gc.extend, tab[0]};
                int lanes = 0;
                if (!link_lanes(r, lanes, set)) continue;
                ++taken;
                const int scalar = banded_programme_reference(r, rows.data(), nullptr, nullptr, nullptr);
                if (scalar == -T) ++emptied;
                ASSERT_EQ(lanes, scalar) << "len1 " << len1 << " len2 " << len2 << " delta " << delta << " T " << T
                                         << " gaps " << gc.open << "," << gc.extend;
            }
        }
    }
}

TEST(LinkLanes, MatchTheScalarProgrammeOnRandomLinks) {
    for (LaneSet set : {LaneSet::widest, LaneSet::avx2}) {
        long taken = 0, emptied = 0;
        compare(set, taken, emptied);
        if (taken == 0) GTEST_SKIP() << "this processor has no vector lanes for the link programme";
        EXPECT_GT(emptied, 100);  // the band-edge path is exercised too
    }
}

}  // namespace
