// Closed chains aligned side by side on the run's work pool.
#pragma once

#include <cstdint>
#include <vector>

#include "records/records.h"

struct feature;

// Aligns each chain of `chains` (taken out of f's TupleList with unlink_chain, in
// list order) with align_chain, then releases it; empties `chains`. The chains are
// independent, so the pool's threads take runs of consecutive chains and their
// alignments, counters, -O counts and messages join f's in list order: the same
// as aligning them one after the other. When the chains could reach the -O limit,
// whose raised threshold would change the later ones, they are aligned in turn.
void align_closed_chains(std::vector<TupleList*>& chains, const uint8_t* seq1, int L1, const uint8_t* seq2, int L2,
                         feature* f);

// Whether candidates of chains holding `tuples` tuples could raise f's threshold:
// each chain gives at most one candidate per tuple, and a class of scores raises
// it once its count passes -O while the threshold is below the class.
bool could_reach_O_limit(int64_t tuples, const feature* f);
