/*
 * Manages the record that holds one query's chains during a scan. A record starts with an empty
 * chain list, gathers the query's counters when they are committed, and gives up its list once the
 * scan is over.
 */
#include "hits/batch_query.h"

#include <atomic>
#include <memory>

#include "hits/feature.h"
#include "records/records.h"

namespace hit_scan {

void start_record(feature* f, int off) {
    TupleList* head = CreateTupleList();
    f->tl_head = head;
    // Head and tail share one node while the list is empty.
    f->tl_tail.store(head, std::memory_order_relaxed);
    f->diag_offset = off;
}

// The chains a scan leaves in a record (the sentinel, once flushed).
void release_chains(feature* f) {
    release_tuple_list(f->tl_head);
    f->tl_head = nullptr;
    f->tl_tail.store(nullptr, std::memory_order_relaxed);
}

void commit_counters(BatchQuery& q) {
    feature* f = q.record;
    f->single_hits += q.single_hits;
    f->single_hit_tests += q.single_hit_tests;
    f->single_hit_exts += q.single_hit_exts;
    f->chains_built += q.chains_built;
    // Zeroed so that a repeated call adds nothing twice.
    q.single_hits = q.single_hit_tests = q.single_hit_exts = q.chains_built = 0;
}

feature* open_query_record(const RunRecord& run, BatchQuery& q, int reverse, int chunk2) {
    feature* f = InitQueryRecord(run);
    f->reverse = reverse;
    f->chunk1 = q.chunk;
    f->chunk2 = chunk2;
    f->seq1 = q.seq1;
    f->size1 = q.L1;
    f->messages = q.messages;
    f->min_score.store(q.threshold, std::memory_order_relaxed);
    if (q.ahead) f->searched_ahead = std::make_unique<AheadSearch>(q.threshold);
    start_record(f, q.L1);
    // Replaces the pointer without releasing an earlier record, so q must have none yet.
    q.record = f;
    return f;
}

}  // namespace hit_scan
