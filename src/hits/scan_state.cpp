/*
 * Prepares and tears down what a strand scan works on: parameters read from the settings, the
 * table its hits are tested against, and the seed index arrays. The table choice is a process-wide
 * atomic that each scan reads once when it starts, so a later change leaves running scans alone.
 */
#include "hits/scan_state.h"

#include <atomic>
#include <cstdlib>

#include "base/compute_slots.h"
#include "base/progress.h"
#include "base/settings.h"
#include "hits/scan.h"
#include "seeds/delta_shifts.h"

namespace {

std::atomic<ScanTable> table_asked{ScanTable::Live};

}  // namespace

namespace hit_scan {

void start_table(Scan& S, int rho) {
    const ScanTable t = table_asked.load(std::memory_order_relaxed);
    S.reference_ring = t == ScanTable::Ring;
    S.live.allocate(rho, t == ScanTable::LiveTightest);
}

// Restamping with the same reading makes consecutive calls split the time without gap or overlap.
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
    // For delta 2 the mask is 31 & ~4 = 27: lanes 0, 1, 3 and 4, without the hit's own lane 2.
    if (settings.delta >= 0 && 2 * settings.delta + 1 <= kNearbyLanes)
        prm.nearby_lanes = ((1u << (2 * settings.delta + 1)) - 1) & ~(1u << settings.delta);
}

void alloc_ring(DiagRing& ring, const Settings& settings, int64_t extent) {
    ring.allocate(diagonal_reach(settings, extent));
}

void release_tables(Scan& S) {
    S.ring.release();
    S.live.release();
    for (int s = 0; s < S.nseeds; ++s) {
        std::free(S.list[s]);
        std::free(S.first[s]);
        // Nulled so that the destructor's second call frees nothing twice.
        S.list[s] = S.first[s] = nullptr;
    }
}

// A scan its search stopped (an exception through it) joins its chaining job and
// gives its tables back; one that ended released them already.
Scan::~Scan() {
    if (borrows) return;
    // Joined before the tables go; destroying a joinable std::thread would also terminate the
    // program.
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

void reset_tables(DiagRing& ring) {
    // A full list may have dropped diagonals, so only a shorter one can be undone slot by slot; -1
    // fails every x >= 0 test.
    if (ring.nused < kDiagListSize) {
        for (int i = 0; i < ring.nused; ++i) ring.set_alone(ring.slot(ring.used[i]), -1);
    } else {
        ring.clear();
    }
    ring.nused = 0;
}

}  // namespace hit_scan

using hit_scan::kRingMargin;

void set_scan_table(ScanTable table) { table_asked.store(table, std::memory_order_relaxed); }

int64_t diagonal_reach(const Settings& settings, int64_t length) {
    // Length 1000, rho 40 and delta 2 give 1000 + 16388 + 40 + 2 = 17430 diagonals.
    return length + kRingMargin + settings.rho + settings.delta;
}

int64_t diagonal_ring_bytes(const Settings& settings, int64_t L1) {
    return (diagonal_reach(settings, L1) + 2) * DiagRing::kSlotBytes;
}
