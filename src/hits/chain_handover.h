// Handing closed chains of tuples to align_chain: the chaining sub-thread that
// runs beside the scan, and the flush at the end of each scanned sequence.
//
// Sharing rules between the scanning thread and its sub-thread (no lock):
// - the scanner appends TupleList nodes only after its tail and changes only
//   tuples of chains that some tuple keeps open; the sub-thread reads and removes
//   only nodes before the tail it was given, and aligns only chains whose every
//   tuple ends more than chain_reach before the position it was given;
// - the `right2` and `next` fields of tuples are the only fields both threads
//   touch while they run (the sub-thread reads them to tell an open chain from a
//   closed one), so both threads access them through the helpers below;
// - everything the sub-thread works on is handed to it at its launch.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "records/records.h"

struct feature;

// The fields of a strand record shared between its scanning thread and the
// chaining sub-thread, and the sub-thread itself.
struct ChainShared {
    std::atomic<int> min_score{0};  // the score threshold, raised by the -O limit
    std::atomic<TupleList*> tl_tail{nullptr};
    std::atomic<int> pos2{0};
    TupleList* tl_head = nullptr;
    std::thread subthread;
    RecordCache recycled;  // what the last sub-thread released, adopted by the scanner at the join
};

static_assert(std::atomic_ref<int>::required_alignment == alignof(int));
static_assert(std::atomic_ref<tuple*>::required_alignment == alignof(tuple*));

inline int shared_right2(const tuple* t) {
    return std::atomic_ref<int>(const_cast<int&>(t->right2)).load(std::memory_order_relaxed);
}
inline void set_shared_right2(tuple* t, int v) { std::atomic_ref<int>(t->right2).store(v, std::memory_order_relaxed); }
inline tuple* shared_next(const tuple* t) {
    return std::atomic_ref<tuple*>(const_cast<tuple*&>(t->next)).load(std::memory_order_acquire);
}
// Publishes a fully built tuple at the end of a chain.
inline void link_shared_next(tuple* t, tuple* n) {
    std::atomic_ref<tuple*>(t->next).store(n, std::memory_order_release);
}

// Where each sub-thread found the open chains it skipped: the tuples before that
// point ended before its limit and never change again (the scanner only extends
// tuples that end near the scan position and only appends after the last one),
// so the next sub-thread resumes the open-chain test there instead of walking
// long chains from their start. Written by one sub-thread, read by the next
// after the join; emptied when the chains are flushed.
struct OpenChainMemo {
    static constexpr int kSize = 5;
    TupleList* node[kSize] = {};
    const tuple* from[kSize] = {};
    int n = 0;
};

// What one sub-thread works on, taken by the scanner when it launches it.
struct ChainJob {
    int pos;              // scan position at the launch
    TupleList* tail;      // the strand's tl_tail at the launch
    const uint8_t* seq1;  // indexed sequence
    int L1;
    const uint8_t* seq2;  // sequence being scanned
    int L2;
    OpenChainMemo* memo;  // owned by the scan, used by one sub-thread at a time
};

// Body of the sub-thread: aligns and removes the closed chains before job.tail,
// giving up at the fifth open chain.
void chain_subthread(feature* f, ChainJob job);

// Starts chain_subthread in f->subthread; ends the process when it cannot.
void start_chain_subthread(feature* f, const ChainJob& job);

// Waits for the running sub-thread, if any.
void join_chain_subthread(feature* f);

// Hands every remaining chain to align_chain and removes it (scanning thread,
// no sub-thread running); empties the memo, whose chains are gone.
void flush_chains(const uint8_t* seq1, int L1, const uint8_t* seq2, int L2, feature* f, OpenChainMemo* memo = nullptr);
