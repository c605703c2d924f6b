// Karlin-Altschul statistics: frequencies, lambda, K, thresholds, E-values.
#pragma once

#include "base/settings.h"
#include "sequence/seqfile.h"

// New 2 x 4 table (double_directtable; release with free_directtable). A file
// whose four counters sum to 0 gets all four set to 1 first.
double** compute_background_frequencies(SeqFile& first, SeqFile& second);
// New 4 x 4 table from a background table.
double** compute_pair_frequencies(double** background);

// Lambda of the A/C/G/T part of the scores under pair frequencies P (P(i, j) =
// freq(0, i) * freq(1, j)); errors end the process.
double compute_lambda(double** P, const ScoreMatrix& scores);
// K for the same scores, P and lambda; errors end the process.
double computeK(double** P, const ScoreMatrix& scores, double lambda);

// Smallest-score bound for E-value E on lengths n and m: alignments must score above it.
int score_threshold(double K, double lambda, double n, double m, double E);
double evalue(double K, double lambda, double n, double m, int score);
double bit_score(double K, double lambda, int score);
