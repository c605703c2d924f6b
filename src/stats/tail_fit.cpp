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

TailFit fit_threshold_slope(const ScoreSample& sample, int threshold, double decades, int step) {
    TailFit fit;
    if (sample.counts.empty() || step < 1 || !(decades > 0)) return fit;
    const int first = threshold + step;  // the lowest score the search keeps
    double lambda = 0;
    int64_t censor = 0;  // excesses at or beyond it count as censored
    for (int round = 0; round < 8; ++round) {
        // the window follows the slope it gives, from the tail's whole mean at first
        if (lambda > 0) censor = std::max<int64_t>(1, std::llround(decades * std::log(10.0) / lambda / step));
        double sum = 0, ended = 0;  // sum of min(excess, censor); alignments below the censor
        int64_t n = 0;
        for (const auto& [score, count] : sample.counts) {
            const int64_t k = (score - first) / step;
            const bool inside = censor == 0 || k < censor;
            sum += static_cast<double>(count) * static_cast<double>(inside ? k : censor);
            if (inside) ended += static_cast<double>(count);
            n += count;
        }
        if (!(sum > 0) || !(ended > 0)) return TailFit{};
        const double next = std::log1p(ended / sum) / step;
        fit.ok = true;
        fit.lambda_se = std::sqrt(ended / ((sum + ended) * sum)) / step;
        fit.fitted = n;
        fit.cutoff = first;
        const bool settled = std::abs(next - lambda) < 1e-9;
        lambda = next;
        if (settled) break;
    }
    fit.lambda = lambda;
    return fit;
}

double fit_run_level(const ScoreSample& sample, int threshold, double mu, double lambda, double run_area, double evalue,
                     int step) {
    int64_t n = 0;
    for (const auto& c : sample.counts) n += c.second;
    if (n == 0 || !(sample.area > 0) || !(run_area > 0) || !(evalue > 0) || !(mu > 0)) return 0;
    // the n alignments at threshold + step scale to the run's area; the run's
    // threshold is where they fall to `evalue`, read half a step lower: the run
    // keeps the first score above it, on average half a step higher
    const double t = threshold + 0.5 * step + std::log(static_cast<double>(n) * run_area / sample.area / evalue) / mu;
    return evalue * std::exp(lambda * t) / run_area;
}

namespace {
int64_t alignments_in(const ScoreSample& sample) {
    int64_t n = 0;
    for (const auto& c : sample.counts) n += c.second;
    return n;
}
}  // namespace

TailFit fit_run_tail(const ScoreSample& lower, int lower_threshold, const ScoreSample& upper, int upper_threshold,
                     double tail_mu, double run_area, double evalue, double decades, int64_t min_lower,
                     int64_t min_upper, int step) {
    TailFit fit = fit_threshold_slope(lower, lower_threshold, decades, step);
    const int64_t n_lower = alignments_in(lower), n_upper = alignments_in(upper);
    if (n_lower < min_lower || !fit.ok || !(fit.lambda > 0) || !std::isfinite(fit.lambda)) return TailFit{};
    // the count at a search's own threshold, per unit of search space, falls along
    // the line through the two
    const double mu = std::log(static_cast<double>(n_lower) / lower.area * upper.area / static_cast<double>(n_upper)) /
                      static_cast<double>(upper_threshold - lower_threshold);
    if (n_upper >= min_upper && upper_threshold > lower_threshold && std::isfinite(mu) && mu > 0)
        fit.K = fit_run_level(upper, upper_threshold, mu, fit.lambda, run_area, evalue, step);
    else
        fit.K = fit_run_level(lower, lower_threshold, tail_mu, fit.lambda, run_area, evalue, step);
    fit.ok = fit.K > 0 && std::isfinite(fit.K);
    return fit;
}

void count_scores(ScoreSample& sample, const std::vector<int>& scores) {
    std::map<int, int64_t, std::greater<int>> merged(sample.counts.begin(), sample.counts.end());
    for (int s : scores) merged[s]++;
    sample.counts.assign(merged.begin(), merged.end());
}
