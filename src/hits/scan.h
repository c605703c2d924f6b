// Hit detection: index the query chunk, scan the other sequence, chain hits and
// hand closed chains to align_chain.
#pragma once

#include <cstdint>

#include "sequence/seqfile.h"

struct feature;

// Scans the second-file sequences [first2, end2) (end2 < 0: to the last one).
void Assemble(const uint8_t* seq1, int L1, const SeqFile& second, feature* f, int first2 = 0, int end2 = -1);
void Assemble_self_rev(const uint8_t* seq1, const uint8_t* fwd, int L, feature* f);
void Assemble_self_fwd(const uint8_t* seq1, int L, feature* f);

// The span of diagonals a scan's ring must tell apart for a stretch of `length`
// bases (a query chunk, or a query chunk and a second-file sequence together):
// the length plus one launch period of margin and the chaining reach.
int64_t diagonal_reach(int64_t length);

// Slots of the diagonal ring of a query chunk of L1 bases: the smallest power of
// two whose mask (slots - 1) exceeds diagonal_reach(L1).
int64_t diagonal_ring_slots(int64_t L1);
