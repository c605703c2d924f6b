#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "stats/scoring.h"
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

// Scores cutoff + k for k = 0..: the first `steep` excesses geometric with
// slope lambda, and beyond it (the censor) anything: the censored fit must not see it.
TEST(TailFit, ThresholdSlopeFitsTheFirstDecadesOnly) {
    ScoreSample sample;
    sample.area = 1e12;
    std::vector<int> scores = geometric_scores(20000, 0.2, 101, 1, 11);
    // the censor of two decades at lambda 0.2 is 23 steps: scores beyond it go far out
    for (int& s : scores)
        if (s - 101 >= 23) s += 500;
    count_scores(sample, scores);
    const TailFit fit = fit_threshold_slope(sample, 100, 2, 1);
    ASSERT_TRUE(fit.ok);
    EXPECT_NEAR(fit.lambda, 0.2, 3 * fit.lambda_se);
    EXPECT_EQ(fit.fitted, 20000);
    EXPECT_EQ(fit.cutoff, 101);
    // the K puts the run's threshold where it finds `evalue` alignments: here, with
    // the count's slope that of the tail, the E-value of a score is its count read
    // half a step higher (the run's first score lies half a step above its threshold
    // on average, so the counts at E <= x average x)
    const double K = fit_run_level(sample, 100, 0.2, 0.2, 1e12, 10, 1);
    EXPECT_NEAR(K * 1e12 * std::exp(-0.2 * 101), 20000 * std::exp(-0.1), 1e-6 * 20000);
}

// The recorded calibration fixtures (tests/data/calibration/make_fixtures.sh):
// the samples a cold calibration searched, and the chance alignments of 30 random
// pairs searched at thresholds near the run's.
struct Recorded {
    double run_area = 0;
    int pairs = 0;
    std::vector<std::pair<int, ScoreSample>> samples;  // threshold, sample; lowest first
    std::map<int, std::vector<std::pair<int, int64_t>>> found;  // run threshold -> (score, count)
};

Recorded read_recorded(const std::string& path) {
    Recorded r;
    std::ifstream in(path);
    std::string line;
    std::vector<std::pair<int, int64_t>>* into = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "run") {
            words >> r.run_area >> r.pairs;
        } else if (what == "sample") {
            int t = 0;
            ScoreSample s;
            words >> t >> s.area;
            r.samples.emplace_back(t, s);
            into = &r.samples.back().second.counts;
        } else if (what == "found") {
            int t = 0;
            words >> t;
            into = &r.found[t];
        } else if (into) {
            into->emplace_back(std::stoi(what), 0);
            words >> into->back().second;
        }
    }
    for (auto& [t, s] : r.samples) std::sort(s.counts.begin(), s.counts.end(), std::greater<>());
    return r;
}

// The smallest and largest counts of the 99 % interval of a Poisson law.
std::pair<int64_t, int64_t> poisson_interval(double mean) {
    double p = std::exp(-mean), cdf = p;
    int64_t k = 0, low = cdf >= 0.005 ? 0 : -1;
    while (cdf < 0.995) {
        ++k;
        p *= mean / static_cast<double>(k);
        cdf += p;
        if (low < 0 && cdf >= 0.005) low = k;
    }
    return {low, k};
}

// What the pairs found at the threshold a run with these E-values keeps, counted
// at E <= 10, 1 and 0.1; empty when that threshold was not recorded.
std::vector<int64_t> chance_counts(const Recorded& r, double lambda, double K) {
    const int t = score_threshold(K, lambda, r.run_area, 1, 10);
    const auto it = r.found.find(t);
    if (it == r.found.end()) return {};
    std::vector<int64_t> n(3, 0);
    for (const auto& [score, count] : it->second)
        for (int level = 0; level < 3; ++level)
            if (evalue(K, lambda, r.run_area, 1, score) <= 10 * std::pow(10.0, -level)) n[level] += count;
    return n;
}

// The E-values fitted on a recorded sample count the recorded chance alignments
// of 30 pairs within the 99 % Poisson intervals at E <= 10, 1 and 0.1. The slope
// of the tail far above the slope search's threshold, the fault these fixtures
// were recorded to show, puts counts outside them: with K carried from the upper
// search along that slope (too few at E <= 10 on these samples), or with K
// keeping the run's own threshold (then too many below it, at E <= 1 and 0.1).
TEST(TailFit, RecordedSamplesGiveHonestEValuesOnRecordedChanceAlignments) {
    int bent = 0;  // the settings where the far tail's slope gives counts outside the intervals
    for (const char* setting : {"defaults", "fast", "sensitive"}) {
        const Recorded r = read_recorded(std::string(TREVO_TEST_DATA) + "/calibration/" + setting + ".txt");
        ASSERT_EQ(r.samples.size(), 3u) << setting;
        ASSERT_GT(r.pairs, 0) << setting;
        const auto& [floor, low] = r.samples[0];
        const auto& [level, lower] = r.samples[1];
        const auto& [upper, top] = r.samples[2];
        int64_t in_low = 0;
        for (const auto& c : low.counts) in_low += c.second;
        const TailFit tail = fit_score_tail(low, r.run_area, 10, std::clamp<int64_t>(in_low / 8, 150, 500), 1);
        ASSERT_TRUE(tail.ok) << setting;
        const TailFit fit = fit_run_tail(lower, level, top, upper, tail.lambda, r.run_area, 10, 2, 50, 10, 1);
        ASSERT_TRUE(fit.ok) << setting;
        const std::vector<int64_t> n = chance_counts(r, fit.lambda, fit.K);
        ASSERT_EQ(n.size(), 3u) << setting << ": the run's threshold was not recorded";
        for (int level10 = 0; level10 < 3; ++level10) {
            const auto [lo, hi] = poisson_interval(r.pairs * 10 * std::pow(10.0, -level10));
            EXPECT_GE(n[level10], lo) << setting << " at E <= " << 10 * std::pow(10.0, -level10);
            EXPECT_LE(n[level10], hi) << setting << " at E <= " << 10 * std::pow(10.0, -level10);
        }
        auto outside = [&](const std::vector<int64_t>& c) {
            if (c.size() != 3) return false;
            for (int level10 = 0; level10 < 3; ++level10) {
                const auto [lo, hi] = poisson_interval(r.pairs * 10 * std::pow(10.0, -level10));
                if (c[level10] < lo || c[level10] > hi) return true;
            }
            return false;
        };
        const double carried_K = fit_run_level(top, upper, tail.lambda, tail.lambda, r.run_area, 10, 1);
        const double run_threshold = std::log(fit.K * r.run_area / 10) / fit.lambda;
        const double kept_K = 10 * std::exp(tail.lambda * run_threshold) / r.run_area;
        if (outside(chance_counts(r, tail.lambda, carried_K)) || outside(chance_counts(r, tail.lambda, kept_K))) ++bent;
    }
    EXPECT_GE(bent, 2) << "the recorded samples no longer show the fault the fit corrects";
}

}  // namespace
