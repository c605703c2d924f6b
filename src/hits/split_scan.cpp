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
#include "base/free_memory.h"
#include "base/messages.h"
#include "base/processors.h"
#include "base/progress.h"
#include "base/settings.h"
#include "base/work_pool.h"
#include "hits/chain_handover.h"
#include "hits/chain_workers.h"
#include "hits/diag_ring.h"
#include "hits/feature.h"
#include "hits/scan.h"
#include "hits/scan_kernel.h"
#include "hits/scan_state.h"
#include "hits/segment_stitch.h"
#include "hits/work_stock.h"
#include "records/records.h"
#include "records/run_record.h"
#include "sequence/seqfile.h"

namespace hit_scan {

namespace {

// How many segments a split scan of L2 positions takes, their length and how
// many are scanned side by side (a round). A strand left to itself keeps about
// two processors busy (its scan, and the chain work farmed out beside it): the
// scan is split when the processors leave at least two more per strand. The
// segments align their own chains as they scan, so a round takes all but one
// of the strand's share of the processors (at least two), the one left to the
// hand-over and the chains the segments leave; each segment
// holds a table of live diagonals and its recent chains until its round is
// handed over. Each segment is about kMinSegment / 2 to kMinSegment positions. A
// length set by TREVO_SCAN_SEGMENT splits whenever there is a pool; without one
// (the sequential run) nothing is split. A round's extra rings (one per segment
// beside the strand's own) stay within kSplitRingBytes and the memory plan's
// share for them.
int segment_plan(const Scan& S, int L2, int& length, int& round) {
    WorkPool* pool = work_pool();
    if (!pool || S.segment_length == 0 || L2 <= 0) return 1;
    const int processors = pool->workers() + 1;
    const int strands = S.run->settings.strand_mode == 2 ? 2 : 1;
    // a segment beside the strand's own takes a table on each strand split: a
    // ring of every diagonal for the reference, else a small table of live ones
    const int64_t table =
        S.reference_ring ? static_cast<int64_t>(S.ring.size) * DiagRing::kSlotBytes : LiveDiags::kLeastBytes;
    const int64_t extra = table * strands;
    const int64_t share = std::min(kSplitRingBytes, S.run->split_ring_bytes);
    // a budget with no room for a second ring is not split, whatever the segment length
    if (share < kSplitRingBytes && share < extra) return 1;
    const int64_t affordable = extra > 0 ? 1 + share / extra : INT32_MAX;
    if (affordable < 2 && S.segment_length <= 0) return 1;
    round = static_cast<int>(std::max<int64_t>(2, std::min<int64_t>(processors / strands - 1, affordable)));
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

// The same on a table of live diagonals, by diagonal (the slot field).
std::vector<RingSlot> slots_from(const LiveDiags& live, int bound) {
    std::vector<RingSlot> out;
    if (bound < 0) bound = 0;
    for (size_t i = 0; i < live.places(); ++i)
        if (live.diag(i) >= 0 && live.pos(i) >= bound)
            out.push_back(RingSlot{static_cast<size_t>(live.diag(i)), live.pos(i), live.holder(i)});
    std::sort(out.begin(), out.end(), [](const RingSlot& a, const RingSlot& b) { return a.slot < b.slot; });
    return out;
}

// The slots that matter from `bound` on, on the segment's table.
std::vector<RingSlot> table_slots(const Scan& T, const DiagRing& ring, int bound) {
    return T.reference_ring ? slots_from(ring, bound) : slots_from(T.live, bound);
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

// Positions between a segment's walks of its own chains.
constexpr int kSegmentAlignEvery = kLaunchEvery / 4;

// The record a segment aligns its closed chains on: the strand's orientation
// and bias, the threshold the segment starts from, every candidate listed ahead
// of the -O counts.
class SegmentAligner {
public:
    SegmentAligner(const feature* f, int min_score, std::vector<AheadCandidate>* ahead)
        : w_(borrow_aligning_record(f, min_score, ahead)) {}
    ~SegmentAligner() {
        w_->ahead = nullptr;
        w_->ma_head = w_->ma_tail = nullptr;
        w_->run->stock->give_back(w_);
    }
    SegmentAligner(const SegmentAligner&) = delete;
    SegmentAligner& operator=(const SegmentAligner&) = delete;
    feature* record() const { return w_; }

private:
    feature* w_;
};

// The class of scores a candidate counts in for the -O limit, and whether a
// count there can raise a threshold of at least min_score (never, once the
// threshold has passed the class: thresholds only rise).
bool class_can_raise(int bits, int min_score) { return ((int64_t{1} << bits) - 1) > min_score; }

// At launch position p of a segment: its closed chains made after its warm-up,
// up to the fifth open one (as the chaining sub-thread of a scan in turn), are
// aligned ahead of the -O counts. The walk of the joined list at each launch
// then goes as the scan in turn's: a chain with something to replay (a
// candidate in a class that can still raise the threshold, an alignment, a
// message), or one a walk found open before (it counted then, and may count in
// the same walk of the joined list), stays as a stand-in holding its
// candidates. Any other only counts (sums, whatever the order) and is dropped.
void align_segment_chains(SegmentScan& seg, feature* rec, int p, const BatchQuery& q, const uint8_t* seq2, int L2,
                          SegmentAligner& aligner, std::vector<AheadCandidate>& cands,
                          std::unique_ptr<MessageCapture>& said, int min_score, bool launch) {
    feature* const w = aligner.record();
    const int limit = p - rec->run->settings.chain_reach;
    TupleList* const tail = rec->tl_tail.load(std::memory_order_relaxed);
    int budget = 5;
    MessageCapture* outer = nullptr;
    bool captured = false;
    // the stand-ins and empty nodes before the first open chain are passed once
    bool done = true;
    OpenChainMemo seen;
    for (TupleList* pred = seg.walk_from ? seg.walk_from : seg.warm_tail; pred != tail;) {
        if (done) seg.walk_from = pred;
        TupleList* cursor = pred->next;
        if (!cursor || cursor == tail) break;
        tuple* const first = cursor->tuples;
        if (!first || first->size == kStandInSize) {
            // nothing, or aligned already: closed
            pred = cursor;
            continue;
        }
        // the open test goes on where the last walk found the chain open: the
        // tuples before ended before its limit and never change
        const tuple* from = first;
        for (int i = 0; i < seg.memo.n; ++i)
            if (seg.memo.node[i] == cursor) from = seg.memo.from[i];
        const tuple* open = from;
        while (open && open->right2 < limit) open = open->next;
        if (open) {
            done = false;
            if (launch) seg.seen_open.insert(cursor);
            seen.node[seen.n] = cursor;
            seen.from[seen.n++] = open;
            if (--budget == 0) break;
            pred = cursor;
            continue;
        }
        int last_end = -1;
        for (const tuple* t = first; t; t = t->next) last_end = std::max(last_end, t->right2);
        if (!captured) {
            outer = set_message_capture(said.get());
            captured = true;
        }
        const size_t base = said->length();
        cands.clear();
        align_chain(cursor, q.seq1, q.L1, seq2, L2, w);
        release_tuples(cursor->tuples);
        cursor->tuples = nullptr;
        w->ma_head = w->ma_tail = nullptr;  // the candidates hold their alignments
        const bool spoke = said->length() != base;
        bool replay = spoke;
        for (const AheadCandidate& c : cands)
            replay = replay || c.ma || class_can_raise(score_class(c.test), min_score);
        if (replay || seg.seen_open.count(cursor)) {
            HeldChain& h = seg.held.map[cursor];
            if (replay) {
                h.candidates = cands;
                for (AheadCandidate& c : h.candidates) c.said -= base;
                seg.held_candidates += static_cast<int64_t>(cands.size());
            } else {
                for (const AheadCandidate& c : cands) ++seg.MAcount[score_class(c.test)];
            }
            if (spoke) {
                h.said = std::move(said);
                said = std::make_unique<MessageCapture>();
                set_message_capture(said.get());
            }
            tuple* stand_in = CreateTuple(last_end, 0, 0);
            stand_in->size = kStandInSize;
            cursor->tuples = stand_in;
            pred = cursor;
            continue;
        }
        ++seg.align_tested;
        for (const AheadCandidate& c : cands) ++seg.MAcount[score_class(c.test)];
        // a node a launch names as its tail stays, empty
        bool named = false;
        for (const auto& launch : seg.launches) named = named || launch.second == cursor;
        if (named) {
            pred = cursor;
            continue;
        }
        pred->next = cursor->next;
        release_chain(cursor);
    }
    if (captured) set_message_capture(outer);
    seg.memo = seen;
}

// The warm-up's chains that no hit from the segment's start on can reach (every
// tuple ends before `dead`, less than rho before the first hit's end): they only
// stood in for chains of the segment before, and go at once. The last node
// stays, empty, as the warm-up's tail.
void drop_dead_chains(feature* rec, int dead) {
    TupleList* const last = rec->tl_tail.load(std::memory_order_relaxed);
    for (TupleList* pred = rec->tl_head; pred != last;) {
        TupleList* node = pred->next;
        bool reachable = false;
        for (const tuple* t = node->tuples; t && !reachable; t = t->next) reachable = t->right2 >= dead;
        if (reachable) {
            pred = node;
        } else if (node == last) {
            release_tuples(node->tuples);
            node->tuples = nullptr;
            pred = node;
        } else {
            pred->next = node->next;
            node->next = nullptr;
            release_chain(node);
        }
    }
}

// The windows from .. to - 1 of a segment, on its table.
template <Variant V, typename Launch>
void scan_segment_positions(Scan& T, DiagRing& ring, const uint8_t* seq2, int L2, int from, int to,
                            const Launch& on_launch) {
    if (T.reference_ring)
        scan_positions<V, false, false>(T, ring, seq2, L2, from, to, on_launch);
    else
        scan_positions<V, false, true>(T, ring, seq2, L2, from, to, on_launch);
}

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
    // the reference scans segments on rings of every diagonal; else each segment
    // has a small table of live diagonals of its own
    T.reference_ring = S.reference_ring;
    if (!T.reference_ring) {
        own_ring = true;
        T.live.allocate(S.prm.rho, S.live.tightest());
    }
    DiagRing ring = !T.reference_ring ? DiagRing() : own_ring ? S.ring : rings.take();
    if (T.reference_ring && own_ring && !first) {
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
        scan_segment_positions<V>(T, ring, seq2, L2, std::max(0, seg.begin - warm), seg.begin, no_launch);
        seg.at_begin = table_slots(T, ring, seg.begin - S.prm.rho);
        drop_dead_chains(rec, seg.begin - S.prm.rho);
        for (TupleList* node = rec->tl_head; node; node = node->next)
            for (const tuple* t = node->tuples; t; t = t->next)
                seg.warm.emplace(t, WarmTuple{t->right2, t->size, !t->next});
    }
    // the segment's own counts, without its warm-up's
    q.single_hits = q.single_hit_tests = q.single_hit_exts = q.chains_built = 0;
    seg.warm_tail = rec->tl_tail.load(std::memory_order_relaxed);
    const int min_score = q.min_score;
    std::vector<AheadCandidate> cands;
    SegmentAligner aligner(S.q[0].record, min_score, &cands);
    auto said = std::make_unique<MessageCapture>();
    try {
        auto on_launch = [&](int p) {
            check_search_stop();  // a segment scans for seconds; its round is given up whole
            seg.launches.emplace_back(p, rec->tl_tail.load(std::memory_order_relaxed));
            align_segment_chains(seg, rec, p, q, seq2, L2, aligner, cands, said, min_score, true);
        };
        // between launches too, so that a segment holds the chains of a few
        // thousand positions: as after the hits of the position before, where no
        // later hit reaches a closed chain; such a walk finds nothing open that
        // a launch's walk would count
        for (int a = seg.begin; a < seg.end;) {
            const int b = std::min(seg.end, (a / kSegmentAlignEvery + 1) * kSegmentAlignEvery);
            scan_segment_positions<V>(T, ring, seq2, L2, a, b, on_launch);
            if (b < seg.end && (b - 1) % kLaunchEvery != 0)
                align_segment_chains(seg, rec, b - 1, q, seq2, L2, aligner, cands, said, min_score, false);
            a = b;
        }
    } catch (const SearchStopped&) {
        if (!own_ring) rings.give(ring);  // its record goes back with the round
        throw;
    }
    if (!last) seg.at_end = table_slots(T, ring, seg.end - S.prm.rho);
    if (!own_ring)
        rings.give(ring);
    else if (T.reference_ring)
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
    if (S.reference_ring) {
        S.ring.clear();
        for (const RingSlot& r : slots) {
            if (r.t)
                S.ring.set(r.slot, r.x, r.t);
            else
                S.ring.set_alone(r.slot, r.x);
        }
        // the next sequence's reset clears the whole ring
        S.ring.nused = kDiagListSize;
    } else {
        S.live.clear();
        for (const RingSlot& r : slots) S.live.put(LiveDiags::kNone, static_cast<int>(r.slot), r.x, r.t, from);
    }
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
    // the chains the joined segments aligned, held in the strand's list until it
    // reaches them; whatever a stop leaves of them goes back with the scan
    HeldChains held;
    struct Holding {
        feature* f;
        HeldChains& held;
        ~Holding() {
            held.release();
            f->held = nullptr;
        }
    } holding{f, held};
    f->held = &held;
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
        for (const auto& [node, h] : held.map) tuples += static_cast<int64_t>(h.candidates.size());
        for (const SegmentScan& seg : segs) {
            if (seg.record != f) tuples += count_tuples(seg.record);
            tuples += seg.held_candidates;
        }
        if (!S.prm.single_hit || !could_reach_O_limit(tuples, f)) {
            if (cur->k0 == 0) good = 1;
            while (good < segs.size() && check_boundary(good ? segs[good - 1] : last, segs[good])) ++good;
        }
        if (cur->k0 == 0 && good == 0) {
            // nothing handed over yet: the scan in turn from the start
            ++f->split_scans_undone;
            for (SegmentScan& seg : segs) release_segment(seg, f);
            drop_chains(f);
            if (S.reference_ring) {
                S.ring.clear();
                S.ring.nused = 0;
            }
            return false;
        }
        std::vector<std::pair<int, TupleList*>> launches;
        for (size_t j = 0; j < good; ++j) {
            join_segment(f, segs[j], launches);
            q.single_hits += segs[j].single_hits;
            q.single_hit_tests += segs[j].single_hit_tests;
            q.single_hit_exts += segs[j].single_hit_exts;
            q.chains_built += segs[j].chains_built;
            f->align_tested += segs[j].align_tested;
            for (int i = 0; i < 32; ++i) f->MAcount[i] += segs[j].MAcount[i];
            held.map.merge(segs[j].held.map);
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
        // what the round's segments allocated on the pool's threads and freed
        // lies in those threads' arenas: given back to the system, so that the
        // rounds of a long sequence do not add up to the peak
        release_free_memory();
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

bool scans_split(const RunRecord& run) {
    const Settings& settings = run.settings;
    const int strands = settings.strand_mode == 2 ? 2 : 1;
    if (settings.scan_segment == 0 || run.processor_count() < 4 * strands) return false;
    if (settings.scan_segment > 0) return true;
    int64_t total = 0, splittable = 0;
    for (int len : run.file2->chunksize) {
        total += len;
        if (len >= 2 * hit_scan::kMinSegment) splittable += len;
    }
    return total > 0 && 2 * splittable >= total;
}
