/*
 * Turns percent rates and a seed weight into chaining distances: a waiting-time recurrence gives
 * rho, a random walk of rho steps gives delta, and the reach is their sum plus one. The walk's
 * distribution comes from repeated convolutions, with the nonzero range of each array carried
 * beside it. Separately, two sets of trinucleotide counts become a table of chance pair
 * probabilities.
 */
#include "stats/models.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/directtable.h"
#include "base/messages.h"
#include "base/settings.h"

namespace {

double* alloc_doubles(size_t n, const char* name, const char* function) {
    double* p = static_cast<double*>(std::calloc(n, sizeof(double)));
    if (!p) alloc_error(name, function);
    return p;
}

// A distribution over [lo, hi) of its array; entries outside are not read.
struct span_range {
    size_t lo, hi;
};

// dst = a * b over index sums below len; a and b are non-negative, so skipping
// zero entries and trimming zero ends leaves every sum unchanged.
span_range convolve(const double* a, span_range ra, const double* b, span_range rb, double* dst, size_t len) {
    // An empty range stands for an all-zero factor. dst must be neither a nor b, which are still
    // read while it is written.
    if (ra.lo >= ra.hi || rb.lo >= rb.hi) return {0, 0};
    span_range out{ra.lo + rb.lo, std::min(ra.hi + rb.hi - 1, len)};
    if (out.lo >= out.hi) return {0, 0};
    // Only the output range is cleared; dst may hold values of an earlier round elsewhere, so
    // callers must stay within the returned range.
    for (size_t i = out.lo; i < out.hi; ++i) dst[i] = 0;
    for (size_t i = ra.lo; i < ra.hi; ++i) {
        double v = a[i];
        if (v == 0) continue;
        size_t jend = std::min(rb.hi, len - i);
        double* d = dst + i;
        for (size_t j = rb.lo; j < jend; ++j) d[j] += v * b[j];
    }
    while (out.lo < out.hi && dst[out.lo] == 0) ++out.lo;
    while (out.hi > out.lo && dst[out.hi - 1] == 0) --out.hi;
    return out;
}

}  // namespace

// Adds up P(T = t), T being the position count at which the first run of k matches ends, until 1 -
// alpha is reached. With p = 0.5, k = 2, alpha = 0.5, the terms for t = 2, 3, 4 are 0.25, 0.125,
// 0.125, so 5 is returned.
int waiting_time_distrib_2(double p, int k, double alpha) {
    if (k < 0) k = 0;
    long double c = 1, base = p;
    for (int e = k; e; e >>= 1) {
        if (e & 1) c *= base;
        base *= base;
    }
    const double e = static_cast<double>(c * (1 - static_cast<long double>(p)));
    double* last_k_prob = alloc_doubles(static_cast<size_t>(k) + 1, "last_k_prob", "waiting_time_distrib_2");
    const int ring = k + 1;
    double sum = 0, total = 0;
    int t = 0;
    while (total < 1 - alpha) {
        if (t >= kMaxRho) {
            std::free(last_k_prob);
            fatal_error(strprintf("* Error : \"Seed hits are too rare at this mutation rate: the chaining distance rho "
                                  "would exceed %d positions\" \" Please use a lower mutation rate (-m) or a first "
                                  "seed of lower weight (-p)\"",
                                  kMaxRho) +
                        " \n");
        }
        double pt;
        if (t < k)
            pt = 0;
        else if (t == k)
            pt = static_cast<double>(c);
        else {
            // A first run ending at t needs no run ended by t - k - 1, then a mismatch and k
            // matches. The ring of k + 1 slots must be read here before the slot is overwritten
            // below.
            sum += last_k_prob[t % ring];  // still P(T = t - k - 1)
            pt = e * (1 - sum);
        }
        last_k_prob[t % ring] = pt;
        total += pt;
        ++t;
    }
    std::free(last_k_prob);
    return t;
}

// Raises the one-step distribution to the n-th power by binary squaring. Index 0 of a step means
// drift -1, so after n steps drift 0 sits at index n.
std::vector<double> randomwalk_probability_of_pos3(double x, int n) {
    if (n < 0) n = 0;
    const size_t len = 2 * static_cast<size_t>(n) + 1;
    const char* fn = "randomwalk_probability_of_pos3";
    double* u = alloc_doubles(len, "u", fn);  // result so far
    double* f = alloc_doubles(len, "f", fn);  // step distribution raised to 2^bit
    double* t = alloc_doubles(len, "t", fn);  // convolution target
    u[0] = 1;
    span_range ru{0, 1};
    span_range rf{0, std::min<size_t>(3, len)};
    f[0] = x / 2;
    if (len > 1) f[1] = 1 - x;
    if (len > 2) f[2] = x / 2;
    while (rf.lo < rf.hi && f[rf.lo] == 0) ++rf.lo;
    while (rf.hi > rf.lo && f[rf.hi - 1] == 0) --rf.hi;

    for (unsigned bits = static_cast<unsigned>(n); bits;) {
        if (bits & 1) {
            ru = convolve(u, ru, f, rf, t, len);
            std::swap(u, t);
        }
        bits >>= 1;
        if (bits) {  // the square after the top bit would be thrown away
            rf = convolve(f, rf, f, rf, t, len);
            std::swap(f, t);
        }
    }
    std::vector<double> D(len, 0.0);
    // Copies the tracked range only, since u can hold stale values outside it.
    for (size_t i = ru.lo; i < ru.hi; ++i) D[i] = u[i];
    std::free(u);
    std::free(f);
    std::free(t);
    return D;
}

// Widens a symmetric window around drift 0. With x = 0.5, rho = 2, alpha = 0.2 the mass grows from
// 0.375 to 0.875 and 1 is returned. Stopping at rho keeps both indices inside D even if rounding
// leaves the sum short.
int randomwalk_bound(double x, int rho, double alpha) {
    if (rho <= 0) return 0;
    std::vector<double> D = randomwalk_probability_of_pos3(x, rho);
    double g = D[rho];
    if (g >= 1 - alpha) return 0;
    for (int k = 1;; ++k) {
        g += D[rho - k] + D[rho + k];
        if (g >= 1 - alpha || k == rho) return k;
    }
}

double** computeWordMutationProbabilities(const uint64_t c1[64], const uint64_t c2[64]) {
    uint64_t n1 = 0, n2 = 0;
    for (int i = 0; i < 64; ++i) {
        n1 += c1[i];
        n2 += c2[i];
    }
    double** table = double_directtable(64, 64);
    // Multiplied as floating point because the product of two 64-bit totals could wrap.
    const double denom = static_cast<double>(static_cast<long double>(n1) * static_cast<long double>(n2));
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j)
            table[i][j] = denom > 0 ? static_cast<double>(c1[i]) * static_cast<double>(c2[j]) / denom : 0.0;
    return table;
}

// The ratios must be set first, and rho before delta, which is the drift bound over rho steps. The
// halved weight rounds down: 9 gives runs of 4.
void compute_chaining_distances(const UserSettings& user, int first_seed_weight, DerivedSettings& d) {
    d.mutation_ratio = user.mutation_rate / 100.0;
    d.indel_ratio = user.indel_rate / 100.0;
    d.alpha_ratio = user.alpha / 100.0;
    d.rho = waiting_time_distrib_2(1 - d.mutation_ratio, first_seed_weight / 2, d.alpha_ratio);
    d.delta = randomwalk_bound(d.indel_ratio, d.rho, d.alpha_ratio);
    d.chain_reach = d.rho + d.delta + 1;
}
