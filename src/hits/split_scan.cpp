// The split scan: one second-file sequence cut into segments scanned side by
// side, each from an empty ring a warm-up before its start, their chains handed
// over in the order the scan in turn would make them.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/compute_slots.h"
#include "base/messages.h"
#include "base/processors.h"
#include "base/progress.h"
#include "base/settings.h"
#include "base/work_pool.h"
#include "hits/chain_handover.h"
#include "hits/chain_workers.h"
#include "hits/diag_ring.h"
#include "hits/feature.h"
#include "hits/scan_kernel.h"
#include "hits/scan_state.h"
#include "hits/segment_stitch.h"
#include "hits/work_stock.h"
#include "records/records.h"

namespace hit_scan {

namespace {

// How many segments a split scan of L2 positions takes, their length and how
// many are scanned side by side (a round). A strand left to itself keeps about
// two processors busy (its scan, and the chain work farmed out beside it): the
// scan is split when the processors leave at least two more per strand. Half
// the processors scan and the other half align what the rounds hand over, so a
// round holds half the strand's share of them (at least two): each segment
// scanned holds a diagonal ring and its chains until its round is handed over,
// and more segments side by side only add memory once the chain work is the
// bound. Each segment is about kMinSegment / 2 to kMinSegment positions. A
// length set by TREVO_SCAN_SEGMENT splits whenever there is a pool; without one
// (the sequential run) nothing is split. A round's extra rings (one per segment
// beside the strand's own) stay within kSplitRingBytes and the memory plan's
// share for them.
int segment_plan(const Scan& S, int L2, int& length, int& round) {
    WorkPool* pool = work_pool();
    if (!pool || S.segment_length == 0 || L2 <= 0) return 1;
    const int processors = pool->workers() + 1;
    const int strands = S.run->settings.strand_mode == 2 ? 2 : 1;
    // a segment beside the strand's own takes a ring on each strand split
    const int64_t extra = static_cast<int64_t>(S.ring.size) * DiagRing::kSlotBytes * strands;
    const int64_t share = std::min(kSplitRingBytes, S.run->split_ring_bytes);
    // a budget with no room for a second ring is not split, whatever the segment length
    if (share < kSplitRingBytes && share < extra) return 1;
    const int64_t affordable = extra > 0 ? 1 + share / extra : INT32_MAX;
    if (affordable < 2 && S.segment_length <= 0) return 1;
    round = static_cast<int>(std::max<int64_t>(2, std::min<int64_t>(processors / (2 * strands), affordable)));
    int64_t n = 0;
    if (S.segment_length > 0) {
        n = (int64_t{L2} + S.segment_length - 1) / S.segment_length;
    } else {
        if (processors < 4 * strands) return 1;
        const int64_t rounds = (int64_t{L2} + int64_t{round} * kMinSegment - 1) / (int64_t{round} * kMinSegment);
        n = std::min<int64_t>(rounds * round, L2 / (kMinSegment / 2));
    }
    if (n < 2) return 1;
    length = static_cast<int>((int64_t{L2} + n - 1) / n);
    return static_cast<int>((int64_t{L2} + length - 1) / length);
}

// The ring slots whose last end lies at or after `bound`: the only ones a hit
// at or after bound + rho may read.
std::vector<RingSlot> slots_from(const DiagRing& ring, int bound) {
    std::vector<RingSlot> out;
    if (bound < 0) bound = 0;
    for (size_t i = 0; i < ring.size; ++i)
        if (ring.pos(i) >= bound) out.push_back(RingSlot{i, ring.pos(i), ring.holder(i)});
    return out;
}

// The rings of a split scan's segments, from the run's stock, given back empty.
class RingStock {
public:
    RingStock(WorkStock& stock, const DiagRing& like) : stock_(stock), reach_(like.reach()) {}
    RingStock(const RingStock&) = delete;
    RingStock& operator=(const RingStock&) = delete;

    DiagRing take() {
        DiagRing r = stock_.borrow_ring(reach_);
        // no list of used slots: the ring is cleared whole when given back
        r.nused = kDiagListSize;
        return r;
    }
    void give(DiagRing r) {
        r.clear();
        stock_.give_back_ring(r);
    }

private:
    WorkStock& stock_;
    int64_t reach_;
};

// Segment `seg` of a split scan: a warm-up from an empty ring, then its
// positions, its chains in its own record (segment 0: the strand's, on the
// strand's ring).
template <Variant V>
void scan_segment(Scan& S, const BatchQuery& query, SegmentScan& seg, RingStock& rings, const uint8_t* seq2, int L2,
                  bool own_ring, bool last) {
    Scan T;
    T.borrows = true;
    T.run = S.run;
    BatchQuery q = query;
    T.q = &q;
    T.nq = 1;
    T.extent = S.extent;
    T.times = S.times;
    T.reverse = S.reverse;
    T.prm = S.prm;
    T.nseeds = S.nseeds;
    for (int s = 0; s < S.nseeds; ++s) {
        T.span[s] = S.span[s];
        T.first[s] = S.first[s];
        T.list[s] = S.list[s];
    }
    T.keys = S.keys;
    T.active = {0};
    const bool first = seg.begin == 0;
    DiagRing ring = own_ring ? S.ring : rings.take();
    if (own_ring && !first) {
        // a later round's first segment: the strand's ring, idle meanwhile, cleared
        // whole when its next sequence starts
        ring.clear();
        ring.nused = kDiagListSize;
    }
    if (!first) {
        q.record = seg.record = InitQueryRecord(*S.run);
        start_record(seg.record, query.record->diag_offset);
    }
    feature* rec = seg.record;
    auto no_launch = [](int) {};
    if (!first) {
        // the chaining reach and a launch period before the start
        const int warm = S.prm.rho + S.prm.delta + kLaunchEvery;
        scan_positions<V, false>(T, ring, seq2, L2, std::max(0, seg.begin - warm), seg.begin, no_launch);
        seg.at_begin = slots_from(ring, seg.begin - S.prm.rho);
        for (TupleList* node = rec->tl_head; node; node = node->next)
            for (const tuple* t = node->tuples; t; t = t->next)
                seg.warm.emplace(t, WarmTuple{t->right2, t->size, !t->next});
    }
    // the segment's own counts, without its warm-up's
    q.single_hits = q.single_hit_tests = q.single_hit_exts = q.chains_built = 0;
    seg.warm_tail = rec->tl_tail.load(std::memory_order_relaxed);
    try {
        scan_positions<V, false>(T, ring, seq2, L2, seg.begin, seg.end, [&](int p) {
            check_search_stop();  // a segment scans for seconds; its round is given up whole
            seg.launches.emplace_back(p, rec->tl_tail.load(std::memory_order_relaxed));
        });
    } catch (const SearchStopped&) {
        if (!own_ring) rings.give(ring);  // its record goes back with the round
        throw;
    }
    if (!last) seg.at_end = slots_from(ring, seg.end - S.prm.rho);
    if (!own_ring)
        rings.give(ring);
    else
        S.ring.nused = ring.nused;
    seg.single_hits = q.single_hits;
    seg.single_hit_tests = q.single_hit_tests;
    seg.single_hit_exts = q.single_hit_exts;
    seg.chains_built = q.chains_built;
}

// The scan in turn from position `from` to the end, on the strand's ring set to
// the slots that matter there.
template <Variant V>
void scan_rest(Scan& S, const std::vector<RingSlot>& slots, const uint8_t* seq2, int L2, int from, int64_t dots_base,
               int64_t dots_total) {
    feature* const f = S.q[0].record;
    S.ring.clear();
    for (const RingSlot& r : slots) {
        if (r.t)
            S.ring.set(r.slot, r.x, r.t);
        else
            S.ring.set_alone(r.slot, r.x);
    }
    // the next sequence's reset clears the whole ring
    S.ring.nused = kDiagListSize;
    S.q[0].min_score = f->min_score.load(std::memory_order_relaxed);
    scan_sequence<V>(S, seq2, L2, dots_base, dots_total, from);
}

// One round of a split scan: its segments, scanned on the pool by a thread of
// its own while the previous round's chains are handed over.
struct Round {
    int k0 = 0, k1 = 0;  // its segments
    BatchQuery query;    // the strand's query as the segments start from it
    std::vector<SegmentScan> segs;
    std::vector<RecordCache> caches;  // the records released so far, shared out among the segments
    std::thread scanning;
    ~Round() {
        if (scanning.joinable()) join_without_slot(scanning);
    }
};

template <Variant V>
std::unique_ptr<Round> start_round(Scan& S, RingStock& rings, int k0, int n, int length, int round, const uint8_t* seq2,
                                   int L2) {
    auto r = std::make_unique<Round>();
    r->k0 = k0;
    r->k1 = std::min(n, k0 + round);
    r->query = S.q[0];
    r->segs.resize(static_cast<size_t>(r->k1 - k0));
    for (int k = k0; k < r->k1; ++k) {
        SegmentScan& seg = r->segs[static_cast<size_t>(k - k0)];
        seg.begin = k * length;
        seg.end = std::min(L2, (k + 1) * length);
    }
    if (k0 == 0) r->segs[0].record = S.q[0].record;
    r->caches = share_record_cache(take_record_cache(), r->k1 - k0);
    Round* R = r.get();
    try {
        r->scanning = start_compute_thread([&S, &rings, R, n, seq2, L2] {
            work_pool()->run(R->k1 - R->k0, [&](int j) {
                adopt_record_cache(R->caches[static_cast<size_t>(j)]);
                scan_segment<V>(S, R->query, R->segs[static_cast<size_t>(j)], rings, seq2, L2, j == 0,
                                R->k0 + j == n - 1);
                R->caches[static_cast<size_t>(j)] = take_record_cache();
            });
        });
    } catch (const std::system_error&) {
        thread_error();
    }
    return r;
}

void end_round(Round& r) {
    join_without_slot(r.scanning);
    for (const RecordCache& c : r.caches) adopt_record_cache(c);
    r.caches.clear();
}

}  // namespace

// The sequence scanned as segments side by side, a round of one per processor at
// a time, each round's chains handed over (at each launch position, as the
// sequential scan hands them) while the next round is scanned: the same chains in
// the same order, the same alignments, counters, thresholds, messages and dots. A
// boundary whose warm-up did not rebuild it, or a round whose single-hit tests may
// meet a threshold the -O limit raised meanwhile, is where the scan goes on in
// turn. False (nothing done) when the sequence is not split or is scanned in turn
// from its start.
template <Variant V>
bool split_sequence(Scan& S, const uint8_t* seq2, int L2, int64_t dots_base, int64_t dots_total) {
    int length = 0, round = 0;
    const int n = segment_plan(S, L2, length, round);
    if (n < 2) return false;
    BatchQuery& q = S.q[0];
    feature* f = q.record;
    ++f->split_scans;
    RingStock rings(*S.run->stock, S.ring);
    SegmentScan last;  // the last segment joined
    account(f, f->time_chain);
    std::unique_ptr<Round> cur = start_round<V>(S, rings, 0, n, length, round, seq2, L2);
    for (;;) {
        end_round(*cur);
        std::vector<SegmentScan>& segs = cur->segs;
        if (search_stopping()) {
            // its pool left segments unscanned or half scanned: their records go back
            for (SegmentScan& seg : segs) release_segment(seg, f);
            release_segment(last, f);
            throw SearchStopped{};
        }
        size_t good = 0;
        // a single-hit test compares with the threshold of its time, which the
        // segments cannot know once the -O limit may raise it
        int64_t tuples = count_tuples(f);
        for (const SegmentScan& seg : segs)
            if (seg.record != f) tuples += count_tuples(seg.record);
        if (!S.prm.single_hit || !could_reach_O_limit(tuples, f)) {
            if (cur->k0 == 0) good = 1;
            while (good < segs.size() && check_boundary(good ? segs[good - 1] : last, segs[good])) ++good;
        }
        if (cur->k0 == 0 && good == 0) {
            // nothing handed over yet: the scan in turn from the start
            ++f->split_scans_undone;
            for (SegmentScan& seg : segs) release_segment(seg, f);
            drop_chains(f);
            S.ring.clear();
            S.ring.nused = 0;
            return false;
        }
        std::vector<std::pair<int, TupleList*>> launches;
        for (size_t j = 0; j < good; ++j) {
            join_segment(f, segs[j], launches);
            q.single_hits += segs[j].single_hits;
            q.single_hit_tests += segs[j].single_hit_tests;
            q.single_hit_exts += segs[j].single_hit_exts;
            q.chains_built += segs[j].chains_built;
        }
        if (good > 0) {
            release_segment(last, f);
            for (size_t j = 0; j + 1 < good; ++j) release_segment(segs[j], f);
            last = std::move(segs[good - 1]);
        }
        for (size_t j = good; j < segs.size(); ++j) release_segment(segs[j], f);
        const bool more = good == segs.size() && cur->k1 < n;
        std::unique_ptr<Round> next;
        if (more) next = start_round<V>(S, rings, cur->k1, n, length, round, seq2, L2);
        account(f, f->time_align);
        for (const auto& [p, tail] : launches) {
            report_scanned(S, dots_base + p);
            S.run->progress->dots(dots_base + p, dots_total, f->chunk1, f->dots_printed);
            if (tail == f->tl_head) continue;
            chain_subthread(f, ChainJob{p, tail, q.seq1, q.L1, seq2, L2, &S.memo});
            adopt_record_cache(f->recycled);
            f->recycled = RecordCache();
        }
        if (good < segs.size()) {
            ++f->split_scans_undone;
            std::vector<RingSlot> slots;
            if (!joined_slots(last, slots)) fatal_error("* Error : a split scan lost a chain at a segment boundary\n");
            const int from = last.end;
            release_segment(last, f);
            scan_rest<V>(S, slots, seq2, L2, from, dots_base, dots_total);
            return true;
        }
        if (!more) break;
        account(f, f->time_chain);
        cur = std::move(next);
    }
    release_segment(last, f);
    q.min_score = f->min_score.load(std::memory_order_relaxed);
    account(f, f->time_align);
    finish_sequence(S, seq2, L2, dots_base, dots_total);
    return true;
}

template bool split_sequence<Variant::Two>(Scan&, const uint8_t*, int, int64_t, int64_t);
template bool split_sequence<Variant::SelfRev>(Scan&, const uint8_t*, int, int64_t, int64_t);
template bool split_sequence<Variant::SelfFwd>(Scan&, const uint8_t*, int, int64_t, int64_t);

}  // namespace hit_scan
