// Adapting the substitution table to the composition of the two files.
#pragma once

// Rescales the A/C/G/T cells of score_matrix to the pair frequencies of the two
// files (pair_freq); returns 1 when the table changed.
int correct_composition_bias();
