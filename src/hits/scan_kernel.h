// The per-hit kernel of the scan: each seed hit of a window is tested against
// the diagonal ring (the neighbour test, the same-diagonal test, the single-hit
// test) and joins, starts or extends a chain; scan_positions walks the windows
// of the scanned sequence, fetching each hit's loads a few positions ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hits/scan_state.h"

namespace hit_scan {
namespace {

// The record of a batch query, made at its first chain.
template <bool Multi>
__attribute__((always_inline)) inline feature* record_of(Scan& S, BatchQuery& q) {
    if constexpr (Multi) {
        if (!q.record) {
            open_query_record(*S.run, q, S.reverse, S.chunk2);
            S.active.push_back(static_cast<int>(&q - S.q));
        }
    }
    return q.record;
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
// The tuple made, or none; `end` gets the end to record on the diagonal.
template <bool Multi>
__attribute__((always_inline)) inline tuple* single_hit_extend(Scan& S, BatchQuery& q, const ScanParams& prm,
                                                               const uint8_t* seq2, int L2, int e1, int e2, int d,
                                                               int& end) {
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
        end = end_r;
        return t;
    }
    end = e2;
    return nullptr;
}

// The single-hit test on the diagonal ring (d in slot sd).
template <Variant V, bool Multi>
__attribute__((always_inline)) inline void single_hit_test(Scan& S, BatchQuery& q, const ScanParams& prm,
                                                           DiagRing& ring, const uint8_t* seq2, int L2, int e1, int e2,
                                                           int d, size_t sd) {
    int end = 0;
    if (tuple* t = single_hit_extend<Multi>(S, q, prm, seq2, L2, e1, e2, d, end))
        ring.set(sd, end, t);
    else
        ring.set_alone(sd, end);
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

// The same hit on the table of live diagonals: the same tests in the same order,
// on the entries of the diagonals within delta of the hit's, read from the runs
// of their one or two blocks. The tests run on the table's diagonals (in a
// batch, the whole index's), so that a batch's hit finds its query only to
// start or grow a chain, to be tested alone, or within delta of its query's
// end, where its index entry comes complemented and the diagonals past the end
// are clamped. (Near the query's start the diagonals past it have no entry: no
// window ends there, and the gap before the query holds none within rho.)
template <Variant V, bool Multi>
__attribute__((always_inline)) inline void take_hit_live(Scan& S, const ScanParams& prm, LiveDiags& live,
                                                         const uint8_t* seq2, int L2, int e1, int e2, int p, int span) {
    bool edge = false;
    if constexpr (Multi) {
        edge = e1 < 0;
        e1 ^= e1 >> 31;
        ++S.hit_counts[static_cast<size_t>(e1) >> S.count_shift];
    } else {
        ++S.q[0].single_hits;
    }
    auto owner = [&]() __attribute__((always_inline))->BatchQuery& {
        return Multi ? S.q[S.owner[static_cast<size_t>(e1) >> kOwnerShift]] : S.q[0];
    };
    const int off = V == Variant::SelfFwd ? 0 : Multi ? S.extent : S.q[0].L1;
    const int rho = prm.rho;
    const int delta = prm.delta;
    const int D = off + e2 - e1;  // the table's diagonal
    const int lo2 = e2 - rho;
    const int lo1s = e1 - rho - off;  // pos - (table diagonal) >= lo1s: within rho on the first sequence
    // the hit's own entry, and the nearest neighbour passing the test (the lower
    // of two at equal distance)
    size_t id = LiveDiags::kNone, ib = LiveDiags::kNone;
    int best = delta + 1, bg = 0;
    const int lo = lo2 > 0 ? lo2 : 0;
    typedef int v4 __attribute__((vector_size(16)));
    const v4 Dv = {D, D, D, D}, lov = {lo, lo, lo, lo};
    const v4 lo1v = {lo1s, lo1s, lo1s, lo1s};
    const v4 minus = {-delta, -delta, -delta, -delta}, plus = {delta, delta, delta, delta};
    const v4 zero = {0, 0, 0, 0};
    for (int b = (D - delta) >> LiveDiags::kBlockShift; b <= (D + delta) >> LiveDiags::kBlockShift; ++b) {
        for (size_t k = live.home(b);; k = live.next(k)) {
            const LiveDiags::Bucket& B = live.bucket(k);
            v4 own = zero, near = zero;
            for (int h = 0; h < LiveDiags::kLanes / 4; ++h) {
                v4 dv, pv;
                std::memcpy(&dv, B.diag + 4 * h, sizeof dv);
                std::memcpy(&pv, B.pos + 4 * h, sizeof pv);
                const v4 rel = dv - Dv;
                const v4 weight = v4{1, 2, 4, 8} << (4 * h);
                own |= (rel == zero) & weight;
                near |= (rel >= minus) & (rel <= plus) & (rel != zero) & (dv >= zero) & (pv >= lov) &
                        (pv - dv >= lo1v) & weight;
            }
            const uint32_t o = static_cast<uint32_t>(own[0] | own[1] | own[2] | own[3]);
            if (o) id = k * LiveDiags::kLanes + static_cast<size_t>(__builtin_ctz(o));
            for (uint32_t m = static_cast<uint32_t>(near[0] | near[1] | near[2] | near[3]); m; m &= m - 1) {
                const int l = __builtin_ctz(m);
                const int kk = B.diag[l] - D;
                const int dist = kk < 0 ? -kk : kk;
                if (dist < best || (dist == best && kk < bg)) {
                    best = dist;
                    bg = kk;
                    ib = k * LiveDiags::kLanes + static_cast<size_t>(l);
                }
            }
            if (!live.spilled(k)) break;
        }
    }
    const int xd = live.pos(id);
    int G = D, x = xd;  // the table's diagonal joined, its last end
    size_t ig = id;
    bool found = xd >= 0 && xd >= lo2 && xd - D >= lo1s;
    if (!found) {
        // away from a batch query's end no neighbour needs its clamp
        bool unclamped = Multi && !edge;
        if (!unclamped) {
            const BatchQuery& q = owner();
            const int shift = Multi ? q.shift : 0;
            const int d = D - shift;
            const int L1 = q.L1;
            unclamped = clamp_diagonal<V>(d - delta, e2, p, L1) == d - delta &&
                        clamp_diagonal<V>(d + delta, e2, p, L1) == d + delta;
            // near the edge of the region: the clamped diagonals one by one
            for (int j = 1; !unclamped && !found && j <= 2 * delta; ++j) {
                const int c = clamp_diagonal<V>(d + prm.shift[j], e2, p, L1) + shift;
                const size_t ic = live.find(c);
                const int xc = live.pos(ic);
                if (xc >= 0 && xc >= lo2 && xc - c >= lo1s) {
                    G = c;
                    x = xc;
                    ig = ic;
                    found = true;
                }
            }
        }
        if (unclamped && ib != LiveDiags::kNone) {
            G = D + bg;
            x = live.pos(ib);
            ig = ib;
            found = true;
        }
    }
    if (found) {
        BatchQuery& q = owner();
        const int shift = Multi ? q.shift : 0;
        const int d = D - shift;
        tuple* t = live.holder(ig);
        if (!t) {
            // The neighbour was a lone hit: it starts the chain.
            ++q.chains_built;
            t = CreateTuple(x, G - shift, prm.min_span);
            append_chain(record_of<Multi>(S, q), t);
            live.set(ig, x, t);
        }
        for (;;) {
            if (t->diag == d) {
                const int grow = e2 - shared_right2(t);
                if (grow <= span + 1) {
                    if (grow < 0) return;  // inside a stretch already covered
                    t->size += grow;
                    set_shared_right2(t, e2);
                    // The entry names the tuple that holds the diagonal's last hit.
                    live.put(id, D, e2, t, p);
                    return;
                }
            }
            tuple* n = shared_next(t);
            if (!n) break;
            t = n;
        }
        tuple* nt = CreateTuple(e2, d, span);
        link_shared_next(t, nt);
        live.put(id, D, e2, nt, p);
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
        live.put(id, D, e2, nullptr, p);
    } else {
        BatchQuery& q = owner();
        int end = 0;
        tuple* t = single_hit_extend<Multi>(S, q, prm, seq2, L2, e1 - (Multi ? q.start : 0), e2,
                                            D - (Multi ? q.shift : 0), end);
        live.put(id, D, end, t, p);
    }
}

// Scans the windows starting at positions from .. to - 1 of seq2 into `dring`,
// calling on_launch(p) after the hits of each position p of a launch point.
template <Variant V, bool Multi, bool Live = false, typename Launch>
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
            if (r.begin[s] == r.end[s]) {
                r.seeds &= ~(1u << s);
            } else {
                __builtin_prefetch(r.begin[s]);
                // the list's second cache line, where its hits run on
                if (r.end[s] - r.begin[s] > 8) __builtin_prefetch(r.begin[s] + 16);
            }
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
                // a batch's entry at its query's edge comes complemented
                const int e1 = Multi ? *it ^ (*it >> 31) : *it;
                if constexpr (Live) {
                    S.live.prefetch_block((d0 - e1) >> LiveDiags::kBlockShift);
                } else {
                    const size_t sd = dring.slot(d0 - e1);
                    dring.prefetch_position(sd, -delta);
                    dring.prefetch_position(sd, delta);
                    dring.prefetch_tuple(sd);
                }
            }
        }
    };
    auto hit = [&](int e1, int e2, int p, int span) __attribute__((always_inline)) {
        if constexpr (Live)
            take_hit_live<V, Multi>(S, prm, S.live, seq2, L2, e1, e2, p, span);
        else
            take_hit<V, Multi>(S, prm, dring, seq2, L2, Multi ? e1 ^ (e1 >> 31) : e1, e2, p, span);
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
                for (; it != end; ++it) hit(*it, e2, p, span);
            } else {
                // Positions ascend: the walk stops at the first one the filter rejects.
                const int bound = V == Variant::SelfRev ? L1 - e2 : e2 - tandem;
                for (; it != end && *it < bound; ++it) hit(*it, e2, p, span);
            }
        }
        if ((p & (kLaunchEvery - 1)) == 0) on_launch(p);
    }
}

}  // namespace
}  // namespace hit_scan
