// The extreme-value tail of alignment scores between random sequences: the
// lambda and K of N(>= s) = K * area * exp(-lambda * s), fitted to a sample.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The alignments found between random sequences over a search space `area`
// (the n * m of the E-values): (score, how many), scores descending, every
// alignment above the sample's threshold.
struct ScoreSample {
    double area = 0;
    std::vector<std::pair<int, int64_t>> counts;
};

struct TailFit {
    bool ok = false;  // false: too few distinct scores above the cutoff to fit a slope
    double lambda = 0, K = 0;
    double lambda_se = 0;  // standard error of lambda
    int64_t fitted = 0;    // alignments at or above the cutoff
    int cutoff = 0;
};

// Fits the highest scores of the sample: the alignments a search space of
// run_area would show with E-values up to `level`, and at least min_fitted of
// them, and two distinct scores (the whole sample when it holds fewer). Scores are multiples of `step`:
// the excesses over the cutoff follow a geometric law, and lambda is its
// maximum-likelihood slope; K then makes the count at the cutoff exact.
TailFit fit_score_tail(const ScoreSample& sample, double run_area, double level, int64_t min_fitted, int step);

// Adds the scores of `scores` to the sample's counts (kept descending).
void count_scores(ScoreSample& sample, const std::vector<int>& scores);
