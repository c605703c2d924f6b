/*
 * Scores gapped alignments layer by layer in a diagonal band around an anchor, using a scalar
 * kernel compiled in variants for direction, shorter sequence, best-cell tracking and self pairs.
 * A request's values pick the variant; a rightward request without tracking or self pairs goes to
 * the vector lanes first, if the engine setting allows, and falls back to the kernel when they
 * decline. Batches of links are offered to the lanes together, and what they leave is run one by
 * one. The caller supplies the work rows, so concurrent calls need separate rows.
 */
#include "align/banded_programme.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "align/extension.h"
#include "align/link_lanes.h"

namespace {

// Index (0..W-1) whose cells pair a position with itself, or -1; the cells of one
// index lie on one diagonal, so the self pairs (same array) all share it.
int self_index(const BandRequest& r, bool short_is_1, int c) {
    // Addresses are compared as integers because the pointers may belong to different arrays.
    // Example: one array, rightward, pos1 = 100, pos2 = 103, c = 5, sequence 1 the shorter: d = 3
    // and j = 2.
    const intptr_t d = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(r.codes2 + r.pos2)) -
                       static_cast<intptr_t>(reinterpret_cast<uintptr_t>(r.codes1 + r.pos1));
    const intptr_t diff = r.leftward ? -d : d;  // distance on seq1 minus distance on seq2
    const intptr_t j = short_is_1 ? c - diff : c + diff;
    return (j >= 0 && j < r.width) ? static_cast<int>(j) : -1;
}

// In layer l, index j stands l + max(c - j, 0) deep on the shorter sequence and l + max(j - c, 0)
// on the longer. M is the best score ending in a pair, G the best ending in a gap in either
// sequence. The corner must lie in 1..W-2, since both its neighbours are read.
template <bool Left, bool ShortIs1, bool Track, bool Self>
int run(const BandRequest& r, int* rows, int* best_io, int* end1_io, int* end2_io) {
    const int W = r.width;
    const int c = r.corner;
    const int o = r.gap_open;
    const int e = r.gap_extend;
    const int drop = -r.threshold;
    const int ri = r.result_index;
    const int* tab = r.matrix;

    int* Mp = rows + W;
    int* Mc = rows;
    int* Gp = rows + 3 * W;
    int* Gc = rows + 2 * W;
    // Before the first layer, a cell away from the corner is a leading gap of that length: three
    // away costs o + 2e. The corner is then set to the empty alignment, M = 0 and no gap.
    for (int j = 0; j < W; ++j) {
        Mp[j] = kDeadScore;
        Gp[j] = o + (std::abs(j - c) - 1) * e;
        Mc[j] = kDeadScore;
        Gc[j] = kDeadScore;
    }
    Mp[c] = 0;
    Gp[c] = kDeadScore;

    const int S = ShortIs1 ? r.len1 : r.len2;
    const int Lg = ShortIs1 ? r.len2 : r.len1;
    if (S == 0) return std::max(Mp[ri], Gp[ri]);

    // t-th position away from the anchor (t >= 1): base[-t] leftward, base[t - 1] rightward
    const uint8_t* sbase = ShortIs1 ? r.codes1 + r.pos1 : r.codes2 + r.pos2;
    const uint8_t* lbase = ShortIs1 ? r.codes2 + r.pos2 : r.codes1 + r.pos1;
    const int jself = Self ? self_index(r, ShortIs1, c) : -1;

    int best = Track ? *best_io : 0;
    int bj = -1, bl = 0;
    int k = 0, f = W - 1;
    bool emptied = false;

    for (int l = 1; l <= S; ++l) {
        // the four rows never overlap
        int* __restrict mc = Mc;
        int* __restrict mp = Mp;
        int* __restrict gc = Gc;
        int* __restrict gp = Gp;

        // M pass, short arm from its far end toward the corner: the long position is fixed
        {
            // Cells below jlo would read past the shorter sequence: with S = 10, l = 8, c = 5 and
            // k = 0 the first is j = 3, where t = 10.
            const int jlo = std::max(k, c + l - S);
            const int lcode = Left ? lbase[-l] : lbase[l - 1];
            const int* col = ShortIs1 ? tab + lcode : tab + (lcode << 5);
            for (int j = jlo; j < c; ++j) {
                const int t = l + c - j;
                const int scode = Left ? sbase[-t] : sbase[t - 1];
                int s = col[ShortIs1 ? (scode << 5) : scode];
                if (Self && j == jself) s = kDeadScore;
                const int m = std::max(mp[j], gp[j]) + s;
                mc[j] = m;
                if (Track && m > best) {
                    best = m;
                    bj = j;
                    bl = l;
                }
            }
        }
        // then the corner and the long arm outward: the short position is fixed
        {
            const int jhi = std::min(f, c + Lg - l);
            const int scode = Left ? sbase[-l] : sbase[l - 1];
            const int* row = ShortIs1 ? tab + (scode << 5) : tab + scode;
            for (int j = c; j <= jhi; ++j) {
                const int t = l + j - c;
                const int lcode = Left ? lbase[-t] : lbase[t - 1];
                int s = row[ShortIs1 ? lcode : (lcode << 5)];
                if (Self && j == jself) s = kDeadScore;
                const int m = std::max(mp[j], gp[j]) + s;
                mc[j] = m;
                if (Track && m > best) {
                    best = m;
                    bj = j;
                    bl = l;
                }
            }
        }

        // The edges move inward as far as c and do not move back. Dropped cells are made dead in
        // all four rows because the corner's G step still reads its neighbours after they leave
        // the band.
        while (k < c && mc[k] < drop && mp[k] < drop) {
            mc[k] = mp[k] = gc[k] = gp[k] = kDeadScore;
            ++k;
        }
        while (f > c && mc[f] < drop && mp[f] < drop) {
            mc[f] = mp[f] = gc[f] = gp[f] = kDeadScore;
            --f;
        }
        // k <= c <= f holds, so equality means both arms are gone; the function then returns
        // -threshold whatever the corner scored.
        if (k == f) {
            emptied = true;
            break;
        }

        // G pass: the corner, each arm outward from it carrying the inner neighbour, and
        // the edge cells from their inner neighbour only
        const int gcorner = std::max(std::max(gp[c - 1], gp[c + 1]) + e, std::max(mp[c - 1], mp[c + 1]) + o);
        gc[c] = gcorner;
        int gin = gcorner, min = mc[c];
        for (int j = c - 1; j > k; --j) {
            // The inner neighbour, from this layer, is one base back on the shorter sequence; the
            // outer one, from the previous layer, is one back on the longer. G serves both
            // directions, so a gap passing from one sequence to the other pays e, not o.
            const int g = std::max(std::max(gin, gp[j - 1]) + e, std::max(min, mp[j - 1]) + o);
            gc[j] = g;
            gin = g;
            min = mc[j];
        }
        // The outer neighbour of an edge cell lies outside the band, and for k = 0 outside the
        // row.
        if (k < c) gc[k] = std::max(gin + e, min + o);
        gin = gcorner, min = mc[c];
        for (int j = c + 1; j < f; ++j) {
            const int g = std::max(std::max(gin, gp[j + 1]) + e, std::max(min, mp[j + 1]) + o);
            gc[j] = g;
            gin = g;
            min = mc[j];
        }
        if (f > c) gc[f] = std::max(gin + e, min + o);

        std::swap(Mp, Mc);
        std::swap(Gp, Gc);
    }

    // Example: with c = 5, a best at bj = 3 in layer bl = 8 lies 10 deep on the shorter sequence
    // and 8 on the longer. If no M beat the incoming best, bj is still -1 and the outputs stay
    // untouched.
    if (Track && bj >= 0) {
        const int ds = bj < c ? bl + c - bj : bl;  // distance on the shorter sequence
        const int dl = bj > c ? bl + bj - c : bl;  // and on the longer one
        const int a = ShortIs1 ? ds : dl;
        const int b = ShortIs1 ? dl : ds;
        *best_io = best;
        *end1_io = Left ? r.pos1 - a : r.pos1 + a;
        *end2_io = Left ? r.pos2 - b : r.pos2 + b;
    }
    return emptied ? drop : std::max(Mp[ri], Gp[ri]);
}

template <bool Left, bool Track>
int dispatch_short(const BandRequest& r, int* rows, int* best, int* end1, int* end2, bool lanes) {
    // With equal lengths sequence 2 counts as the shorter. This test must match the one that picks
    // run() below, as it sets the sign of the diagonal.
    const bool self = self_index(r, r.len1 < r.len2, r.corner) >= 0;
    if constexpr (!Left && !Track) {
        int v = 0;
        if (lanes && !self && link_lanes(r, v)) return v;
    }
    if (r.len1 < r.len2)
        return self ? run<Left, true, Track, true>(r, rows, best, end1, end2)
                    : run<Left, true, Track, false>(r, rows, best, end1, end2);
    return self ? run<Left, false, Track, true>(r, rows, best, end1, end2)
                : run<Left, false, Track, false>(r, rows, best, end1, end2);
}

}  // namespace

namespace {

// Relaxed order is enough, because the setting guards no other data and just picks the route.
std::atomic<LinkEngine> g_engine{LinkEngine::interleaved};

int programme(const BandRequest& r, int* rows, int* best, int* end1, int* end2, bool lanes) {
    if (r.leftward)
        return best ? dispatch_short<true, true>(r, rows, best, end1, end2, lanes)
                    : dispatch_short<true, false>(r, rows, best, end1, end2, lanes);
    return best ? dispatch_short<false, true>(r, rows, best, end1, end2, lanes)
                : dispatch_short<false, false>(r, rows, best, end1, end2, lanes);
}

}  // namespace

int banded_programme(const BandRequest& r, int* rows, int* best, int* end1, int* end2) {
    return programme(r, rows, best, end1, end2, g_engine.load(std::memory_order_relaxed) != LinkEngine::scalar);
}

int banded_programme_reference(const BandRequest& r, int* rows, int* best, int* end1, int* end2) {
    return programme(r, rows, best, end1, end2, false);
}

void banded_links(const BandRequest* rs, int n, int* rows, int* out) {
    constexpr int kChunk = 64;
    // With `one_at_a_time` the lanes still run, through banded_programme, one request per call.
    if (g_engine.load(std::memory_order_relaxed) != LinkEngine::interleaved || n < 2) {
        for (int i = 0; i < n; ++i) out[i] = banded_programme(rs[i], rows, nullptr, nullptr, nullptr);
        return;
    }
    // Fixed chunks let the lists live on the stack: 150 requests go as 64, 64 and 22.
    for (int from = 0; from < n; from += kChunk) {
        const int m = std::min(kChunk, n - from);
        // the lanes take no link that pairs a position with itself
        const BandRequest* lanes[kChunk];
        int at[kChunk], results[kChunk];
        bool done[kChunk];
        int k = 0;
        for (int i = from; i < from + m; ++i)
            if (self_index(rs[i], rs[i].len1 < rs[i].len2, rs[i].corner) < 0) {
                lanes[k] = &rs[i];
                at[k++] = i;
            }
        link_lanes_interleaved(lanes, k, results, done);
        // Marks the requests whose result is stored. Those withheld from the lanes or declined by
        // them stay false and run below, one after another in the same `rows`, which must
        // therefore hold 4 * width ints for the widest.
        bool taken[kChunk] = {};
        for (int j = 0; j < k; ++j)
            if (done[j]) {
                out[at[j]] = results[j];
                taken[at[j] - from] = true;
            }
        for (int i = from; i < from + m; ++i)
            if (!taken[i - from]) out[i] = banded_programme(rs[i], rows, nullptr, nullptr, nullptr);
    }
}

void set_link_engine(LinkEngine engine) { g_engine.store(engine, std::memory_order_relaxed); }

LinkEngine link_engine() { return g_engine.load(std::memory_order_relaxed); }
