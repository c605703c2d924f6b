// The filtering pass: score test, measurement, entropy and mutual information,
// and the list it leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../support/codes.h"
#include "../support/ma_builder.h"
#include "align/filter.h"
#include "align/measure.h"
#include "base/directtable.h"
#include "base/settings.h"
#include "records/records.h"
#include "records/run_record.h"
#include "sequence/codes.h"
#include "stats/models.h"

namespace {

// A gap-free MA of one tuple over the first n positions of both sequences.
MA* straight_ma(int n, int score) { return make_ma({.right1 = n, .right2 = n, .score = score, .segs = {{0, 0, n}}}); }

// Each test gets a new fixture, so the counters in f and the list never carry over from one test
// to the next. Within one test they persist between filter calls, and the entropy cases read f
// straight after each call.
class Filter : public ::testing::Test {
protected:
    void SetUp() override {
        settings.delta = 6;
        f.trinuc_pairs = int_directtable(64, 64);
        run.trinuc_pair_prob = double_directtable(64, 64);
        // A flat background makes results computable by hand: 64 x 64 = 4096 pairs at 1/4096 each,
        // and log2(1/4096) is exactly -12.
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j) run.trinuc_pair_prob[i][j] = 1.0 / 4096;
    }
    void TearDown() override {
        free_directtable(f.trinuc_pairs);
        f.trinuc_pairs = nullptr;
    }
    // The second file of a list filtered against `c` alone.
    void second_file(const std::vector<uint8_t>& c) {
        // The list filter receives codes for the first sequence only, so the second must be
        // reachable through run. run takes ownership of a file holding its own copy of c, with a
        // single chunk starting at 0.
        auto second = std::make_unique<SeqFile>();
        second->data = c;
        second->chunkstart = {0};
        run.own_files(nullptr, std::move(second));
    }
    RunRecord run;
    // An alias into run, so a test's change to settings is what the filter sees. It must stay
    // declared after run, because members are initialised in declaration order.
    Settings& settings = run.settings;
    TrinucCounts f;
    StrandAlignments list;
    const int min_score = 10;
};

const std::string kDiverse = "ACGTTGCAAGGCTTACCGATCAGTCATGGACTTGCAGATCCTAGGTACAATCGGCTAATGCCGTA";

TEST_F(Filter, ScoreAtThresholdIsRemovedUnmeasured) {
    std::vector<uint8_t> c = codes(kDiverse);
    MA* ma = straight_ma(static_cast<int>(c.size()), 10);
    // Marker values that measuring would overwrite: if both survive, the score test returned
    // before any counting began.
    ma->gaps = 777;
    f.trinuc1[5] = 99;
    EXPECT_EQ(filter_alignment(run, &f, min_score, ma, c.data(), c.data()), 1);
    EXPECT_EQ(ma->gaps, 777);
    EXPECT_EQ(f.trinuc1[5], 99);
    // One above min_score is enough to pass. The same record is now measured, and its single
    // gap-free tuple replaces the marker 777 with 0.
    ma->score = 11;
    EXPECT_EQ(filter_alignment(run, &f, min_score, ma, c.data(), c.data()), 0);
    EXPECT_EQ(ma->gaps, 0);
    EXPECT_GT(ma->entropy, 2.8f);
    release_MA(ma);
}

// min_entropy is in bits; removed is the expected return value of filter_alignment, 1 for removed
// and 0 for kept.
struct EntropyCase {
    const char* name;
    std::string seq1, seq2;
    double min_entropy;
    int removed;
};

TEST_F(Filter, EntropyDecides) {
    // Thirty bases give 28 trinucleotides of just three kinds (10 ACG, 9 CGA, 9 GAC), so the
    // entropy is about 1.58 bits, below 2.8.
    const std::string repeat = "ACGACGACGACGACGACGACGACGACGACG";
    std::string poly_a(kDiverse.size(), 'A');
    const EntropyCase cases[] = {
        {"diverse kept", kDiverse, kDiverse, 2.8, 0},
        {"perfect repeat removed", repeat, repeat, 2.8, 1},
        {"-e 0 keeps a repeat", repeat, repeat, 0, 0},
        {"-e 0 keeps a single trinucleotide", "AAAAAAAA", "AAAAAAAA", 0, 0},
        {"two pairs have no trinucleotide", "AC", "AC", 2.8, 1},
        {"-e 0 keeps two pairs", "AC", "AC", 0, 0},
        // The diverse first sequence cannot save a poly-A second sequence.
        {"judged by the poorer sequence", kDiverse, poly_a, 2.8, 1},
    };
    for (const EntropyCase& k : cases) {
        SCOPED_TRACE(k.name);
        settings.min_entropy = k.min_entropy;
        std::vector<uint8_t> c1 = codes(k.seq1), c2 = codes(k.seq2);
        // A score of 50 is far above min_score, which leaves the decision to entropy alone.
        MA* ma = straight_ma(static_cast<int>(c1.size()), 50);
        EXPECT_EQ(filter_alignment(run, &f, min_score, ma, c1.data(), c2.data()), k.removed);
        // f still holds the counts of the call above, so the expected value is the smallest
        // entropy of its three tables. It is narrowed to float before the exact comparison because
        // the record stores a float.
        double h = trinucleotide_entropy(f.trinuc_match);
        h = std::min(h, trinucleotide_entropy(f.trinuc1));
        h = std::min(h, trinucleotide_entropy(f.trinuc2));
        EXPECT_EQ(ma->entropy, static_cast<float>(h));
        // -0.0 compares equal to 0.0, so the equality check above cannot notice a negative zero.
        EXPECT_FALSE(std::signbit(ma->entropy));
        release_MA(ma);
    }
}

TEST_F(Filter, TrinucleotideEntropy) {
    struct {
        const char* name;
        std::vector<std::pair<int, int>> counts;  // (index, count)
        double bits;
    } cases[] = {
        {"empty", {}, 0},
        {"one trinucleotide", {{7, 12}}, 0},
        {"two equal", {{0, 3}, {63, 3}}, 1},
        {"one and three", {{1, 1}, {2, 3}}, -(0.25 * std::log2(0.25) + 0.75 * std::log2(0.75))},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        int counts[64] = {};
        for (auto [i, n] : k.counts) counts[i] = n;
        double h = trinucleotide_entropy(counts);
        EXPECT_NEAR(h, k.bits, 1e-12);
        EXPECT_FALSE(std::signbit(h));  // a zero entropy is +0
    }
    // Equal counts in all 64 entries give the largest possible entropy, log2(64) = 6 bits.
    int all[64];
    for (int& v : all) v = 5;
    EXPECT_NEAR(trinucleotide_entropy(all), 6.0, 1e-12);
}

TEST_F(Filter, MutualInformationUsesChanceProbabilitiesOffTheDiagonal) {
    int** pairs = f.trinuc_pairs;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) pairs[i][j] = 0;
    // With no counts the total is 0; the result must be a plain 0, not the NaN of 0/0.
    EXPECT_EQ(trinucleotide_mutual_information(pairs, run.trinuc_pair_prob), 0.0);
    pairs[3][3] = 2;
    pairs[9][9] = 2;
    // Two diagonal shares of 1/2 each: 2 x 0.5 x log2(0.5) = -1.
    EXPECT_NEAR(trinucleotide_mutual_information(pairs, run.trinuc_pair_prob), -1.0, 1e-12);
    // The count of a differing pair only selects its table entry: 1/4096 gives -12/4096.
    pairs[1][2] = 40;
    double with_pair = trinucleotide_mutual_information(pairs, run.trinuc_pair_prob);
    // Diagonal shares are now 2/44 each.
    double diag = 2 * (2.0 / 44) * std::log2(2.0 / 44);
    // The differing pair still enlarges the total, 2 + 2 + 40 = 44, which moves the diagonal part
    // from -1 to about -0.405.
    EXPECT_NEAR(with_pair, diag - 12.0 / 4096, 1e-12);
    // A pair the background never shows adds nothing instead of a NaN.
    run.trinuc_pair_prob[1][2] = 0;
    EXPECT_NEAR(trinucleotide_mutual_information(pairs, run.trinuc_pair_prob), diag, 1e-12);
}

TEST_F(Filter, ListKeepsOrderHeadAndTail) {
    // No entropy is below 0, so the scores alone decide which records stay.
    settings.min_entropy = 0;
    std::vector<uint8_t> c = codes(kDiverse);
    second_file(c);
    struct {
        const char* name;
        std::vector<int> scores;  // > 10 stays
        std::vector<int> kept;    // ids (positions in the list) that stay
    } cases[] = {
        {"all kept", {20, 30, 40}, {0, 1, 2}},
        {"first removed", {5, 30, 40}, {1, 2}},
        {"last removed", {20, 30, 10}, {0, 1}},
        {"middle removed", {20, 1, 40}, {0, 2}},
        {"all removed", {1, 2, 3}, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The previous case released its records, so the old head and tail must not be followed.
        list.ma_head = list.ma_tail = nullptr;
        for (size_t i = 0; i < k.scores.size(); ++i) {
            MA* ma = straight_ma(static_cast<int>(c.size()), k.scores[i]);
            ma->left2 = static_cast<int>(i);  // id; left2 only bounds a region never aligned here
            if (list.ma_tail)
                list.ma_tail->next = ma;
            else
                list.ma_head = ma;
            list.ma_tail = ma;
        }
        filter_MA_list(run, &list, &f, min_score, c.data());
        std::vector<int> ids;
        for (MA* ma = list.ma_head; ma; ma = ma->next) ids.push_back(ma->left2);
        EXPECT_EQ(ids, k.kept);
        if (k.kept.empty()) {
            EXPECT_EQ(list.ma_head, nullptr);
            EXPECT_EQ(list.ma_tail, nullptr);
        } else {
            // Fatal on failure, because the next checks dereference the tail.
            ASSERT_NE(list.ma_tail, nullptr);
            EXPECT_EQ(list.ma_tail->left2, k.kept.back());
            // When the last record is removed, the tail has to move back to the last kept one and
            // end the list there.
            EXPECT_EQ(list.ma_tail->next, nullptr);
        }
        for (MA* ma = list.ma_head; ma;) {
            // The link is read before the record holding it is released.
            MA* n = ma->next;
            release_MA(ma);
            ma = n;
        }
    }
}

}  // namespace
