// The seed waiting-time and diagonal random-walk models behind rho and delta,
// and the chance probabilities of trinucleotide pairs.
#pragma once

#include <cstdint>
#include <vector>

#include "base/settings.h"

// Largest rho the waiting-time model may return: beyond it the random walk, the
// chain bookkeeping and the extension room would all be impractical, so the run
// stops with an error suggesting a lower -m or a lighter first seed.
constexpr int kMaxRho = 1000000;

// One more than the smallest t with P(first run of k matches ends by t) >= 1 - alpha,
// for positions matching independently with probability p.
int waiting_time_distrib_2(double p, int k, double alpha);
// Distribution of the diagonal drift after n steps of a walk that moves by -1 or +1
// with probability x/2 each: 2n + 1 entries, entry n + d for drift d.
std::vector<double> randomwalk_probability_of_pos3(double x, int n);
// Smallest k with P(|drift after rho steps| <= k) >= 1 - alpha, at most rho.
int randomwalk_bound(double x, int rho, double alpha);

// New 64 x 64 table (double_directtable; release with free_directtable), entry
// (i, j) = c1(i) c2(j) / (N1 N2); all zeros when either file has no trinucleotide.
double** computeWordMutationProbabilities(const uint64_t c1[64], const uint64_t c2[64]);

// Sets d.mutation_ratio, indel_ratio, alpha_ratio, rho, delta and chain_reach
// from the -m, -i, -a settings and the weight of seed 0 (the first of the table).
void compute_chaining_distances(const UserSettings& user, int first_seed_weight, DerivedSettings& d);
inline void compute_chaining_distances(Settings& s, int first_seed_weight) {
    compute_chaining_distances(s, first_seed_weight, s);
}
