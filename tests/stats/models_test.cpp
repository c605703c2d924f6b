/*
 * Checks the statistical models behind the chaining distances: the waiting time that gives rho,
 * the random walk that gives delta, and the table of trinucleotide pair probabilities. The
 * distance cases reset the shared settings before changing rates, so no case inherits another's
 * values. The walk is compared with an independent step-by-step calculation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/directtable.h"
#include "base/settings.h"
#include "stats/models.h"

// The settings every case of this file starts from.
static Settings settings;

namespace {

TEST(ChainingDistances, FromMutationIndelAndAlpha) {
    const struct {
        int m, a, i, weight;
        int rho, delta;
    } cases[] = {
        {25, 5, 8, 18, 135, 6},  // defaults
        {10, 5, 8, 18, 36, 3},
        {25, 1, 8, 18, 204, 10},
        {25, 5, 0, 18, 135, 0},  // the walk never moves
        {0, 5, 8, 18, 10, 2},    // every position matches: the run ends at t = k
        {0, 5, 0, 0, 1, 0},      // weight 0: k = 0
    };
    for (const auto& c : cases) {
        settings = Settings();
        settings.mutation_rate = c.m;
        settings.alpha = c.a;
        settings.indel_rate = c.i;
        compute_chaining_distances(settings, c.weight);
        EXPECT_EQ(settings.rho, c.rho) << c.m << " " << c.a << " " << c.i;
        EXPECT_EQ(settings.delta, c.delta) << c.m << " " << c.a << " " << c.i;
        // The reach is derived from both distances: the defaults give 135 + 6 + 1 = 142.
        EXPECT_EQ(settings.chain_reach, c.rho + c.delta + 1);
    }
    EXPECT_DOUBLE_EQ(settings.alpha_ratio, 0.05);
}

TEST(ChainingDistances, OddWeightRoundsKDown) {
    settings = Settings();
    compute_chaining_distances(settings, 17);
    // The model takes k as half the weight, rounded down: 17 / 2 = 8, the same k as for weight 16.
    // The default mutation rate of 25 percent becomes a match probability of 0.75.
    EXPECT_EQ(settings.rho, waiting_time_distrib_2(0.75, 8, 0.05));
    EXPECT_LT(settings.rho, 135);
    int rho17 = settings.rho;
    compute_chaining_distances(settings, 16);
    EXPECT_EQ(settings.rho, rho17);
}

TEST(ChainingDistances, FullIndelRateHasTheParityOfRho) {
    settings = Settings();
    settings.indel_rate = 100;
    compute_chaining_distances(settings, 18);
    ASSERT_EQ(settings.rho % 2, 1);
    std::vector<double> D = randomwalk_probability_of_pos3(1.0, settings.rho);
    // Index rho stands for drift 0. When every step moves by one, an odd number of steps can't
    // return to the start, so this entry must be exactly zero.
    EXPECT_EQ(D[settings.rho], 0.0);
    EXPECT_GE(settings.delta, 1);
    EXPECT_EQ(settings.delta % 2, 1);  // odd drifts only: the bound lands on one
}

TEST(RandomWalk, MatchesStepByStepDistribution) {
    for (double x : {0.0, 0.08, 0.5, 1.0})
        for (int n : {0, 1, 2, 3, 7, 16, 37, 64}) {
            // Index d holds drift d - s after s steps. Adding a step shifts that origin by one, so
            // staying at index d means drift -1, d + 1 means no move and d + 2 means +1. For x =
            // 0.08, one step gives 0.04, 0.92, 0.04.
            std::vector<double> dp{1.0};  // drift + steps
            for (int s = 0; s < n; ++s) {
                std::vector<double> next(dp.size() + 2, 0.0);
                for (size_t d = 0; d < dp.size(); ++d) {
                    next[d] += dp[d] * x / 2;
                    next[d + 1] += dp[d] * (1 - x);
                    next[d + 2] += dp[d] * x / 2;
                }
                dp.swap(next);
            }
            std::vector<double> D = randomwalk_probability_of_pos3(x, n);
            ASSERT_EQ(D.size(), static_cast<size_t>(2 * n + 1));
            for (size_t d = 0; d < D.size(); ++d) EXPECT_NEAR(D[d], dp[d], 1e-14) << x << " " << n << " " << d;
        }
}

TEST(RandomWalk, BoundNeverExceedsRho) {
    // A single certain move ends at -1 or +1, so the bound is 1; with no steps, or no chance of
    // moving, it stays 0.
    EXPECT_EQ(randomwalk_bound(1.0, 1, 0.05), 1);
    EXPECT_EQ(randomwalk_bound(0.08, 0, 0.05), 0);
    EXPECT_EQ(randomwalk_bound(0.0, 1000, 0.05), 0);
}

// EXPECT_EXIT runs its statement in a child process, so the exit with code 1 doesn't end the test
// program. The last call runs in the test process itself and has to return.
TEST(WaitingTimeDeathTest, RareSeedHitsStopTheRun) {
    // p^k = 1e-18: the loop would need about 1e18 steps
    EXPECT_EXIT(waiting_time_distrib_2(0.01, 9, 0.05), ::testing::ExitedWithCode(1),
                "^\\* Error : .*lower mutation rate \\(-m\\).* \n$");
    // the largest rate that stays below the bound with the default seeds
    EXPECT_LT(waiting_time_distrib_2(0.30, 9, 0.05), kMaxRho);
}

TEST(TrinucleotidePairs, ProductOfFrequencies) {
    uint64_t c1[64] = {}, c2[64] = {};
    c1[0] = 3;
    c1[63] = 1;
    c2[5] = 2;
    c2[6] = 2;
    double** t = computeWordMutationProbabilities(c1, c2);
    // Both count arrays total 4, so each cell is c1[i] * c2[j] / 16; here 3 * 2 / 16 = 0.375.
    EXPECT_DOUBLE_EQ(t[0][5], 3.0 * 2 / 16);
    EXPECT_DOUBLE_EQ(t[63][6], 2.0 / 16);
    EXPECT_EQ(t[1][5], 0.0);
    double sum = 0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) sum += t[i][j];
    EXPECT_DOUBLE_EQ(sum, 1.0);
    // The caller owns the table and must release it before t is reused below.
    free_directtable(t);

    // no trinucleotide in one file: a table of zeros, not a division by zero
    uint64_t none[64] = {};
    t = computeWordMutationProbabilities(c1, none);
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) ASSERT_EQ(t[i][j], 0.0);
    free_directtable(t);
}

}  // namespace
