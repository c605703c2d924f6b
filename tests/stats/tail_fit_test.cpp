#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "stats/tail_fit.h"

namespace {

// Scores cutoff + step * k, k geometric with P(k) = (1 - p) p^k, p = exp(-lambda * step).
std::vector<int> geometric_scores(int n, double lambda, int cutoff, int step, unsigned seed) {
    std::mt19937 rng(seed);
    std::geometric_distribution<int> k(1 - std::exp(-lambda * step));
    std::vector<int> s;
    for (int i = 0; i < n; ++i) s.push_back(cutoff + step * k(rng));
    return s;
}

struct FitCase {
    double lambda;
    int step;
    int n;
};

// The fitted slope lies within three standard errors of the law's, the standard
// error is about lambda / sqrt(n), and K returns the count at the cutoff.
TEST(TailFit, RecoversTheSlopeOfAGeometricTail) {
    const FitCase cases[] = {{0.13, 1, 4000}, {0.13, 1, 500}, {0.05, 3, 2000}, {0.4, 2, 1000}};
    for (const FitCase& c : cases) {
        ScoreSample sample;
        sample.area = 1e12;
        count_scores(sample, geometric_scores(c.n, c.lambda, 90, c.step, 7));
        const TailFit fit = fit_score_tail(sample, 1e12, 1e9, 0, c.step);
        ASSERT_TRUE(fit.ok);
        EXPECT_EQ(fit.fitted, c.n);
        EXPECT_EQ(fit.cutoff, 90);
        EXPECT_NEAR(fit.lambda, c.lambda, 3 * fit.lambda_se) << c.lambda;
        EXPECT_NEAR(fit.lambda_se, c.lambda / std::sqrt(c.n), 0.3 * c.lambda / std::sqrt(c.n));
        EXPECT_NEAR(fit.K * sample.area * std::exp(-fit.lambda * 90), c.n, 1e-6 * c.n);
    }
}

// The cutoff takes the alignments a run of that size counts up to the level, at
// least min_fitted of them, or the whole sample.
TEST(TailFit, CutoffFollowsTheRunsSearchSpace) {
    ScoreSample sample;
    sample.area = 100;
    count_scores(sample, {100, 100, 99, 98, 98, 98, 97, 96, 96, 95});
    struct Row {
        double run_area, level;
        int64_t min_fitted;
        int cutoff;
        int64_t fitted;
    } rows[] = {
        {100, 3, 0, 99, 3},    // 3 alignments up to the level on the sample's own scale
        {1000, 3, 0, 99, 3},   // a larger run wants fewer, but a slope needs two scores
        {10, 3, 0, 95, 10},    // a smaller run wants more than the sample holds
        {1000, 3, 6, 98, 6},   // at least six
    };
    for (const Row& r : rows) {
        const TailFit fit = fit_score_tail(sample, r.run_area, r.level, r.min_fitted, 1);
        EXPECT_EQ(fit.cutoff, r.cutoff) << r.run_area;
        EXPECT_EQ(fit.fitted, r.fitted) << r.run_area;
    }
}

TEST(TailFit, NoSlopeWithoutScoresAboveTheCutoff) {
    ScoreSample empty;
    empty.area = 1;
    EXPECT_FALSE(fit_score_tail(empty, 1, 10, 1, 1).ok);
    ScoreSample flat;
    flat.area = 1;
    count_scores(flat, {50, 50, 50});
    EXPECT_FALSE(fit_score_tail(flat, 1, 10, 1, 1).ok);
}

}  // namespace
