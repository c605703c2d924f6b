// Adapting the substitution table to the composition of the two files.
#pragma once

#include "base/settings.h"

// Rescales the A/C/G/T cells of the scores to the pair frequencies of the two
// files; returns 1 when the table changed.
int correct_composition_bias(ScoreMatrix& m, double** pair_freq);
