#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/settings.h"
#include "sequence/composition.h"
#include "sequence_test_util.h"
#include "stats/scoring.h"

using seqtest::letters;
using seqtest::load_text;

namespace {

TEST(ReverseComplement, EachChunkAtItsOwnOffsets) {
    struct Case {
        const char* text;
        std::vector<std::string> reversed;  // per chunk
    } cases[] = {
        {">a\nACGTN\n>b\nacgU\n>c\nKWkw\n", {"NACGT", "Acgt", "wmWM"}},
        {">a\nACG\n>b\nTTGCA\n", {"CGT", "TGCAA"}},
        {">a\nRYSVHDBu\n", {"aVHDBSRY"}},
    };
    for (const Case& c : cases) {
        SeqFile f = load_text("rc.fa", c.text);
        std::vector<uint8_t> rev = CreateDataReverseComplement(f);
        ASSERT_EQ(rev.size(), static_cast<size_t>(f.total));
        ASSERT_EQ(f.chunk_count, static_cast<int>(c.reversed.size()));
        for (int i = 0; i < f.chunk_count; ++i)
            EXPECT_EQ(letters(rev.data(), f.chunkstart[i], f.chunksize[i]), c.reversed[i]) << c.text << " chunk " << i;
    }
}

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
    for (const Case& c : cases) {
        set_default_settings();
        settings.strand_mode = c.strand_mode;
        EXPECT_EQ(ComputeDotsTable(static_cast<int>(c.sizes.size()), c.sizes), c.quotas);
    }
}

class CompositionBias : public testing::Test {
protected:
    void SetUp() override {
        set_default_settings();
        saved_ = pair_freq;
        for (int i = 0; i < 4; ++i) rows_[i] = cells_[i];
        pair_freq = rows_;
    }
    void TearDown() override { pair_freq = saved_; }

    // P(i, j) = f(i) * f(j), the same composition in both files.
    void set_composition(const double f[4]) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) cells_[i][j] = f[i] * f[j];
    }
    std::vector<int> matrix() const {
        std::vector<int> m;
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j) m.push_back(settings.score_matrix[i][j]);
        return m;
    }

    double cells_[4][4] = {};
    double* rows_[4] = {};
    double** saved_ = nullptr;
};

TEST_F(CompositionBias, UniformCompositionKeepsTheTable) {
    const double uniform[4] = {0.25, 0.25, 0.25, 0.25};
    set_composition(uniform);
    const std::vector<int> before = matrix();
    EXPECT_EQ(correct_composition_bias(), 0);
    EXPECT_EQ(matrix(), before);
}

TEST_F(CompositionBias, AtRichCompositionRescalesEveryCaseBlock) {
    const double at_rich[4] = {0.35, 0.15, 0.15, 0.35};
    set_composition(at_rich);
    const std::vector<int> before = matrix();
    EXPECT_EQ(correct_composition_bias(), 1);
    int** m = settings.score_matrix;
    for (int rb : {0, 16}) {
        for (int cb : {0, 16}) {
            EXPECT_EQ(m[rb + 0][cb + 0], 4);   // A/A lowered
            EXPECT_EQ(m[rb + 1][cb + 1], 6);   // C/C raised
            EXPECT_EQ(m[rb + 2][cb + 2], 6);
            EXPECT_EQ(m[rb + 3][cb + 3], 4);
            EXPECT_EQ(m[rb + 0][cb + 3], -5);  // -4 * ln 16 / |ln 0.1325| - 0.5, toward zero
            for (int j = 0; j < 4; ++j) EXPECT_EQ(m[rb + 7][cb + j], m[rb + 3][cb + j]);  // U row follows T
            for (int i = 0; i < 4; ++i) EXPECT_EQ(m[rb + i][cb + 7], m[rb + i][cb + 3]);  // U column follows T
            EXPECT_EQ(m[rb + 7][cb + 7], m[rb + 3][cb + 3]);
        }
    }
    // other codes keep their costs
    const std::vector<int> after = matrix();
    for (int i = 0; i < 32; ++i) {
        for (int j = 0; j < 32; ++j) {
            const bool acgtu_i = i % 16 < 4 || i % 16 == 7;
            const bool acgtu_j = j % 16 < 4 || j % 16 == 7;
            if (!acgtu_i || !acgtu_j) {
                EXPECT_EQ(after[i * 32 + j], before[i * 32 + j]) << i << "," << j;
            }
        }
    }
}

}  // namespace
