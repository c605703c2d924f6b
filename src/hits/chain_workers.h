// Closed chains aligned side by side on the run's work pool.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/messages.h"
#include "hits/chain.h"
#include "records/records.h"

struct feature;

// A chain a split scan's segment aligned while it scanned, ahead of the -O
// counts: it stays in the strand's list, as one stand-in tuple ending where the
// chain ended (so that it is open and closed when the chain was) until the
// strand reaches it where it would have aligned the chain, and its candidates
// are then replayed there as the chain's alignment would have counted and kept
// them.
struct HeldChain {
    std::vector<AheadCandidate> candidates;  // `said` marks from the start of `said`
    std::unique_ptr<MessageCapture> said;    // what the alignment wrote (none: nothing)
};

// The size that marks a stand-in tuple.
constexpr int kStandInSize = -1;

// The held chains of a strand's list, by node.
struct HeldChains {
    std::unordered_map<const TupleList*, HeldChain> map;
    // the alignments they hold go back (a scan given up or stopped)
    void release();
};

// The held chain's candidates replayed on `into`, as align_chain on it would have
// counted, raised and kept them (listed ahead again when `into` aligns ahead).
void commit_held(HeldChain& held, feature* into);

// Aligns each chain of `chains` (taken out of f's TupleList with unlink_chain, in
// list order) with align_chain, then releases it; empties `chains`. The chains are
// independent, so the pool's threads take runs of consecutive chains and their
// alignments, counters, -O counts and messages join f's in list order: the same
// as aligning them one after the other. When the chains could reach the -O limit,
// whose raised threshold would change the later ones, they are aligned in turn.
void align_closed_chains(std::vector<TupleList*>& chains, const uint8_t* seq1, int L1, const uint8_t* seq2, int L2,
                         feature* f);

// A record from the run's stock to align chains of f's strand on: f's
// orientation, tags and bias, no alignments or counts yet, the threshold
// min_score, its candidates listed on `ahead` when given (none: counted on it).
// The caller gives it back to the stock.
feature* borrow_aligning_record(const feature* f, int min_score, std::vector<AheadCandidate>* ahead);

// Whether candidates of chains holding `tuples` tuples could raise f's threshold:
// each chain gives at most one candidate per tuple, and a class of scores raises
// it once its count passes -O while the threshold is below the class.
bool could_reach_O_limit(int64_t tuples, const feature* f);
