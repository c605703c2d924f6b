// The batch scan: many query sequences laid one after another in one index and
// one diagonal ring, each hit's chains, counters, dots and messages kept with
// its own query.
#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "base/compute_slots.h"
#include "base/messages.h"
#include "base/processors.h"
#include "base/progress.h"
#include "base/settings.h"
#include "base/work_pool.h"
#include "hits/chain_handover.h"
#include "hits/chain_workers.h"
#include "hits/feature.h"
#include "hits/scan.h"
#include "hits/scan_kernel.h"
#include "hits/scan_state.h"
#include "seeds/key_index.h"
#include "seeds/seed_set.h"
#include "seeds/window_keys.h"

using namespace hit_scan;

namespace {

// Runs work(i) for each query queries[i] on the pool, each on its record.
template <typename Work>
void for_each_query(Scan& S, const std::vector<int>& queries, const Work& work) {
    std::vector<feature*> records;
    records.reserve(queries.size());
    for (int k : queries) records.push_back(S.q[k].record);
    work_on_records(records, work);
}

// Batch: waits for the chaining job, adopts what it released and the thresholds
// it may have raised.
void join_chaining(Scan& S) {
    if (!S.chaining.joinable()) return;
    join_without_slot(S.chaining);
    for (int k : S.chaining_queries) {
        BatchQuery& q = S.q[k];
        adopt_record_cache(q.record->recycled);
        q.record->recycled = RecordCache();
        q.min_score = q.record->min_score.load(std::memory_order_relaxed);
    }
    S.chaining_queries.clear();
}

// The hits counted by blocks since the last call go to their queries.
void add_hit_counts(Scan& S) {
    for (int k = 0; k < S.nq; ++k) {
        BatchQuery& q = S.q[k];
        const size_t last = (static_cast<size_t>(q.start) + static_cast<size_t>(q.L1)) >> S.count_shift;
        for (size_t b = static_cast<size_t>(q.start) >> S.count_shift; b <= last; ++b) {
            q.single_hits += S.hit_counts[b];
            S.hit_counts[b] = 0;
        }
    }
}

void batch_dots(Scan& S, int64_t dots_cur, int64_t dots_total) {
    check_search_stop();  // as the dots would, also once every query's dots are printed
    report_scanned(S, dots_cur);
    for (int k : S.dotted) {
        BatchQuery& q = S.q[k];
        MessageCapture* outer = set_message_capture(q.messages);
        S.run->progress->dots(dots_cur, dots_total, q.chunk, q.dots_printed);
        set_message_capture(outer);
    }
}

void batch_launch_point(Scan& S, int p, const uint8_t* seq2, int L2, int64_t dots_cur, int64_t dots_total) {
    feature* t = S.times;
    add_hit_counts(S);
    const bool busy = S.chaining.joinable();
    if (busy) {
        account(t, t->time_chain);
        join_chaining(S);
    }
    batch_dots(S, dots_cur, dots_total);
    S.chaining_jobs.clear();
    for (int k : S.active) {
        const BatchQuery& q = S.q[k];
        if (!has_chains(q.record)) continue;
        S.chaining_queries.push_back(k);
        S.chaining_jobs.push_back(ChainJob{p, q.record->tl_tail.load(std::memory_order_relaxed), q.seq1, q.L1, seq2, L2,
                                           &S.memos[static_cast<size_t>(k)]});
    }
    if (!S.chaining_queries.empty()) {
        if (!busy) account(t, t->time_chain);
        try {
            // the sub-threads of every query with chains, side by side
            S.chaining = start_compute_thread([&S] {
                for_each_query(S, S.chaining_queries, [&S](size_t i) {
                    chain_subthread(S.q[S.chaining_queries[i]].record, S.chaining_jobs[i]);
                });
            });
        } catch (const std::system_error&) {
            thread_error();
        }
    }
    if (busy || !S.chaining_queries.empty()) account(t, t->time_align);
}

void batch_end_of_sequence(Scan& S, const uint8_t* seq2, int L2, int64_t dots_cur, int64_t dots_total) {
    feature* t = S.times;
    add_hit_counts(S);
    if (S.active.empty()) {
        batch_dots(S, dots_cur, dots_total);
        return;
    }
    account(t, t->time_chain);
    join_chaining(S);
    batch_dots(S, dots_cur, dots_total);
    std::vector<int> open;
    for (int k : S.active) {
        if (has_chains(S.q[k].record))
            open.push_back(k);
        else
            S.memos[static_cast<size_t>(k)] = OpenChainMemo();
    }
    for_each_query(S, open, [&](size_t i) {
        BatchQuery& q = S.q[open[i]];
        flush_chains(q.seq1, q.L1, seq2, L2, q.record, &S.memos[static_cast<size_t>(open[i])]);
        q.record->recycled = take_record_cache();
    });
    for (int k : open) {
        BatchQuery& q = S.q[k];
        adopt_record_cache(q.record->recycled);
        q.record->recycled = RecordCache();
    }
    account(t, t->time_align);
}

}  // namespace

namespace hit_scan {

void scan_batch_sequence(Scan& S, const uint8_t* seq2, int L2, int64_t dots_base, int64_t dots_total) {
    auto on_launch = [&](int p) __attribute__((always_inline)) {
        batch_launch_point(S, p, seq2, L2, dots_base + p, dots_total);
    };
    if (S.reference_ring)
        scan_positions<Variant::Two, true, false>(S, S.ring, seq2, L2, 0, L2, on_launch);
    else
        scan_positions<Variant::Two, true, true>(S, S.ring, seq2, L2, 0, L2, on_launch);
    batch_end_of_sequence(S, seq2, L2, dots_base + L2, dots_total);
}

}  // namespace hit_scan

int batch_gap(const Settings& settings) {
    // a hit reaches diagonals recorded up to rho positions back, which slide by
    // one a position: rho + delta bases keep two sequences' diagonals apart, and
    // a block of the owner table holds one sequence
    const int gap = settings.rho + settings.delta + 2;
    return std::max(gap, 1 << kOwnerShift);
}

void Assemble_batch(std::vector<BatchQuery>& queries, int reverse, const SeqFile& second, feature* times) {
    Scan S;
    S.run = times->run;
    const Settings& settings = S.run->settings;
    S.q = queries.data();
    S.nq = static_cast<int>(queries.size());
    S.times = times;
    S.reverse = reverse;
    read_params(S.prm, settings, S.run->seeds);
    times->clock_stamp = processor_clock();

    // the queries one after another, a gap apart; the ring's diagonal of a
    // position pair is extent + e2 - (start + e1), so query k's own diagonal d
    // lies in slot d + extent - (start + L1)
    const int gap = batch_gap(settings);
    int64_t at = 0;
    std::vector<KeyPiece> pieces;
    for (BatchQuery& q : queries) {
        if (at > 0) at += gap;
        q.start = static_cast<int>(at);
        at += q.L1;
        pieces.push_back(KeyPiece{q.seq1, q.L1, q.start});
    }
    S.extent = static_cast<int>(at);
    for (BatchQuery& q : queries) {
        q.shift = S.extent - (q.start + q.L1);
        q.min_score = q.threshold;
        q.record = nullptr;
    }
    S.owner.assign((static_cast<size_t>(S.extent) >> kOwnerShift) + 1, 0);
    for (int k = 0; k < S.nq; ++k) {
        const BatchQuery& q = queries[static_cast<size_t>(k)];
        // window ends lie in [start + min_span, start + L1]
        for (size_t b = static_cast<size_t>(q.start) >> kOwnerShift;
             b <= (static_cast<size_t>(q.start) + static_cast<size_t>(q.L1)) >> kOwnerShift; ++b)
            S.owner[b] = k;
    }
    // blocks of at most the gap (so that none holds two queries' positions) and at
    // most 512 positions, whose counts between two launch points fit 32 bits
    S.count_shift = kOwnerShift;
    while (S.count_shift < 9 && (2 << S.count_shift) <= gap) ++S.count_shift;
    S.hit_counts.assign((static_cast<size_t>(S.extent) >> S.count_shift) + 1, 0);
    S.memos.assign(queries.size(), OpenChainMemo());
    for (int k = 0; k < S.nq; ++k)
        if (S.run->progress->dotted(queries[static_cast<size_t>(k)].chunk)) S.dotted.push_back(k);

    const SeedSet& seeds = S.run->seeds;
    S.nseeds = seeds.count();
    std::vector<int64_t> removed(queries.size());
    for (int s = 0; s < S.nseeds; ++s) {
        S.span[s] = seeds[s].span;
        CreateBatchKeyList(pieces, S.extent, seeds[s], settings.trim, S.first[s], S.list[s], removed.data(),
                           settings.delta);
        for (size_t k = 0; k < queries.size(); ++k) queries[k].keys_removed += removed[k];
    }
    start_table(S, settings.rho);
    // a batch is never split: the ring of every diagonal only as the reference
    if (S.reference_ring) alloc_ring(S.ring, settings, S.extent);
    account(times, times->time_preproc);
    S.keys = WindowKeys(seeds);

    scan_second_file(S, second, true, 0, second.chunk_count);

    release_tables(S);
    for (int k : S.active) release_chains(S.q[k].record);
}
