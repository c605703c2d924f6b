// The body of a strand thread: the per-chunk pipeline on one strand.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/messages.h"

struct feature;

// Hit detection and chaining, grouping, filtering, sorting, in that order.
void strand_thread(feature* f);

// Grouping, filtering and sorting of f's alignments (after hit detection).
void finish_alignments(feature* f);

// The -O counts of one strand, handed on from each query sequence searched
// ahead to the next in sequence order, as each takes its turn.
class CountsBaton {
public:
    void pass(const int* counts);
    // Blocks (without a compute slot) until the counts are passed.
    void take(int* counts);

private:
    std::mutex lock_;
    std::condition_variable passed_cv_;
    bool passed_ = false;
    int counts_[32] = {};
};

// What a strand searched ahead (hits/chain.h AheadSearch) needs for its turn.
struct StrandTurn {
    CountsBaton* from = nullptr;                 // the counts of the sequences before it
    CountsBaton* to = nullptr;                   // its own added, for the next
    int* base = nullptr;                         // gets the counts it took
    std::vector<CaptureInsert>* said = nullptr;  // its raises' messages
};

// Takes f's turn once the sequences before it took theirs: its candidates
// replayed from their counts, which it hands on with its own. A sequence that
// made no record (none: nothing found) hands them on as they are. The counts are
// handed on however the search ends, so that no later turn waits for ever.
void take_turn(feature* f, const StrandTurn& turn);

// strand_thread for a strand searched ahead: its turn comes after hit
// detection, before its alignments are grouped.
void strand_thread_in_turn(feature* f, StrandTurn turn);
