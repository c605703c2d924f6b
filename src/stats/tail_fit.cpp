#include "stats/tail_fit.h"

#include <algorithm>
#include <cmath>
#include <map>

TailFit fit_score_tail(const ScoreSample& sample, double run_area, double level, int64_t min_fitted, int step) {
    TailFit fit;
    if (sample.counts.empty() || !(sample.area > 0) || !(run_area > 0) || step < 1) return fit;
    // The alignments the run would count up to `level`, read on the sample's scale.
    const double wanted = std::max(level * sample.area / run_area, static_cast<double>(min_fitted));
    size_t last = 0;  // index of the cutoff score
    int64_t n = 0;
    for (size_t i = 0; i < sample.counts.size(); ++i) {
        last = i;
        n += sample.counts[i].second;
        if (static_cast<double>(n) >= wanted && i > 0) break;  // two scores at least, for a slope
    }
    const int cutoff = sample.counts[last].first;
    double excess = 0;  // sum of (score - cutoff) / step
    for (size_t i = 0; i <= last; ++i)
        excess +=
            static_cast<double>(sample.counts[i].second) * static_cast<double>(sample.counts[i].first - cutoff) / step;
    if (!(excess > 0)) return fit;
    const double mean = excess / static_cast<double>(n);
    fit.ok = true;
    fit.lambda = std::log1p(1 / mean) / step;
    // Fisher information of the geometric law, carried to lambda.
    fit.lambda_se = 1 / (step * std::sqrt(static_cast<double>(n) * mean * (1 + mean)));
    fit.K = static_cast<double>(n) * std::exp(fit.lambda * cutoff) / sample.area;
    fit.fitted = n;
    fit.cutoff = cutoff;
    return fit;
}

void count_scores(ScoreSample& sample, const std::vector<int>& scores) {
    std::map<int, int64_t, std::greater<int>> merged(sample.counts.begin(), sample.counts.end());
    for (int s : scores) merged[s]++;
    sample.counts.assign(merged.begin(), merged.end());
}
