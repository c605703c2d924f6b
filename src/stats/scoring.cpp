/*
 * Turns the base counts of two files and a score table into lambda and K, then uses these to
 * convert between scores, E-values and bit scores. The order is fixed: background frequencies,
 * pair frequencies, lambda, then K, which takes lambda as input. Lambda and K must come from the
 * same P and the same scores, so a change to the table calls for computing both again. Only the
 * A/C/G/T cells in the first four rows and columns take part.
 */
#include "stats/scoring.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/directtable.h"
#include "base/messages.h"
#include "base/settings.h"

namespace {

// The backslash-n pairs are part of the texts as users see them.
const char* const kLambdaError =
    R"(* Error : "Lambda value cannot be computed\n" " Most common reason is a strong AT/GC sequence bias ...\n" " Please fix it with the -L option, or change the scoring system with the -C parameter\n" " Example : -C 5,-4\n")";
const char* const kNoPositiveError =
    R"(* Error : "Lambda value cannot be computed: no nucleotide pair found in the sequences scores above 0" " Please change the scoring system with the -C parameter, or give lambda and K with the -L option")";
const char* const kKSizeError =
    R"(* Error : "compute K is not possible, because the scores given (-C parameter) are too large\n")";

// Changes the file's own counters. Without this, a file with no counted base would make
// fill_frequencies divide 0 by 0; with it, each base gets frequency 0.25.
void fix_empty_counts(SeqFile& f) {
    uint64_t sum = f.base_count[0] + f.base_count[1] + f.base_count[2] + f.base_count[3];
    if (sum == 0)
        for (uint64_t& c : f.base_count) c = 1;
}

void fill_frequencies(const SeqFile& f, double* row) {
    double sum = static_cast<double>(f.base_count[0] + f.base_count[1] + f.base_count[2] + f.base_count[3]);
    for (int i = 0; i < 4; ++i) row[i] = static_cast<double>(f.base_count[i]) / sum;
}

// The expected value of exp(x * score) over the base pairs. It is 1 at x = 0, where its slope is
// the expected score; compute_lambda looks for the other x that gives 1.
double moment(double** P, const ScoreMatrix& pair_score, double x) {
    double f = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) f += P[i][j] * std::exp(x * pair_score[i][j]);
    return f;
}

double* alloc_zeroed(size_t n, const char* name) {
    double* p = static_cast<double*>(std::calloc(n, sizeof(double)));
    if (!p) alloc_error(name, "computeK");
    return p;
}

}  // namespace

double** compute_background_frequencies(SeqFile& first, SeqFile& second) {
    fix_empty_counts(first);
    fix_empty_counts(second);
    double** freq = double_directtable(2, 4);
    fill_frequencies(first, freq[0]);
    fill_frequencies(second, freq[1]);
    return freq;
}

// Treats the two files as independent, so the 16 entries sum to 1 up to rounding when both rows
// do.
double** compute_pair_frequencies(double** background) {
    double** P = double_directtable(4, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) P[i][j] = background[0][i] * background[1][j];
    return P;
}

// Finds the positive root of moment(x) = 1 by bracketing and bisection. A negative expected score
// makes the curve dip below 1 after x = 0, and a positive score that can occur brings it back up,
// so exactly one such root exists. With scores +1/-1 and uniform bases, moment is about 0.96 at 1
// and 1.95 at 2, so the bracket is [1, 2] and the result is near ln 3 = 1.0986.
double compute_lambda(double** P, const ScoreMatrix& pair_score) {
    double expected = 0;
    bool positive = false;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            expected += P[i][j] * pair_score[i][j];
            if (pair_score[i][j] > 0 && P[i][j] > 0) positive = true;
        }
    if (expected >= 0) fatal_error(std::string(kLambdaError) + " \n");
    // Without a positive score of nonzero chance, f stays below 1 for all x > 0.
    if (!positive) fatal_error(std::string(kNoPositiveError) + " \n");

    double lo = 0, hi = 1;
    // A positive score of chance P >= 1e-308 brings f above 1 before x = 1024.
    for (int doublings = 0; moment(P, pair_score, hi) < 1; ++doublings) {
        if (doublings > 64) fatal_error(std::string(kNoPositiveError) + " \n");
        lo = hi;
        hi = 2 * hi;
    }
    double mid = (lo + hi) / 2;
    // Throughout, moment is at most 1 at lo and at least 1 at hi, which keeps the root between
    // them.
    while (hi - lo > 1e-9) {
        mid = (lo + hi) / 2;
        if (moment(P, pair_score, mid) > 1)
            hi = mid;
        else
            lo = mid;
    }
    return mid;
}

// Follows the distribution of the sum of k random pair scores for k = 1 to 19 and adds up the
// series sigma that K depends on, cut off after those terms.
double computeK(double** P, const ScoreMatrix& pair_score, double lambda) {
    int smin = 0, smax = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            int s = pair_score[i][j];
            if (s < smin) smin = s;
            if (s > smax) smax = s;
        }
    // Leaves room for 20 steps in either direction, in 64 bits so that wide scores cannot
    // overflow. Scores from -4 to 5 give 201 entries with sum 0 at index 80; a spread of 209715 or
    // more is refused.
    int64_t size = (static_cast<int64_t>(smax) - smin + 1) * 20 + 1;
    if (size >= 4194304) fatal_error(std::string(kKSizeError) + " \n");

    double* pr = alloc_zeroed(static_cast<size_t>(size), "pr");
    double* pr_new = alloc_zeroed(static_cast<size_t>(size), "pr_new");
    const int64_t o = 20 * static_cast<int64_t>(-smin);
    pr[o] = 1;

    double Hp = 0;
    // The slope of moment at lambda; lambda * Hp is the relative entropy per pair.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) Hp += P[i][j] * pair_score[i][j] * std::exp(lambda * pair_score[i][j]);

    int score[16];
    double chance[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            score[4 * i + j] = pair_score[i][j];
            chance[4 * i + j] = P[i][j];
        }

    double sigma = 0;
    for (int k = 1; k <= 19; ++k) {
        // These bounds keep x + score[q] inside the array for every score from smin to smax.
        for (int64_t x = -smin; x <= size - smax - 1; ++x) {
            double v = pr[x];
            if (v == 0) continue;  // adds nothing; sums beyond k steps are all zero
            for (int q = 0; q < 16; ++q) pr_new[x + score[q]] += v * chance[q];
        }
        // The arrays swap roles and the next step adds into pr_new, so it must start out all zero.
        for (int64_t x = 0; x < size; ++x) pr[x] = 0;
        std::swap(pr, pr_new);
        double b = 0, a = 0;
        // Negative sums count with weight exp(lambda * sum), sums of 0 or more with weight 1.
        for (int64_t x = 0; x < o; ++x) b += std::exp(lambda * static_cast<double>(x - o)) * pr[x];
        for (int64_t x = o; x < size; ++x) a += pr[x];
        sigma = sigma + (a + b) / k;
    }
    std::free(pr);
    std::free(pr_new);
    return lambda * std::exp(-2 * sigma) / (lambda * Hp * (1 - std::exp(-lambda)));
}

// Solves E = K n m exp(-lambda S) for S and rounds down. With K n m = 1e6, lambda = 1 and E = 10,
// ln(1e5) = 11.5 gives 11: score 12 has E-value 6.1, score 11 has 16.7.
int score_threshold(double K, double lambda, double n, double m, double E) {
    long double knm = static_cast<long double>(K) * n * m;
    long double b = std::floor((std::log(knm) - std::log(static_cast<long double>(E))) / lambda);
    // Converting NaN or an out-of-range value to int is undefined, hence the checks first. NaN
    // becomes INT_MAX, which no score exceeds.
    if (std::isnan(b)) return INT_MAX;
    if (b >= static_cast<long double>(INT_MAX)) return INT_MAX;
    if (b <= static_cast<long double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(b);
}

double evalue(double K, double lambda, double n, double m, int score) {
    long double knm = static_cast<long double>(K) * n * m;
    return static_cast<double>(knm * std::exp(-lambda * score));
}

// Rescales the score so that the E-value equals n * m * 2^-bits, with K and lambda absorbed.
double bit_score(double K, double lambda, int score) { return (lambda * score - std::log(K)) / std::log(2.0); }
