// Computations on loaded sequences and their composition.
#pragma once

#include <cstdint>
#include <vector>

#include "sequence/seqfile.h"

// Reverse complement of every chunk, at the same offsets as the chunk.
std::vector<uint8_t> CreateDataReverseComplement(const SeqFile& f);

// Entropy in bits of the k-mer distribution of data[start .. start+length).
double Entropy(const uint8_t* data, int64_t start, int64_t length, int k);
