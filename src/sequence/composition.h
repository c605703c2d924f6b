// Computations on loaded sequences and their composition.
#pragma once

#include <cstdint>
#include <vector>

#include "sequence/seqfile.h"

// Reverse complement of every chunk, at the same offsets as the chunk.
std::vector<uint8_t> CreateDataReverseComplement(const SeqFile& f);

// Entropy in bits of the k-mer distribution of data[start .. start+length).
double Entropy(const uint8_t* data, int64_t start, int64_t length, int k);

// Progress-dot quota of each chunk (40 dots in all with both strands, else 80).
std::vector<int> ComputeDotsTable(int count, const std::vector<int>& chunksize);

// Rescales the A/C/G/T cells of score_matrix to the pair frequencies of the two
// files (pair_freq); returns 1 when the table changed.
int correct_composition_bias();
