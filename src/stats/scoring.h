// Karlin-Altschul statistics: frequencies, lambda, K, thresholds, E-values.
#pragma once

#include "sequence/seqfile.h"

// 2 x 4 background frequencies (row 0 first file, row 1 second file) and the
// 4 x 4 pair frequencies P(i, j) = freq(0, i) * freq(1, j), set at start-up.
extern double** background_freq;
extern double** pair_freq;

// New 2 x 4 table (double_directtable; release with free_directtable). A file
// whose four counters sum to 0 gets all four set to 1 first.
double** compute_background_frequencies(SeqFile& first, SeqFile& second);
// New 4 x 4 table from a background table.
double** compute_pair_frequencies(double** background);
// Releases background_freq and pair_freq.
void release_frequency_tables();

// Lambda from the A/C/G/T part of score_matrix and P; errors end the process.
double compute_lambda(double** P);
// K for the same scores, P and lambda; errors end the process.
double computeK(double** P, double lambda);

// Smallest-score bound for E-value E on lengths n and m: alignments must score above it.
int score_threshold(double K, double lambda, double n, double m, double E);
double evalue(double K, double lambda, double n, double m, int score);
double bit_score(double K, double lambda, int score);
