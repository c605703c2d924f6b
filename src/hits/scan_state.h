// The state of one scan of one strand, shared by the scan's files: the per-hit
// kernel (scan_kernel.h), the one-sequence scan (scan.cpp), the batch scan
// (batch_scan.cpp) and the split scan (split_scan.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "hits/batch_query.h"
#include "hits/chain_handover.h"
#include "hits/diag_ring.h"
#include "hits/feature.h"
#include "hits/live_diags.h"
#include "records/records.h"
#include "seeds/seed_set.h"
#include "seeds/window_keys.h"
#include "sequence/seqfile.h"

struct Settings;

namespace hit_scan {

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
    // batch: the hits of each block of 2^count_shift index positions (no block
    // holds two queries' positions), added to the queries' counts at each launch
    // point, so that a hit needs no query to be counted
    std::vector<uint32_t> hit_counts;
    int count_shift = kOwnerShift;
    feature* times = nullptr;  // the record the scan's processor times go to
    int reverse = 0;

    ScanParams prm;

    int nseeds = 0;
    int span[kMaxSeeds] = {};
    int* first[kMaxSeeds] = {};
    int* list[kMaxSeeds] = {};

    DiagRing ring;
    // the diagonals a hit may still reach; the ring stays for the split scan's
    // segments, and for every scan while the reference is asked for
    LiveDiags live;
    bool reference_ring = false;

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

void account(feature* f, int64_t& into);
void read_params(ScanParams& prm, const Settings& settings, const SeedSet& seeds);
void alloc_ring(DiagRing& ring, const Settings& settings, int64_t extent);
void release_tables(Scan& S);

// The table of live diagonals of a scan starting now, or the ring (set_scan_table).
void start_table(Scan& S, int rho);

// Two-sequence scan: clear what the previous second-file sequence wrote.
void reset_tables(DiagRing& ring);

// A new chain of one tuple, appended after the strand's tail.
inline void append_chain(feature* f, tuple* t) {
    TupleList* node = CreateTupleList();
    node->tuples = t;
    TupleList* tail = f->tl_tail.load(std::memory_order_relaxed);
    tail->next = node;
    f->tl_tail.store(node, std::memory_order_relaxed);
}

inline bool has_chains(const feature* f) { return f->tl_tail.load(std::memory_order_relaxed) != f->tl_head; }

// The live line's measure: the scan's query bases times the second-file
// positions it has passed.
inline void report_scanned(Scan& S, int64_t cur) {
    int64_t bases = 0;
    for (int k = 0; k < S.nq; ++k) bases += S.q[k].L1;
    S.run->progress->scanned(&S, bases, cur);
}

// The one-sequence scan (scan.cpp): the windows of seq2 from position `from` on,
// the ring as it stands there, then the sequence's end.
template <Variant V>
void scan_sequence(Scan& S, const uint8_t* seq2, int L2, int64_t dots_base, int64_t dots_total, int from = 0);

// The end of a sequence scanned by one query's scan.
void finish_sequence(Scan& S, const uint8_t* seq2, int L2, int64_t dots_base, int64_t dots_total);

// The second file's sequences first2 .. end2 - 1, in turn.
void scan_second_file(Scan& S, const SeqFile& second, bool multi, int first2, int end2);

// The batch scan (batch_scan.cpp): the windows of seq2, then the sequence's end,
// for every query of the batch.
void scan_batch_sequence(Scan& S, const uint8_t* seq2, int L2, int64_t dots_base, int64_t dots_total);

// The split scan (split_scan.cpp): the sequence scanned as segments side by side, a round of one per processor at
// a time, each round's chains handed over (at each launch position, as the
// sequential scan hands them) while the next round is scanned: the same chains in
// the same order, the same alignments, counters, thresholds, messages and dots. A
// boundary whose warm-up did not rebuild it, or a round whose single-hit tests may
// meet a threshold the -O limit raised meanwhile, is where the scan goes on in
// turn. False (nothing done) when the sequence is not split or is scanned in turn
// from its start.
template <Variant V>
bool split_sequence(Scan& S, const uint8_t* seq2, int L2, int64_t dots_base, int64_t dots_total);

}  // namespace hit_scan
