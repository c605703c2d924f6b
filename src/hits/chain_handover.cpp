/*
 * Takes finished chains off a strand's TupleList and has them aligned, either in a sub-thread
 * beside the scan or in the scanning thread at a flush. Both walks first unlink the chains into a
 * vector, then align them together. A strand has one subthread field, so each launch must be
 * joined before the next.
 */
#include "hits/chain_handover.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "base/compute_slots.h"
#include "base/messages.h"
#include "base/settings.h"
#include "hits/chain.h"
#include "hits/chain_workers.h"
#include "hits/feature.h"

namespace {

// Must not exceed OpenChainMemo::kSize, also 5: each open chain takes a slot of `seen` without a
// bounds check.
constexpr int kOpenChainBudget = 5;

// A chain stays open while one of its tuples ends at or after `limit`; the
// scanner may be extending or appending to such a chain right now. Returns
// that tuple, or none for a closed chain.
const tuple* first_open_tuple(const tuple* t, int limit) {
    for (; t; t = shared_next(t))
        if (shared_right2(t) >= limit) return t;
    return nullptr;
}

const tuple* resume_point(const OpenChainMemo* memo, const TupleList* node) {
    if (memo)
        for (int i = 0; i < memo->n; ++i)
            if (memo->node[i] == node) return memo->from[i];
    return node->tuples;
}

}  // namespace

void chain_subthread(feature* f, ChainJob job) {
    set_message_capture(f->messages);
    TupleList* tail = job.tail;
    // With pos 1000 and a chain_reach of 100, a tuple ending at 900 keeps its chain open and one
    // ending at 899 does not.
    const int limit = job.pos - f->run->settings.chain_reach;
    int budget = kOpenChainBudget;
    OpenChainMemo seen;
    std::vector<TupleList*> closed;
    TupleList* pred = f->tl_head;
    TupleList* cursor = f->tl_head;
    while (cursor != tail) {
        if (!cursor->tuples) {
            pred = cursor;
            cursor = cursor->next;
            continue;
        }
        if (const tuple* open = first_open_tuple(resume_point(job.memo, cursor), limit)) {
            seen.node[seen.n] = cursor;
            seen.from[seen.n++] = open;
            // Closed chains beyond the fifth open one wait for a later sub-thread or the flush.
            if (--budget == 0) break;
            pred = cursor;
            cursor = cursor->next;
            continue;
        }
        ++f->align_tested;
        closed.push_back(cursor);
        // The local tail never moves: the cursor never reaches it.
        cursor = unlink_chain(cursor, pred, &tail);
    }
    align_closed_chains(closed, job.seq1, job.L1, job.seq2, job.L2, f);
    // Replaced only after the walk, which still reads the previous sub-thread's entries.
    if (job.memo) *job.memo = seen;
    f->recycled = take_record_cache();
}

void start_chain_subthread(feature* f, const ChainJob& job) {
    try {
        f->subthread = start_compute_thread(chain_subthread, f, job);
    } catch (const std::system_error&) {
        thread_error();
    }
}

void join_chain_subthread(feature* f) {
    if (!f->subthread.joinable()) return;
    join_without_slot(f->subthread);
    adopt_record_cache(f->recycled);
    f->recycled = RecordCache();
}

void flush_chains(const uint8_t* seq1, int L1, const uint8_t* seq2, int L2, feature* f, OpenChainMemo* memo) {
    if (memo) *memo = OpenChainMemo();
    TupleList* tail = f->tl_tail.load(std::memory_order_relaxed);
    TupleList* pred = f->tl_head;
    TupleList* cursor = f->tl_head;
    std::vector<TupleList*> closed;
    // Runs to the end of the list without testing for open chains, since the sequence's scan is
    // over.
    while (cursor) {
        if (!cursor->tuples) {
            pred = cursor;
            cursor = cursor->next;
            continue;
        }
        ++f->align_tested;
        closed.push_back(cursor);
        cursor = unlink_chain(cursor, pred, &tail);
    }
    // unlink_chain may have moved the local tail, so it is written back for the scanner's next
    // append.
    f->tl_tail.store(tail, std::memory_order_relaxed);
    align_closed_chains(closed, seq1, L1, seq2, L2, f);
}
