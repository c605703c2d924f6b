// The seed waiting-time and diagonal random-walk models behind rho and delta,
// and the chance probabilities of trinucleotide pairs.
#pragma once

#include <cstdint>
#include <vector>

int waiting_time_distrib_2(double p, int k, double alpha);
std::vector<double> randomwalk_probability_of_pos3(double x, int n);
int randomwalk_bound(double x, int rho, double alpha);

// 64 x 64 table, entry (i, j) = c1(i) c2(j) / (N1 N2).
double** computeWordMutationProbabilities(const uint64_t c1[64], const uint64_t c2[64]);
extern double** trinuc_pair_prob;

// Sets settings.rho, delta and chain_reach from the -m, -i, -a settings and seed 0.
void compute_chaining_distances();
