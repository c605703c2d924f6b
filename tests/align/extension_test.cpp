#include "../support/codes.h"
#include "align/extension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "align/work_buffer.h"
#include "align/work_buffer.h"
#include "base/settings.h"
#include "sequence/codes.h"

// The settings every case of this file starts from.
static Settings settings;

namespace {

class Extension : public ::testing::Test {
protected:
    void SetUp() override {
        settings = Settings();
        settings.delta = 2;
        settings.rho = 30;
        settings.chain_reach = settings.rho + settings.delta + 1;
        initialise_aligment(1 << 16, &f);
    }
    void TearDown() override { std::free(f.buffer01); }
    WorkBuffer f;
};

struct Ends {
    int best, end1, end2;
    bool operator==(const Ends&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Ends& e) {
    return os << "{best " << e.best << ", " << e.end1 << ", " << e.end2 << "}";
}

enum Routine { kLeftGreedy, kRightGreedy, kLeftBanded, kRightBanded };

Ends extend(Routine r, const uint8_t* a, int pos1, int len1, const uint8_t* b, int pos2, int len2, int xdrop,
            WorkBuffer* f, Ends start) {
    Ends e = start;
    switch (r) {
        case kLeftGreedy: left_extension_greedy(settings, a, pos1, len1, b, pos2, len2, xdrop, e.best, e.end1, e.end2); break;
        case kRightGreedy: right_extension_greedy(settings, a, pos1, len1, b, pos2, len2, xdrop, e.best, e.end1, e.end2); break;
        case kLeftBanded:
            left_extension_banded(settings, a, pos1, len1, b, pos2, len2, xdrop, e.best, e.end1, e.end2, f);
            break;
        case kRightBanded:
            right_extension_banded(settings, a, pos1, len1, b, pos2, len2, xdrop, e.best, e.end1, e.end2, f);
            break;
    }
    return e;
}

TEST_F(Extension, UngappedScoreReadsTheTableTransposed) {
    std::vector<uint8_t> a = codes("ACGTA"), b = codes("ACGTC");
    EXPECT_EQ(ungapped_score(settings, a.data(), 0, b.data(), 0, 5), 4 * 5 - 4);
    EXPECT_EQ(ungapped_score(settings, a.data(), 1, b.data(), 1, 0), 0);
    EXPECT_EQ(ungapped_score(settings, a.data(), 1, b.data(), 1, -3), 0);
    settings.score_matrix[code_of_byte['C']][code_of_byte['A']] = 100;  // seq2 C row, seq1 A column
    EXPECT_EQ(ungapped_score(settings, a.data(), 4, b.data(), 4, 1), 100);
    EXPECT_EQ(ungapped_score(settings, b.data(), 4, a.data(), 4, 1), -4);
}

// Hand-worked ends of the four extensions on short stretches.
TEST_F(Extension, EndsOnHandMadeStretches) {
    const std::string g30 = "ACGGTCATTGCAGTCCATGAGTTACGATCG";  // 30 bases
    struct Case {
        const char* name;
        Routine r;
        std::string s1, s2;
        int pos1, len1, pos2, len2, xdrop, delta;
        Ends start, want;
    } cases[] = {
        // no room: nothing changes
        {"len1 0", kRightBanded, "ACGT", "ACGT", 0, 0, 0, 4, 25, 2, {7, 1, 2}, {7, 1, 2}},
        {"len2 0", kLeftBanded, "ACGT", "ACGT", 4, 4, 4, 0, 25, 2, {7, 1, 2}, {7, 1, 2}},
        {"greedy len 0", kRightGreedy, "ACGT", "ACGT", 0, 4, 0, 0, 25, 2, {7, 1, 2}, {7, 1, 2}},
        // never above 0: the anchor stays the end
        {"mismatch right banded", kRightBanded, "AAAAAA", "CCCCCC", 0, 6, 0, 6, 25, 2, {0, 0, 0}, {0, 0, 0}},
        {"mismatch left banded", kLeftBanded, "AAAAAA", "CCCCCC", 6, 6, 6, 6, 25, 2, {0, 6, 6}, {0, 6, 6}},
        {"mismatch right greedy", kRightGreedy, "AAAAAA", "CCCCCC", 0, 6, 0, 6, 25, 0, {0, 0, 0}, {0, 0, 0}},
        // xdrop 10: both arms of layer 1 die (gap open + best pair = -11), one position is added
        {"xdrop 10 right", kRightBanded, g30, g30, 0, 30, 0, 30, 10, 2, {0, 0, 0}, {5, 1, 1}},
        {"xdrop 10 left", kLeftBanded, g30, g30, 30, 30, 30, 30, 10, 2, {0, 30, 30}, {5, 29, 29}},
        {"xdrop 20 goes on", kRightBanded, g30, g30, 0, 30, 0, 30, 20, 2, {0, 0, 0}, {150, 30, 30}},
        // xdrop 25 over two identical 30-base stretches
        {"identical right", kRightBanded, g30, g30, 0, 30, 0, 30, 25, 2, {0, 0, 0}, {150, 30, 30}},
        {"identical left", kLeftBanded, g30, g30, 30, 30, 30, 30, 25, 2, {0, 30, 30}, {150, 0, 0}},
        // the greedy runs stop short of min(len) - delta
        {"greedy stops at L", kRightGreedy, g30, g30, 0, 30, 0, 30, 25, 2, {0, 0, 0}, {140, 28, 28}},
        {"greedy left stops at L", kLeftGreedy, g30, g30, 30, 30, 30, 30, 25, 2, {0, 30, 30}, {135, 3, 3}},
        // equal scores: the shorter distance keeps the end (A/G -3, A/G -3, C/A -4, then two matches)
        {"greedy tie", kRightGreedy, "GGGGAACGG", "GGGGGGAGG", 0, 9, 0, 9, 25, 0, {0, 0, 0}, {20, 4, 4}},
        {"banded tie", kRightBanded, "GGGGAACGG", "GGGGGGAGG", 0, 9, 0, 9, 25, 2, {0, 0, 0}, {20, 4, 4}},
        // delta 0: the greedy estimate is one run on the anchor diagonal, the band has radius 1
        {"delta 0 greedy", kRightGreedy, "GGGGGACACACACACAC", "GGGGGTACACACACACAC", 0, 17, 0, 18, 5, 0, {0, 0, 0},
         {25, 5, 5}},
        {"delta 0 banded", kRightBanded, "GGGGGACAC", "GGGGGTACAC", 0, 9, 0, 10, 25, 0, {0, 0, 0}, {29, 9, 10}},
        // an inserted T on seq2 after GGGGG: the run on shift +1 restarts at the best point
        // (rescoring G against T) and gains the twelve matches of the shifted tail up to L - 1
        {"greedy shift", kRightGreedy, "GGGGGACACACACACAC", "GGGGGTACACACACACAC", 0, 17, 0, 18, 5, 1, {0, 0, 0},
         {56, 16, 17}},
    };
    for (const Case& c : cases) {
        settings.delta = c.delta;
        std::vector<uint8_t> a = codes(c.s1), b = codes(c.s2);
        EXPECT_EQ(extend(c.r, a.data(), c.pos1, c.len1, b.data(), c.pos2, c.len2, c.xdrop, &f, c.start), c.want)
            << c.name;
    }
}

// One array compared with itself: no cell and no greedy run pairs a position with itself.
TEST_F(Extension, SelfComparisonNeverPairsAPositionWithItself) {
    settings.delta = 1;
    std::vector<uint8_t> poly = codes(std::string(20, 'A'));
    std::vector<uint8_t> copy = poly;
    struct Case {
        Routine r;
        int pos, len;
        Ends start, own, other;
    } cases[] = {
        // gap open then nine matches on a neighbouring diagonal; equal lengths put seq2 on the
        // short arm, which comes first
        {kRightBanded, 5, 10, {0, 5, 5}, {29, 14, 15}, {50, 15, 15}},
        {kLeftBanded, 15, 10, {0, 15, 15}, {29, 6, 5}, {50, 5, 5}},
        // the anchor diagonal is skipped; shift +1 starts at gap_open + gap_extend
        {kRightGreedy, 5, 10, {0, 5, 5}, {25, 14, 15}, {45, 14, 14}},
        {kLeftGreedy, 15, 10, {0, 15, 15}, {20, 7, 6}, {40, 7, 7}},
    };
    for (const Case& c : cases) {
        const uint8_t* s = poly.data();
        EXPECT_EQ(extend(c.r, s, c.pos, c.len, s, c.pos, c.len, 25, &f, c.start), c.own) << c.r;
        EXPECT_EQ(extend(c.r, s, c.pos, c.len, copy.data(), c.pos, c.len, 25, &f, c.start), c.other) << c.r;
    }
}

// A tuple at the very end (left estimate) or start (right estimate) of the data:
// the runs on negative shifts would begin outside it and end at once.
TEST_F(Extension, GreedyRunsEndAtTheDataBounds) {
    settings.delta = 2;
    // exact-size heap arrays, so a read outside them is caught
    std::vector<uint8_t> a = codes(std::string(18, 'A')), b = codes(std::string(18, 'C'));
    Ends l{0, 18, 18};
    left_extension_greedy(settings, a.data(), 18, 18, b.data(), 18, 18, 25, l.best, l.end1, l.end2, 18);
    EXPECT_EQ(l, (Ends{0, 18, 18}));
    Ends r{0, 0, 0};
    right_extension_greedy(settings, a.data(), 0, 18, b.data(), 0, 18, 25, r.best, r.end1, r.end2);
    EXPECT_EQ(r, (Ends{0, 0, 0}));
    // inside the data the bounded estimate is the plain one
    std::vector<uint8_t> c = codes("GGGGGACACACACACACTT"), d = codes("GGGGGTACACACACACACTT");
    Ends plain{0, 17, 18}, bounded{0, 17, 18};
    left_extension_greedy(settings, c.data(), 17, 17, d.data(), 18, 18, 5, plain.best, plain.end1, plain.end2);
    left_extension_greedy(settings, c.data(), 17, 17, d.data(), 18, 18, 5, bounded.best, bounded.end1, bounded.end2, 20);
    EXPECT_EQ(bounded, plain);
    EXPECT_GT(plain.best, 0);
}

TEST_F(Extension, LinkScore) {
    struct Case {
        const char* name;
        std::string s1, s2;
        int len1, len2, T, delta, want;
    } cases[] = {
        {"both empty", "", "", 0, 0, 30, 2, 0},
        {"stretch facing nothing", "ACG", "", 3, 0, 30, 2, -24},
        {"nothing facing a stretch", "", "ACGTA", 0, 5, 30, 2, -32},
        {"identical", "ACGT", "ACGT", 4, 4, 30, 2, 20},
        {"one insertion", "ACGGT", "ACGT", 5, 4, 30, 2, 4},
        {"length difference wider than the radius", "ACAAAAAAGT", "ACGT", 10, 4, 100, 1, -16},
        // every cell falls below -T: the band empties in layer 1
        {"all below", "AAAAA", "CCCCC", 5, 5, 3, 2, -3},
        // the far edge passes the end cell in layer 1 while the band lives on
        {"edge passed the end", "AAA", "AACCC", 3, 5, 20, 0, kDeadScore},
    };
    for (const Case& c : cases) {
        settings.delta = c.delta;
        std::vector<uint8_t> a = codes(c.s1), b = codes(c.s2);
        a.push_back(0), b.push_back(0);
        EXPECT_EQ(link_score_banded(settings, a.data(), 0, c.len1, b.data(), 0, c.len2, c.T, &f), c.want) << c.name;
    }
}

// Reference: the same recurrences over a full table restricted to the band, without
// X-drop; the best cell is the first maximum in layer order (smaller distance, then
// the short arm from its far end, the corner, the long arm outward).
struct Reference {
    int best = 0, end1 = 0, end2 = 0;
    int64_t result = 0;
};

Reference reference(bool left, const uint8_t* c1, int pos1, int len1, const uint8_t* c2, int pos2, int len2,
                    int width_extra, int best_in, int e1_in, int e2_in) {
    const int64_t dead = kDeadScore;
    const int o = settings.gap_open, e = settings.gap_extend, c = settings.delta + 1;
    const bool short1 = len1 < len2;
    auto at1 = [&](int t) { return left ? c1[pos1 - t] : c1[pos1 + t - 1]; };
    auto at2 = [&](int t) { return left ? c2[pos2 - t] : c2[pos2 + t - 1]; };
    auto inband = [&](int a, int b) {
        const int ds = short1 ? a : b, dl = short1 ? b : a;
        return ds - dl <= c && dl - ds <= c + width_extra;
    };
    std::vector<std::vector<int64_t>> M(len1 + 1, std::vector<int64_t>(len2 + 1, dead)), G = M;
    for (int a = 0; a <= len1; ++a)
        for (int b = 0; b <= len2; ++b) {
            if (!inband(a, b)) continue;
            if (a == 0 && b == 0) {
                M[0][0] = 0;
                continue;
            }
            if (a == 0 || b == 0) {
                G[a][b] = o + (a + b - 1) * e;
                continue;
            }
            const bool self = (left ? c1 + pos1 - a : c1 + pos1 + a - 1) == (left ? c2 + pos2 - b : c2 + pos2 + b - 1);
            const int64_t s = self ? dead : settings.score_matrix[at1(a)][at2(b)];
            M[a][b] = std::max(M[a - 1][b - 1], G[a - 1][b - 1]) + s;
            G[a][b] = std::max(std::max(G[a - 1][b], G[a][b - 1]) + e, std::max(M[a - 1][b], M[a][b - 1]) + o);
        }
    Reference r{best_in, e1_in, e2_in, std::max(M[len1][len2], G[len1][len2])};
    const int S = std::min(len1, len2);
    for (int l = 1; l <= S; ++l) {
        std::vector<std::pair<int, int>> order;  // (distance on short, distance on long)
        for (int x = c; x >= 1; --x) order.push_back({l + x, l});
        order.push_back({l, l});
        for (int x = 1; x <= c + width_extra; ++x) order.push_back({l, l + x});
        for (auto [ds, dl] : order) {
            const int a = short1 ? ds : dl, b = short1 ? dl : ds;
            if (a > len1 || b > len2) continue;
            if (M[a][b] > r.best) {
                r.best = static_cast<int>(M[a][b]);
                r.end1 = left ? pos1 - a : pos1 + a;
                r.end2 = left ? pos2 - b : pos2 + b;
            }
        }
    }
    return r;
}

// With a threshold no cell reaches, the band programme is the plain banded table.
TEST_F(Extension, BandedProgrammeMatchesTheFullTableInsideTheBand) {
    uint32_t state = 12345;
    auto next = [&]() { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7fff; };
    const char* alphabets[] = {"AG", "ACGT", "ACGTN"};
    for (int round = 0; round < 3000; ++round) {
        settings.delta = static_cast<int>(next() % 4);
        const char* alpha = alphabets[round % 3];
        const int na = static_cast<int>(std::string(alpha).size());
        const int n1 = static_cast<int>(next() % 14), n2 = static_cast<int>(next() % 14);
        std::string s1, s2;
        for (int i = 0; i < n1; ++i) s1 += alpha[next() % na];
        for (int i = 0; i < n2; ++i) s2 += alpha[next() % na];
        const bool self = round % 5 == 0;
        std::vector<uint8_t> a = codes(s1 + s2), b = codes(s2 + s1);
        const uint8_t* c1 = a.data();
        const uint8_t* c2 = self ? a.data() : b.data();
        const int total = n1 + n2;
        const int pos1 = self ? static_cast<int>(next() % (total + 1)) : n1;
        const int pos2 = self ? (round % 2 ? pos1 : static_cast<int>(next() % (total + 1))) : n2;
        // self pairs on a diagonal other than the anchor's are dead-ish cells that the band
        // edges may pass, which the plain table does not model
        const int self_diag = std::abs(pos2 - pos1);
        for (bool left : {false, true}) {
            const int room1 = left ? pos1 : total - pos1, room2 = left ? pos2 : total - pos2;
            const int len1 = room1 ? static_cast<int>(next() % (room1 + 1)) : 0;
            const int len2 = room2 ? static_cast<int>(next() % (room2 + 1)) : 0;
            Ends got{0, pos1, pos2};
            if (left)
                left_extension_banded(settings, c1, pos1, len1, c2, pos2, len2, 1 << 20, got.best, got.end1, got.end2, &f);
            else
                right_extension_banded(settings, c1, pos1, len1, c2, pos2, len2, 1 << 20, got.best, got.end1, got.end2, &f);
            if (self && self_diag != 0 && self_diag <= settings.delta + 1 + std::abs(len1 - len2)) continue;
            const Reference want = reference(left, c1, pos1, len1, c2, pos2, len2, 0, 0, pos1, pos2);
            ASSERT_EQ(got, (Ends{want.best, want.end1, want.end2}))
                << "round " << round << (left ? " left " : " right ") << s1 << "/" << s2 << " " << pos1 << ","
                << len1 << " " << pos2 << "," << len2 << " self " << self;
            if (!left) {
                const int link = link_score_banded(settings, c1, pos1, len1, c2, pos2, len2, 1 << 20, &f);
                const Reference full =
                    reference(false, c1, pos1, len1, c2, pos2, len2, std::abs(len1 - len2), 0, pos1, pos2);
                // one position facing one: both arms lie beyond the stretches, so the band empties
                const int64_t want_link = (len1 == 1 && len2 == 1) ? -(1 << 20) : full.result;
                ASSERT_EQ(link, want_link) << "round " << round << " link " << s1 << "/" << s2 << " " << pos1 << "," << len1 << " " << pos2 << "," << len2 << " self " << self << " delta " << settings.delta;
            }
        }
    }
}

}  // namespace
