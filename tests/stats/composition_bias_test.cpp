/*
 * Checks how the score matrix is rescaled in place for the base composition of the two inputs. The
 * fixture resets the shared settings, each case fills a 4x4 table of pair probabilities, and the
 * matrix is compared with a flat copy taken before the call. The return value tells whether a
 * correction was made: 0 for uniform bases, 1 for an AT-rich composition.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/settings.h"
#include "stats/composition_bias.h"
#include "stats/scoring.h"

// The settings every case of this file starts from.
static Settings settings;

namespace {

class CompositionBias : public testing::Test {
protected:
    void SetUp() override {
        settings = Settings();
        // The correction takes an array of row pointers, so these must point into this fixture's
        // own cells_ before a case passes rows_.
        for (int i = 0; i < 4; ++i) rows_[i] = cells_[i];
    }

    // P(i, j) = f(i) * f(j), the same composition in both files.
    void set_composition(const double f[4]) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) cells_[i][j] = f[i] * f[j];
    }
    std::vector<int> matrix() const {
        std::vector<int> m;
        // Row-major order puts cell (i, j) at i * 32 + j, which the comparison of untouched cells
        // relies on.
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j) m.push_back(settings.score_matrix[i][j]);
        return m;
    }

    double cells_[4][4] = {};
    double* rows_[4] = {};
};

TEST_F(CompositionBias, UniformCompositionKeepsTheTable) {
    const double uniform[4] = {0.25, 0.25, 0.25, 0.25};
    set_composition(uniform);
    const std::vector<int> before = matrix();
    EXPECT_EQ(correct_composition_bias(settings.score_matrix, rows_), 0);
    EXPECT_EQ(matrix(), before);
}

TEST_F(CompositionBias, AtRichCompositionRescalesEveryCaseBlock) {
    const double at_rich[4] = {0.35, 0.15, 0.15, 0.35};
    set_composition(at_rich);
    const std::vector<int> before = matrix();
    EXPECT_EQ(correct_composition_bias(settings.score_matrix, rows_), 1);
    const ScoreMatrix& m = settings.score_matrix;
    // The offsets 0 and 16 select the two halves of the 32 codes, so the four blocks cover every
    // pairing of the halves.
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
