#include "hits/scan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/compute_slots.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/settings.h"
#include "base/work_pool.h"
#include "hits/chain_handover.h"
#include "hits/chain_workers.h"
#include "hits/diag_ring.h"
#include "hits/feature.h"
#include "hits/segment_stitch.h"
#include "hits/work_stock.h"
#include "records/records.h"
#include "seeds/delta_shifts.h"
#include "seeds/key_index.h"
#include "seeds/seed_set.h"
#include "seeds/window_keys.h"

namespace {

enum class Variant { Two, SelfRev, SelfFwd };

constexpr int kLaunchEvery = 16384;
constexpr int kDiagListSize = 65535;
// Prefetch distances, in scan positions, of the three dependent loads of a hit.
constexpr int kAheadKey = 8, kAheadList = 4, kAheadDiag = 2, kRing = 16;
constexpr int kPrefetchHits = 32;  // per key and position
// Diagonal slots read at once by the neighbour test (delta up to 7).
constexpr int kNearbyLanes = 16;
// Room beyond the query length in the diagonal ring: the diagonals in reach of
// one launch period never share a slot.
constexpr int64_t kRingMargin = 16388;
// A batch's index positions are mapped to their query by blocks of this many
// (log2); sequences lie at least a block apart.
constexpr int kOwnerShift = 5;
// A split scan's segments are at least this long, so that their warm-ups stay
// a small part of the work.
constexpr int kMinSegment = 1 << 17;
// The extra diagonal rings a round of a split scan may hold: a long query's ring
// is large, and splitting it then costs more memory than it saves time.
constexpr int64_t kSplitRingBytes = int64_t{256} << 20;

// The fixed inputs of one scan, read from the settings once when it starts.
struct ScanParams {
    int rho = 0;              // chaining distance: hits farther apart start new chains
    int delta = 0;            // diagonal drift allowed between chained hits
    std::vector<int> shift;   // 0, -1, +1, ..., -delta, +delta
    int tandem = 0;           // -T: a self comparison keeps hits this far off the main diagonal
    bool single_hit = false;  // -c 1: a hit without neighbour is extended at once
    int xdrop = 0;
    int min_span = 0;             // span of the shortest seed: the size of a chain's first tuple
    int* const* score = nullptr;  // substitution table
    // the neighbour slots d - delta .. d + delta but d itself, as bits of a block
    // of kNearbyLanes slots; 0 when delta is too wide for one block
    uint32_t nearby_lanes = 0;
};

// One scan of one strand: the query index, the diagonal ring and, per query
// sequence, where its hits go (one sequence, or a batch of them laid one after
// another in the index).
struct Scan {
    const RunRecord* run = nullptr;
    BatchQuery* q = nullptr;  // the queries, in index order
    int nq = 0;
    int extent = 0;  // positions of the index: past the last query's end
    // batch: the query holding each block of 2^kOwnerShift index positions
    std::vector<int> owner;
    feature* times = nullptr;  // the record the scan's processor times go to
    int reverse = 0;

    ScanParams prm;

    int nseeds = 0;
    int span[kMaxSeeds] = {};
    int* first[kMaxSeeds] = {};
    int* list[kMaxSeeds] = {};

    DiagRing ring;

    WindowKeys keys;
    OpenChainMemo memo;  // one query
    // batch: each query's memo, the queries with a record (in the order they got
    // one), those with dots to write, and the chaining job running beside the scan
    std::vector<OpenChainMemo> memos;
    std::vector<int> active;
    std::vector<int> dotted;
    std::thread chaining;
    std::vector<int> chaining_queries;
    std::vector<ChainJob> chaining_jobs;
    int chunk2 = 0;
    int segment_length = -1;  // one query: Settings::scan_segment

    // a segment's scan works on the strand scan's tables and records, which the
    // strand scan gives back
    bool borrows = false;

    Scan() = default;
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;
    ~Scan();
};

void account(feature* f, int64_t& into) {
    const int64_t now = processor_clock();
    into += now - f->clock_stamp;
    f->clock_stamp = now;
}

void read_params(ScanParams& prm, const Settings& settings, const SeedSet& seeds) {
    prm.rho = settings.rho;
    prm.delta = settings.delta;
    prm.shift = delta_shifts(settings.delta);
    prm.tandem = settings.tandem_distance;
    prm.single_hit = settings.hit_criterion == 1;
    prm.xdrop = settings.xdrop;
    prm.min_span = seeds.min_span;
    prm.score = settings.score_matrix.rows();
    if (settings.delta >= 0 && 2 * settings.delta + 1 <= kNearbyLanes)
        prm.nearby_lanes = ((1u << (2 * settings.delta + 1)) - 1) & ~(1u << settings.delta);
}

void alloc_ring(DiagRing& ring, const Settings& settings, int64_t extent) {
    ring.allocate(diagonal_reach(settings, extent));
}

// A query's record takes its chains: the strand record when the scan has one
// query, else made at the query's first chain. `off` is its diag_offset.
void start_record(feature* f, int off) {
    TupleList* head = CreateTupleList();
    f->tl_head = head;
    f->tl_tail.store(head, std::memory_order_relaxed);
    f->diag_offset = off;
}

// The chains a scan leaves in a record (the sentinel, once flushed).
void release_chains(feature* f) {
    release_tuple_list(f->tl_head);
    f->tl_head = nullptr;
    f->tl_tail.store(nullptr, std::memory_order_relaxed);
}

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
    // an index without a position (a query of N) can have no hit: no diagonal to tell apart
    alloc_ring(S.ring, settings, kept > 0 ? q.L1 : 0);
    account(f, f->time_preproc);
    S.keys = WindowKeys(seeds);
    S.segment_length = settings.scan_segment;
}

void release_tables(Scan& S) {
    S.ring.release();
    for (int s = 0; s < S.nseeds; ++s) {
        std::free(S.list[s]);
        std::free(S.first[s]);
        S.list[s] = S.first[s] = nullptr;
    }
}

// A scan its search stopped (an exception through it) joins its chaining job and
// gives its tables back; one that ended released them already.
Scan::~Scan() {
    if (borrows) return;
    if (chaining.joinable()) join_without_slot(chaining);
    for (int k = 0; q && k < nq; ++k) {
        feature* f = q[k].record;
        if (!f) continue;
        if (f->subthread.joinable()) join_without_slot(f->subthread);
        if (f->tl_head) release_tuple_list(f->tl_head);
        f->tl_head = nullptr;
        f->tl_tail.store(nullptr, std::memory_order_relaxed);
    }
    release_tables(*this);
}

void tear_down(Scan& S) {
    release_tables(S);
    release_chains(S.q[0].record);
}

// Two-sequence scan: clear what the previous second-file sequence wrote.
void reset_tables(DiagRing& ring) {
    if (ring.nused < kDiagListSize) {
        for (int i = 0; i < ring.nused; ++i) ring.set_alone(ring.slot(ring.used[i]), -1);
    } else {
        ring.clear();
    }
    ring.nused = 0;
}

void commit_counters(BatchQuery& q) {
    feature* f = q.record;
    f->single_hits += q.single_hits;
    f->single_hit_tests += q.single_hit_tests;
    f->single_hit_exts += q.single_hit_exts;
    f->chains_built += q.chains_built;
    q.single_hits = q.single_hit_tests = q.single_hit_exts = q.chains_built = 0;
}

// A new chain of one tuple, appended after the strand's tail.
void append_chain(feature* f, tuple* t) {
    TupleList* node = CreateTupleList();
    node->tuples = t;
    TupleList* tail = f->tl_tail.load(std::memory_order_relaxed);
    tail->next = node;
    f->tl_tail.store(node, std::memory_order_relaxed);
}

// The record of a batch query, made at its first chain.
template <bool Multi>
__attribute__((always_inline)) inline feature* record_of(Scan& S, BatchQuery& q) {
    if constexpr (Multi) {
        if (!q.record) {
            feature* f = InitQueryRecord(*S.run);
            f->reverse = S.reverse;
            f->chunk1 = q.chunk;
            f->chunk2 = S.chunk2;
            f->seq1 = q.seq1;
            f->size1 = q.L1;
            f->messages = q.messages;
            f->min_score.store(q.threshold, std::memory_order_relaxed);
            start_record(f, q.L1);
            q.record = f;
            S.active.push_back(static_cast<int>(&q - S.q));
        }
    }
    return q.record;
}

bool has_chains(const feature* f) { return f->tl_tail.load(std::memory_order_relaxed) != f->tl_head; }

// Join the previous sub-thread, adopt the threshold it may have raised, write
// the dots, then hand the next sub-thread its snapshots. A strand without
// chains has nothing for a sub-thread to do.
void launch_point(Scan& S, int p, const uint8_t* seq2, int L2, int64_t dots_cur, int64_t dots_total) {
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

void batch_dots(Scan& S, int64_t dots_cur, int64_t dots_total) {
    for (int k : S.dotted) {
        BatchQuery& q = S.q[k];
        MessageCapture* outer = set_message_capture(q.messages);
        S.run->progress->dots(dots_cur, dots_total, q.chunk, q.dots_printed);
        set_message_capture(outer);
    }
}

void batch_launch_point(Scan& S, int p, const uint8_t* seq2, int L2, int64_t dots_cur, int64_t dots_total) {
    feature* t = S.times;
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

// The diagonal d was written: the two-sequence scan remembers its slot's
// diagonal for the reset.
template <Variant V>
__attribute__((always_inline)) inline void note_used(DiagRing& ring, int d) {
    if constexpr (V == Variant::Two)
        if (ring.nused < kDiagListSize) ring.used[ring.nused++] = d;
}

// A neighbour diagonal g of a hit ending at e2 (window start p), kept inside the
// region the scan may pair: below the position itself in the forward self
// comparison, within the query's diagonals otherwise.
template <Variant V>
__attribute__((always_inline)) inline int clamp_diagonal(int g, int e2, int p, int L1) {
    if constexpr (V == Variant::SelfFwd) {
        const int m = g < p ? g : p;
        return m < 1 ? 0 : m;
    } else {
        const int hi = L1 + p;
        const int m = g < hi ? g : hi;
        return m > e2 ? m : e2;
    }
}

// Whether every diagonal within delta of d is its own clamp, so that the slots
// d - delta .. d + delta can be read as they lie.
template <Variant V>
__attribute__((always_inline)) inline bool nearby_unclamped(const ScanParams& prm, int d, int e2, int p, int L1) {
    if (!prm.nearby_lanes) return false;
    if constexpr (V == Variant::SelfFwd)
        return d - prm.delta >= 1 && d + prm.delta <= p;
    else
        return d - prm.delta >= e2 && d + prm.delta <= L1 + p;
}

// Bit t set when slot t of the kNearbyLanes read from `w` holds a recorded end x
// with x >= lo and x >= lo1 + t: the neighbour test of diagonal g0 + t, four
// lanes at a time.
__attribute__((always_inline)) inline uint32_t nearby_mask(const int* w, int lo, int lo1) {
    typedef int v4 __attribute__((vector_size(16)));
    const v4 lov = {lo, lo, lo, lo};
    v4 bits = {0, 0, 0, 0};
    for (int q = 0; q < kNearbyLanes / 4; ++q) {
        v4 x;
        std::memcpy(&x, w + 4 * q, sizeof x);
        const v4 t = {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3};
        const v4 lo1v = lo1 + t;
        const v4 weight = v4{1, 2, 4, 8} << (4 * q);
        bits |= (x >= lov) & (x >= lo1v) & weight;
    }
    return static_cast<uint32_t>(bits[0] | bits[1] | bits[2] | bits[3]);
}

// Criterion 1 on a hit without neighbour (seq1 end e1, seq2 end e2, diagonal d in
// slot sd): ungapped X-drop extension both ways; a chain of one tuple when the
// extension scores above the threshold.
template <Variant V, bool Multi>
__attribute__((always_inline)) inline void single_hit_test(Scan& S, BatchQuery& q, const ScanParams& prm,
                                                           DiagRing& ring, const uint8_t* seq2, int L2, int e1, int e2,
                                                           int d, size_t sd) {
    const uint8_t* const seq1 = q.seq1;
    int* const* const score = prm.score;
    const int R1 = q.L1;
    const int xdrop = prm.xdrop;
    ++q.single_hit_tests;
    int best_r = 0, end_r = e2, run = 0;
    for (int i = 0; e1 + i < R1 && e2 + i < L2; ++i) {
        run += score[seq1[e1 + i]][seq2[e2 + i]];
        if (run > best_r) {
            best_r = run;
            end_r = e2 + i + 1;
        } else if (run < -xdrop - best_r) {
            break;
        }
    }
    int best_l = 0, start_l = e2;
    run = 0;
    for (int i = 1; e1 - i >= 0 && e2 - i >= 0; ++i) {
        run += score[seq1[e1 - i]][seq2[e2 - i]];
        if (run > best_l) {
            best_l = run;
            start_l = e2 - i;
        } else if (run < -xdrop - best_l) {
            break;
        }
    }
    if (best_l + best_r > q.min_score) {
        ++q.single_hit_exts;
        ++q.chains_built;
        tuple* t = CreateTuple(end_r, d, end_r - start_l);
        append_chain(record_of<Multi>(S, q), t);
        ring.set(sd, end_r, t);
    } else {
        ring.set_alone(sd, e2);
    }
    note_used<V>(ring, d + (Multi ? q.shift : 0));
}

// One seed hit: index position e1 (seq1 window end), seq2 window end e2 (window
// start p, seed span `span`). In a batch the position names its query and lies
// at the query's start; everything below is in the query's own coordinates,
// only the ring's slots are the batch's. The hit joins the chain of the nearest
// diagonal within delta whose last hit lies within rho, extending the tuple of
// its own diagonal when that one reaches it; otherwise it is remembered alone
// (criterion 2) or tested at once (criterion 1).
template <Variant V, bool Multi>
__attribute__((always_inline)) inline void take_hit(Scan& S, const ScanParams& prm, DiagRing& ring, const uint8_t* seq2,
                                                    int L2, int e1, int e2, int p, int span) {
    BatchQuery& q = Multi ? S.q[S.owner[static_cast<size_t>(e1) >> kOwnerShift]] : S.q[0];
    if constexpr (Multi) e1 -= q.start;
    ++q.single_hits;
    const int shift = Multi ? q.shift : 0;
    const int L1 = q.L1;
    const int off = V == Variant::SelfFwd ? 0 : L1;
    const int rho = prm.rho;
    const int nshift = 2 * prm.delta;
    const int d = off + e2 - e1;
    const size_t sd = ring.slot(d + shift);
    const int xd = ring.pos(sd);
    const int lo2 = e2 - rho;        // x >= e2 - rho
    const int lo1 = e1 - rho - off;  // x - g + off >= e1 - rho
    int g = d, x = xd;
    bool found = xd >= 0 && xd >= lo2 && xd - d >= lo1;
    // Diagonals of the neighbourhood that no clamp moves, in slots that do not wrap
    // round the ring, are tested together; the others one by one below.
    const int g0 = d - prm.delta;
    const size_t base = ring.near(sd, -prm.delta);
    const bool covered = !found && nearby_unclamped<V>(prm, d, e2, p, L1) && ring.in_one_run(base, kNearbyLanes);
    if (covered) {
        const uint32_t mask = nearby_mask(ring.positions + base, lo2 > 0 ? lo2 : 0, lo1 + g0);
        if (const uint32_t near = mask & prm.nearby_lanes) {
            // nearest diagonal first, the lower of two at equal distance
            const int delta = prm.delta;
            const uint32_t below = near & ((1u << delta) - 1);
            const uint32_t above = near >> (delta + 1);
            const int db = below ? delta - (31 - __builtin_clz(below)) : kNearbyLanes;
            const int da = above ? __builtin_ctz(above) + 1 : kNearbyLanes;
            g = db <= da ? d - db : d + da;
            x = ring.pos(ring.near(sd, g - d));
            found = true;
        }
    }
    for (int j = 1; !found && !covered && j <= nshift; ++j) {
        const int c = clamp_diagonal<V>(d + prm.shift[j], e2, p, L1);
        const int xc = ring.pos(ring.near(sd, c - d));
        if (xc >= 0 && xc >= lo2 && xc - c >= lo1) {
            g = c;
            x = xc;
            found = true;
        }
    }
    if (found) {
        const size_t sg = ring.near(sd, g - d);
        tuple* t = ring.holder(sg);
        if (!t) {
            // The neighbour was a lone hit: it starts the chain.
            ++q.chains_built;
            t = CreateTuple(x, g, prm.min_span);
            append_chain(record_of<Multi>(S, q), t);
            ring.set(sg, x, t);
        }
        for (;;) {
            if (t->diag == d) {
                const int grow = e2 - shared_right2(t);
                if (grow <= span + 1) {
                    if (grow < 0) return;  // inside a stretch already covered
                    t->size += grow;
                    set_shared_right2(t, e2);
                    // The slot names the tuple that holds the diagonal's last hit.
                    ring.set(sd, e2, t);
                    note_used<V>(ring, d + shift);
                    return;
                }
            }
            tuple* n = shared_next(t);
            if (!n) break;
            t = n;
        }
        tuple* nt = CreateTuple(e2, d, span);
        link_shared_next(t, nt);
        ring.set(sd, e2, nt);
        note_used<V>(ring, d + shift);
        return;
    }
    bool alone = !prm.single_hit;
    if (!alone) {
        if constexpr (V == Variant::Two)
            alone = xd >= 0 && xd >= e2 - rho;
        else
            alone = xd >= 0 && xd >= p - rho;
    }
    if (alone) {
        ring.set_alone(sd, e2);
        note_used<V>(ring, d + shift);
    } else {
        single_hit_test<V, Multi>(S, q, prm, ring, seq2, L2, e1, e2, d, sd);
    }
}

// Scans the windows starting at positions from .. to - 1 of seq2 into `dring`,
// calling on_launch(p) after the hits of each position p of a launch point.
template <Variant V, bool Multi, typename Launch>
void scan_positions(Scan& S, DiagRing& dring, const uint8_t* seq2, int L2, int from, int to, const Launch& on_launch) {
    const int L1 = S.q[0].L1;
    // the ring's diagonals: a query's own, or the batch's (off = extent)
    const int off = V == Variant::SelfFwd ? 0 : S.extent;
    const ScanParams& prm = S.prm;
    const int tandem = prm.tandem;
    const int nseeds = S.nseeds;

    // The scan is bound by memory latency: index offsets, index positions and
    // diagonal slots are fetched a few positions ahead of their use. A small
    // ring keeps, per coming position and seed, the key and then the range of
    // first-sequence positions; seeds whose range is empty leave the ring's mask.
    struct Ahead {
        uint32_t key[kMaxSeeds];
        const int* begin[kMaxSeeds];
        const int* end[kMaxSeeds];
        uint32_t seeds;  // seeds with a usable window (then a non-empty range)
    };
    Ahead ring[kRing];
    for (Ahead& r : ring) r.seeds = 0;
    const WindowKeys& keys = S.keys;
    WindowKeys::Cursor cursor = keys.start(seq2, L2, from);
    const int delta = prm.delta;
    auto stage_key = [&](int a) __attribute__((always_inline)) {
        Ahead& r = ring[a & (kRing - 1)];
        r.seeds = 0;
        if (a >= L2) return;
        keys.advance(cursor, a);
        for (int s = 0; s < nseeds; ++s) {
            if (a > L2 - S.span[s]) continue;
            if (!keys.key(cursor, s, r.key[s])) continue;
            r.seeds |= 1u << s;
            __builtin_prefetch(S.first[s] + r.key[s]);
        }
    };
    auto stage_range = [&](int b) __attribute__((always_inline)) {
        Ahead& r = ring[b & (kRing - 1)];
        for (uint32_t m = r.seeds; m; m &= m - 1) {
            const int s = __builtin_ctz(m);
            const int* fs = S.first[s] + r.key[s];
            r.begin[s] = S.list[s] + fs[0];
            r.end[s] = S.list[s] + fs[1];
            if (r.begin[s] == r.end[s])
                r.seeds &= ~(1u << s);
            else
                __builtin_prefetch(r.begin[s]);
        }
    };
    auto stage_diag = [&](int c) __attribute__((always_inline)) {
        const Ahead& r = ring[c & (kRing - 1)];
        for (uint32_t m = r.seeds; m; m &= m - 1) {
            const int s = __builtin_ctz(m);
            const int* it = r.begin[s];
            const int* end = r.end[s] - it > kPrefetchHits ? it + kPrefetchHits : r.end[s];
            const int d0 = off + c + S.span[s];
            for (; it != end; ++it) {
                const size_t sd = dring.slot(d0 - *it);
                dring.prefetch_position(sd, -delta);
                dring.prefetch_position(sd, delta);
                dring.prefetch_tuple(sd);
            }
        }
    };
    for (int a = from; a < from + kAheadKey; ++a) stage_key(a);
    for (int b = from; b < from + kAheadList; ++b) stage_range(b);
    for (int c = from; c < from + kAheadDiag; ++c) stage_diag(c);

    for (int p = from; p < to; ++p) {
        stage_key(p + kAheadKey);
        stage_range(p + kAheadList);
        stage_diag(p + kAheadDiag);
        const Ahead& r = ring[p & (kRing - 1)];
        for (uint32_t m = r.seeds; m; m &= m - 1) {
            const int s = __builtin_ctz(m);
            const int span = S.span[s];
            const int e2 = p + span;
            const int* it = r.begin[s];
            const int* const end = r.end[s];
            if constexpr (V == Variant::Two) {
                for (; it != end; ++it) take_hit<V, Multi>(S, prm, dring, seq2, L2, *it, e2, p, span);
            } else {
                // Positions ascend: the walk stops at the first one the filter rejects.
                const int bound = V == Variant::SelfRev ? L1 - e2 : e2 - tandem;
                for (; it != end && *it < bound; ++it) take_hit<V, Multi>(S, prm, dring, seq2, L2, *it, e2, p, span);
            }
        }
        if ((p & (kLaunchEvery - 1)) == 0) on_launch(p);
    }
}

// The end of a sequence scanned by one query's scan.
void finish_sequence(Scan& S, const uint8_t* seq2, int L2, int64_t dots_base, int64_t dots_total) {
    if (L2 > 0) S.q[0].record->pos2.store(L2 - 1, std::memory_order_relaxed);
    end_of_sequence(S, seq2, L2, dots_base + L2, dots_total);
}

// The windows of seq2 from position `from` on (one query: the ring as it stands
// there), then the sequence's end.
template <Variant V, bool Multi>
void scan_sequence(Scan& S, const uint8_t* seq2, int L2, int64_t dots_base, int64_t dots_total, int from = 0) {
    feature* const f = S.q[0].record;
    scan_positions<V, Multi>(
        S, S.ring, seq2, L2, from, L2, [&](int p) __attribute__((always_inline)) {
            if constexpr (Multi) {
                batch_launch_point(S, p, seq2, L2, dots_base + p, dots_total);
            } else {
                // pos2 is read only through the snapshot handed to the sub-thread
                f->pos2.store(p, std::memory_order_relaxed);
                launch_point(S, p, seq2, L2, dots_base + p, dots_total);
            }
        });
    if constexpr (Multi)
        batch_end_of_sequence(S, seq2, L2, dots_base + L2, dots_total);
    else
        finish_sequence(S, seq2, L2, dots_base, dots_total);
}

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
// beside the strand's own) stay within kSplitRingBytes.
int segment_plan(const Scan& S, int L2, int& length, int& round) {
    WorkPool* pool = work_pool();
    if (!pool || S.segment_length == 0 || L2 <= 0) return 1;
    const int processors = pool->workers() + 1;
    const int strands = S.run->settings.strand_mode == 2 ? 2 : 1;
    // a segment beside the strand's own takes a ring on each strand split
    const int64_t extra = static_cast<int64_t>(S.ring.size) * DiagRing::kSlotBytes * strands;
    const int64_t affordable = extra > 0 ? 1 + kSplitRingBytes / extra : INT32_MAX;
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
    scan_positions<V, false>(T, ring, seq2, L2, seg.begin, seg.end, [&](int p) {
        seg.launches.emplace_back(p, rec->tl_tail.load(std::memory_order_relaxed));
    });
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
    scan_sequence<V, false>(S, seq2, L2, dots_base, dots_total, from);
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

// The second file's sequences first2 .. end2 - 1, in turn.
void scan_second_file(Scan& S, const SeqFile& second, bool multi, int first2, int end2) {
    S.ring.used = static_cast<int*>(std::malloc(kDiagListSize * sizeof(int)));
    if (!S.ring.used) alloc_error("last_chunk_diag_used", "\"Assemble\"");
    S.ring.nused = 0;
    for (int c = first2; c < end2; ++c) {
        S.chunk2 = c;
        reset_tables(S.ring);
        const uint8_t* seq2 = second.data.data() + second.chunkstart[c];
        for (int k : S.active) {
            BatchQuery& q = S.q[k];
            q.record->chunk2 = c;
            q.min_score = q.record->min_score.load(std::memory_order_relaxed);
        }
        if (multi)
            scan_sequence<Variant::Two, true>(S, seq2, second.chunksize[c], second.chunkstart[c], second.total);
        else if (!split_sequence<Variant::Two>(S, seq2, second.chunksize[c], second.chunkstart[c], second.total))
            scan_sequence<Variant::Two, false>(S, seq2, second.chunksize[c], second.chunkstart[c], second.total);
    }
}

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
    if (!split_sequence<Variant::SelfRev>(S, fwd, L, 0, L)) scan_sequence<Variant::SelfRev, false>(S, fwd, L, 0, L);
    commit_counters(q);
    tear_down(S);
}

void Assemble_self_fwd(const uint8_t* seq1, int L, feature* f) {
    BatchQuery q = solo_query(seq1, L, f);
    Scan S;
    set_up(S, q, 0, f);
    q.min_score = f->min_score.load(std::memory_order_relaxed);
    if (!split_sequence<Variant::SelfFwd>(S, seq1, L, 0, L)) scan_sequence<Variant::SelfFwd, false>(S, seq1, L, 0, L);
    commit_counters(q);
    tear_down(S);
}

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
    S.memos.assign(queries.size(), OpenChainMemo());
    for (int k = 0; k < S.nq; ++k)
        if (S.run->progress->dotted(queries[static_cast<size_t>(k)].chunk)) S.dotted.push_back(k);

    const SeedSet& seeds = S.run->seeds;
    S.nseeds = seeds.count();
    std::vector<int64_t> removed(queries.size());
    for (int s = 0; s < S.nseeds; ++s) {
        S.span[s] = seeds[s].span;
        CreateBatchKeyList(pieces, S.extent, seeds[s], settings.trim, S.first[s], S.list[s], removed.data());
        for (size_t k = 0; k < queries.size(); ++k) queries[k].keys_removed += removed[k];
    }
    alloc_ring(S.ring, settings, S.extent);
    account(times, times->time_preproc);
    S.keys = WindowKeys(seeds);

    scan_second_file(S, second, true, 0, second.chunk_count);

    release_tables(S);
    for (int k : S.active) release_chains(S.q[k].record);
}

int64_t diagonal_reach(const Settings& settings, int64_t length) {
    return length + kRingMargin + settings.rho + settings.delta;
}

int64_t diagonal_ring_bytes(const Settings& settings, int64_t L1) {
    return (diagonal_reach(settings, L1) + 2) * DiagRing::kSlotBytes;
}
