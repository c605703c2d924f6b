// The vector-lane link programme gives the scalar programme's result on every
// request it takes: random bands, scores, thresholds and gap costs, in the 16-bit
// lanes (with the 32-bit ones behind them) and in the 32-bit lanes alone; and so
// do the programmes of many links run side by side.
#include "align/link_lanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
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


// Links asked together, as a chain walk's group asks them: stretches of random,
// repeated and self-comparison kinds, of every length from nothing to more than
// the lanes copy, so that the streams end at different layers and take the next
// link, and some links go to the scalar programme.
TEST(LinkLanes, LinksAskedTogetherGiveTheScalarProgrammesResults) {
    settings = Settings();
    std::mt19937 rng(20270104);
    std::vector<int> rows(4 * 1024);
    enum Kind { Random, Repeat, Self };
    long interleaved[2] = {}, emptied = 0, selfs = 0;
    for (const Kind kind : {Random, Repeat, Self})
        for (const GapCosts gc : {GapCosts{-16, -4}, GapCosts{-10, -3}})
            for (int delta : {0, 6, 10}) {
                settings.gap_open = gc.open;
                settings.gap_extend = gc.extend;
                settings.delta = delta;
                const int c = delta + 1;
                ScoreMatrix& tab = settings.score_matrix;
                for (int a = 0; a < 32; ++a)
                    for (int b = 0; b < 32; ++b) tab[a][b] = a == b ? 6 : static_cast<int>(rng() % 9) - 6;
                // one pair of sequences the links read, the second a mutated copy of the
                // first (or the first itself)
                std::vector<uint8_t> s1(4000), s2;
                const int unit = 2 + static_cast<int>(rng() % 5);
                for (size_t i = 0; i < s1.size(); ++i)
                    s1[i] = kind == Repeat && i >= static_cast<size_t>(unit) && rng() % 16
                                ? s1[i - static_cast<size_t>(unit)]
                                : static_cast<uint8_t>(rng() % (rng() % 16 ? 4 : 8));
                s2 = s1;
                for (auto& x : s2)
                    if (rng() % 4 == 0) x = static_cast<uint8_t>(rng() % 4);
                const uint8_t* second = kind == Self ? s1.data() : s2.data();
                std::vector<BandRequest> rs;
                for (int k = 0; k < 300; ++k) {
                    const int len1 = k % 50 == 7 ? 481 + static_cast<int>(rng() % 40) : static_cast<int>(rng() % 160);
                    const int skew = static_cast<int>(rng() % (17 - c));
                    const int len2 = rng() % 2 ? len1 + skew : std::max(0, len1 - skew);
                    const int pos1 = 4 + static_cast<int>(rng() % 3000);
                    // self comparisons: some links lie on the main diagonal
                    const int pos2 = kind == Self && rng() % 2 ? pos1 + static_cast<int>(rng() % 9) - 4
                                                               : static_cast<int>(rng() % 3000);
                    const int T = 5 + static_cast<int>(rng() % 150);
                    const int w = std::abs(len1 - len2) + 2 * c + 1;
                    rs.push_back(BandRequest{s1.data(), pos1, len1, second, pos2, len2, false, w, T,
                                             c + std::abs(len1 - len2), c, gc.open, gc.extend, tab[0]});
                }
                std::vector<int> together(rs.size());
                banded_links(rs.data(), static_cast<int>(rs.size()), rows.data(), together.data());
                std::vector<int> got(rs.size());
                std::unique_ptr<bool[]> done(new bool[rs.size()]);
                for (size_t i = 0; i < rs.size(); ++i) {
                    const BandRequest& r = rs[i];
                    const int scalar = banded_programme_reference(r, rows.data(), nullptr, nullptr, nullptr);
                    if (scalar == -r.threshold) ++emptied;
                    if (kind == Self && std::abs(r.pos2 - r.pos1) <= 4) ++selfs;
                    ASSERT_EQ(together[i], scalar) << "link " << i << " len1 " << r.len1 << " len2 " << r.len2
                                                   << " delta " << delta << " T " << r.threshold;
                }
                // the streams alone, on the links that pair no position with itself, in
                // the 16-bit lanes (with the 32-bit ones behind them) and the 32-bit ones
                std::vector<const BandRequest*> apart;
                for (const BandRequest& r : rs)
                    if (kind != Self || std::abs(r.pos2 - r.pos1) > 40) apart.push_back(&r);
                for (const LaneSet set : {LaneSet::widest, LaneSet::avx2}) {
                    link_lanes_interleaved(apart.data(), static_cast<int>(apart.size()), got.data(), done.get(), set);
                    for (size_t j = 0; j < apart.size(); ++j) {
                        int alone = 0;
                        const bool taken = link_lanes(*apart[j], alone, set);
                        ASSERT_EQ(done[j], taken) << "link " << j;
                        if (!done[j]) continue;
                        ++interleaved[set == LaneSet::avx2];
                        EXPECT_EQ(got[j], banded_programme_reference(*apart[j], rows.data(), nullptr, nullptr, nullptr))
                            << "link " << j << " in the streams alone" << (set == LaneSet::avx2 ? ", 32-bit lanes" : "");
                    }
                }
            }
    EXPECT_GT(emptied, 250);  // bands that empty, in the streams too
    EXPECT_GT(selfs, 300);
    if (interleaved[1] == 0) GTEST_SKIP() << "this processor has no vector lanes for the link programme";
    EXPECT_GT(interleaved[1], 1000);
    // the 16-bit lanes take wider bands
    if (cpu_has_avx512bw()) {
        EXPECT_GT(interleaved[0], interleaved[1]);
    }
}

}  // namespace
