#include "hits/scan.h"

#include <atomic>
#include <cstdlib>

#include "base/messages.h"
#include "base/progress.h"
#include "base/settings.h"
#include "base/work_pool.h"
#include "hits/chain_handover.h"
#include "hits/feature.h"
#include "hits/scan_kernel.h"
#include "hits/scan_state.h"
#include "seeds/key_index.h"
#include "seeds/seed_set.h"
#include "seeds/window_keys.h"

using namespace hit_scan;

namespace hit_scan {

namespace {

void set_up(Scan& S, BatchQuery& q, int off, feature* f) {
    S.run = f->run;
    S.q = &q;
    S.nq = 1;
    S.extent = q.L1;
    S.times = f;
    S.active = {0};
    q.record = f;
    q.start = 0;
    q.shift = 0;
    const Settings& settings = S.run->settings;
    read_params(S.prm, settings, S.run->seeds);
    start_record(f, off);
    f->clock_stamp = processor_clock();

    const SeedSet& seeds = S.run->seeds;
    S.nseeds = seeds.count();
    int64_t kept = 0;
    for (int s = 0; s < S.nseeds; ++s) {
        S.span[s] = seeds[s].span;
        f->keys_removed += CreateKeyList(q.seq1, q.L1, seeds[s], settings.trim, S.first[s], S.list[s]);
        kept += S.first[s][size_t{1} << seeds[s].weight];
    }
    start_table(S, settings.rho);
    // the ring of every diagonal only as the reference (a split scan's segments
    // then scan on rings too); an index without a position
    // (a query of N) can have no hit: no diagonal to tell apart
    if (S.reference_ring) alloc_ring(S.ring, settings, kept > 0 ? q.L1 : 0);
    account(f, f->time_preproc);
    S.keys = WindowKeys(seeds);
    S.segment_length = settings.scan_segment;
}

void tear_down(Scan& S) {
    release_tables(S);
    release_chains(S.q[0].record);
}

// Join the previous sub-thread, adopt the threshold it may have raised, write
// the dots, then hand the next sub-thread its snapshots. A strand without
// chains has nothing for a sub-thread to do.
void launch_point(Scan& S, int p, const uint8_t* seq2, int L2, int64_t dots_cur, int64_t dots_total) {
    report_scanned(S, dots_cur);
    BatchQuery& q = S.q[0];
    feature* f = q.record;
    if (!f->subthread.joinable() && !has_chains(f)) {
        // nothing to join or hand over: the time so far stays with the scan
        S.run->progress->dots(dots_cur, dots_total, f->chunk1, f->dots_printed);
        return;
    }
    account(f, f->time_chain);
    join_chain_subthread(f);
    q.min_score = f->min_score.load(std::memory_order_relaxed);
    S.run->progress->dots(dots_cur, dots_total, f->chunk1, f->dots_printed);
    if (has_chains(f)) {
        const ChainJob job{p, f->tl_tail.load(std::memory_order_relaxed), q.seq1, q.L1, seq2, L2, &S.memo};
        start_chain_subthread(f, job);
    }
    account(f, f->time_align);
}

void end_of_sequence(Scan& S, const uint8_t* seq2, int L2, int64_t dots_cur, int64_t dots_total) {
    report_scanned(S, dots_cur);
    BatchQuery& q = S.q[0];
    feature* f = q.record;
    commit_counters(q);
    if (!f->subthread.joinable() && !has_chains(f)) {
        q.min_score = f->min_score.load(std::memory_order_relaxed);
        S.run->progress->dots(dots_cur, dots_total, f->chunk1, f->dots_printed);
        S.memo = OpenChainMemo();
        return;
    }
    account(f, f->time_chain);
    join_chain_subthread(f);
    q.min_score = f->min_score.load(std::memory_order_relaxed);
    S.run->progress->dots(dots_cur, dots_total, f->chunk1, f->dots_printed);
    flush_chains(q.seq1, q.L1, seq2, L2, f, &S.memo);
    account(f, f->time_align);
}

}  // namespace

// The end of a sequence scanned by one query's scan.
void finish_sequence(Scan& S, const uint8_t* seq2, int L2, int64_t dots_base, int64_t dots_total) {
    if (L2 > 0) S.q[0].record->pos2.store(L2 - 1, std::memory_order_relaxed);
    end_of_sequence(S, seq2, L2, dots_base + L2, dots_total);
}

template <Variant V>
void scan_sequence(Scan& S, const uint8_t* seq2, int L2, int64_t dots_base, int64_t dots_total, int from) {
    feature* const f = S.q[0].record;
    auto on_launch = [&](int p) __attribute__((always_inline)) {
        // pos2 is read only through the snapshot handed to the sub-thread
        f->pos2.store(p, std::memory_order_relaxed);
        launch_point(S, p, seq2, L2, dots_base + p, dots_total);
    };
    // a scan going on from a split scan's segment goes on on the same kind of table
    if (S.reference_ring)
        scan_positions<V, false, false>(S, S.ring, seq2, L2, from, L2, on_launch);
    else
        scan_positions<V, false, true>(S, S.ring, seq2, L2, from, L2, on_launch);
    finish_sequence(S, seq2, L2, dots_base, dots_total);
}

template void scan_sequence<Variant::Two>(Scan&, const uint8_t*, int, int64_t, int64_t, int);
template void scan_sequence<Variant::SelfRev>(Scan&, const uint8_t*, int, int64_t, int64_t, int);
template void scan_sequence<Variant::SelfFwd>(Scan&, const uint8_t*, int, int64_t, int64_t, int);

// The second file's sequences first2 .. end2 - 1, in turn.
void scan_second_file(Scan& S, const SeqFile& second, bool multi, int first2, int end2) {
    S.ring.used = static_cast<int*>(std::malloc(kDiagListSize * sizeof(int)));
    if (!S.ring.used) alloc_error("last_chunk_diag_used", "\"Assemble\"");
    S.ring.nused = 0;
    for (int c = first2; c < end2; ++c) {
        S.chunk2 = c;
        reset_tables(S.ring);
        if (!S.live.empty()) S.live.clear();
        const uint8_t* seq2 = second.data.data() + second.chunkstart[c];
        for (int k : S.active) {
            BatchQuery& q = S.q[k];
            q.record->chunk2 = c;
            q.min_score = q.record->min_score.load(std::memory_order_relaxed);
        }
        if (multi)
            scan_batch_sequence(S, seq2, second.chunksize[c], second.chunkstart[c], second.total);
        else if (!split_sequence<Variant::Two>(S, seq2, second.chunksize[c], second.chunkstart[c], second.total))
            scan_sequence<Variant::Two>(S, seq2, second.chunksize[c], second.chunkstart[c], second.total);
    }
}

}  // namespace hit_scan

namespace {

BatchQuery solo_query(const uint8_t* seq1, int L1, feature* f) {
    BatchQuery q;
    q.seq1 = seq1;
    q.L1 = L1;
    q.chunk = f->chunk1;
    return q;
}

// A scan that starts at second-file sequence `first2` owes no dots for the ones
// before it: it counts them as printed, silently, so that the dots of consecutive
// ranges add up to those of one scan of them all.
void skip_dots_before(const SeqFile& second, int first2, feature* f) {
    MessageCapture skipped;
    MessageCapture* outer = set_message_capture(&skipped);
    const int last = first2 - 1;
    f->run->progress->dots(second.chunkstart[last] + second.chunksize[last], second.total, f->chunk1, f->dots_printed);
    set_message_capture(outer);
}

}  // namespace

void Assemble(const uint8_t* seq1, int L1, const SeqFile& second, feature* f, int first2, int end2) {
    BatchQuery q = solo_query(seq1, L1, f);
    Scan S;
    set_up(S, q, L1, f);
    if (first2 > 0) skip_dots_before(second, first2, f);
    scan_second_file(S, second, false, first2, end2 < 0 ? second.chunk_count : end2);
    commit_counters(q);
    tear_down(S);
}

void Assemble_self_rev(const uint8_t* seq1, const uint8_t* fwd, int L, feature* f) {
    BatchQuery q = solo_query(seq1, L, f);
    Scan S;
    set_up(S, q, L, f);
    q.min_score = f->min_score.load(std::memory_order_relaxed);
    if (!split_sequence<Variant::SelfRev>(S, fwd, L, 0, L)) scan_sequence<Variant::SelfRev>(S, fwd, L, 0, L);
    commit_counters(q);
    tear_down(S);
}

void Assemble_self_fwd(const uint8_t* seq1, int L, feature* f) {
    BatchQuery q = solo_query(seq1, L, f);
    Scan S;
    set_up(S, q, 0, f);
    q.min_score = f->min_score.load(std::memory_order_relaxed);
    if (!split_sequence<Variant::SelfFwd>(S, seq1, L, 0, L)) scan_sequence<Variant::SelfFwd>(S, seq1, L, 0, L);
    commit_counters(q);
    tear_down(S);
}
