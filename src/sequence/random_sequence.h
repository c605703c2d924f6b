// Random sequences of a given base composition, the same on every machine.
#pragma once

#include <cstdint>

#include "sequence/seqfile.h"

// A file of `chunks` sequences of `length` bases, A, C, G, T drawn independently
// with probabilities freq[0..3] (they need not sum to 1 exactly), from `seed`:
// the same arguments give the same bases everywhere. Names are "random_<i>".
SeqFile* random_seqfile(const double freq[4], int chunks, int length, uint64_t seed);
