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

// The slope of the alignments a search finds just above its own `threshold`
// (every score of the sample is above it): the scores up to `decades` powers of
// ten of the fitted slope above the first one, a geometric law censored there.
// A search keeps fewer of the alignments that barely pass its threshold than a
// search with a lower one finds at the same score, whatever the threshold, so
// this slope is flatter than the tail far above and is the one a run's counts
// follow from its own threshold up. K is left to fit_run_level().
TailFit fit_threshold_slope(const ScoreSample& sample, int threshold, double decades, int step);

// The K that puts a run's threshold for `evalue` on the search space run_area
// where the run finds that many alignments: the count above the level search's
// `threshold` carried up with the slope `mu` of such counts (the tail's own),
// then read with the slope `lambda` of the E-values, half a score step below
// the place they meet: a run keeps the scores above its threshold, which lie
// half a step above it on average. 0 when the sample is empty.
double fit_run_level(const ScoreSample& sample, int threshold, double mu, double lambda, double run_area, double evalue,
                     int step);

// The lambda and K of a run's E-values from two searches of random sequences at
// thresholds near the run's: the slope of the lower one's alignments above its
// threshold (fit_threshold_slope over `decades`), and the count at the run's
// threshold on the line through the two searches' counts (fit_run_level). With
// fewer than min_upper alignments in the upper search the count is carried from
// the lower one with `tail_mu`, the slope of the tail far above; with fewer than
// min_lower in the lower one, or no slope, ok is false.
TailFit fit_run_tail(const ScoreSample& lower, int lower_threshold, const ScoreSample& upper, int upper_threshold,
                     double tail_mu, double run_area, double evalue, double decades, int64_t min_lower,
                     int64_t min_upper, int step);

// Adds the scores of `scores` to the sample's counts (kept descending).
void count_scores(ScoreSample& sample, const std::vector<int>& scores);
