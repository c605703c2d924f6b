#include "align/link_lanes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "align/extension.h"
#include "align/lane_set.h"
#include "align/link_lanes_words.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TREVO_LINK_LANES 1
#endif

#ifdef TREVO_LINK_LANES

namespace {

// Below every score a cell can hold, with room for the gap costs the scans add.
constexpr int kBelowAll = INT_MIN + (1 << 26);
// Gap costs up to this size keep every sum of the scans within 32 bits.
constexpr int kMaxGapCost = 1 << 16;
// Letter codes the lane lookup serves (the four bases and the first ambiguity codes).
constexpr uint8_t kLaneCodes = 8;

#define LANES_TARGET __attribute__((target("avx2")))

LANES_TARGET inline __m256i vmax(__m256i a, __m256i b) { return _mm256_max_epi32(a, b); }
LANES_TARGET inline __m256i vadd(__m256i a, int x) { return _mm256_add_epi32(a, _mm256_set1_epi32(x)); }

// Lane i takes lane i - 1 (up) or i + 1 (down) of one register, the lane left
// over takes `fill`.
LANES_TARGET inline __m256i up1(__m256i v, __m256i fill) {
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)), fill, 0x01);
}
LANES_TARGET inline __m256i down1(__m256i v, __m256i fill) {
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7)), fill, 0x80);
}

// Sixteen lanes in two registers.
struct V16 {
    __m256i lo, hi;
};

LANES_TARGET inline V16 up1(V16 v, __m256i fill) {
    const __m256i rot = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    const __m256i rl = _mm256_permutevar8x32_epi32(v.lo, rot), rh = _mm256_permutevar8x32_epi32(v.hi, rot);
    return {_mm256_blend_epi32(rl, fill, 0x01), _mm256_blend_epi32(rh, rl, 0x01)};
}
LANES_TARGET inline V16 down1(V16 v, __m256i fill) {
    const __m256i rot = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0);
    const __m256i rl = _mm256_permutevar8x32_epi32(v.lo, rot), rh = _mm256_permutevar8x32_epi32(v.hi, rot);
    return {_mm256_blend_epi32(rl, rh, 0x80), _mm256_blend_epi32(rh, fill, 0x80)};
}

// G[i] = max(G[i - 1] + e, X[i]) outward from lane 0, as a max-plus prefix scan.
LANES_TARGET inline __m256i scan8(__m256i x, __m256i neg, int e) {
    x = vmax(x, vadd(up1(x, neg), e));
    const __m256i r2 =
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5)), neg, 0x03);
    x = vmax(x, vadd(r2, 2 * e));
    const __m256i r4 =
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 3)), neg, 0x0F);
    return vmax(x, vadd(r4, 4 * e));
}
LANES_TARGET inline V16 scan16(V16 x, __m256i neg, int e) {
    x.hi =
        vmax(x.hi, vadd(_mm256_blend_epi32(_mm256_permutevar8x32_epi32(x.hi, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6)),
                                           _mm256_permutevar8x32_epi32(x.lo, _mm256_set1_epi32(7)), 0x01),
                        e));
    x.lo = vmax(x.lo, vadd(up1(x.lo, neg), e));
    {
        const __m256i rot = _mm256_setr_epi32(6, 7, 0, 1, 2, 3, 4, 5);
        const __m256i rl = _mm256_permutevar8x32_epi32(x.lo, rot), rh = _mm256_permutevar8x32_epi32(x.hi, rot);
        x.hi = vmax(x.hi, vadd(_mm256_blend_epi32(rh, rl, 0x03), 2 * e));
        x.lo = vmax(x.lo, vadd(_mm256_blend_epi32(rl, neg, 0x03), 2 * e));
    }
    {
        const __m256i rot = _mm256_setr_epi32(4, 5, 6, 7, 0, 1, 2, 3);
        const __m256i rl = _mm256_permutevar8x32_epi32(x.lo, rot), rh = _mm256_permutevar8x32_epi32(x.hi, rot);
        x.hi = vmax(x.hi, vadd(_mm256_blend_epi32(rh, rl, 0x0F), 4 * e));
        x.lo = vmax(x.lo, vadd(_mm256_blend_epi32(rl, neg, 0x0F), 4 * e));
    }
    x.hi = vmax(x.hi, vadd(x.lo, 8 * e));
    return x;
}

// Lanes `from` + 0 .. 7 that are at most `last`: all ones.
LANES_TARGET inline __m256i upto(int last, __m256i lanes) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(last + 1), lanes);
}
LANES_TARGET inline __m256i pick(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }
LANES_TARGET inline V16 pick(V16 mask, V16 a, V16 b) { return {pick(mask.lo, a.lo, b.lo), pick(mask.hi, a.hi, b.hi)}; }
LANES_TARGET inline V16 vmax(V16 a, V16 b) { return {vmax(a.lo, b.lo), vmax(a.hi, b.hi)}; }
LANES_TARGET inline V16 vadd(V16 a, int x) { return {vadd(a.lo, x), vadd(a.hi, x)}; }
LANES_TARGET inline V16 upto(int last, V16 lanes) { return {upto(last, lanes.lo), upto(last, lanes.hi)}; }

// Bit i set where both rows are below the drop.
LANES_TARGET inline unsigned below_bits(__m256i a, __m256i b, __m256i drop) {
    const __m256i m = _mm256_and_si256(_mm256_cmpgt_epi32(drop, a), _mm256_cmpgt_epi32(drop, b));
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(m)));
}
// The band edge moves inward from lane `edge` over lanes whose two rows are below
// the drop; lane 0 (the corner) always stays.
inline int moved_edge(int edge, unsigned below) {
    const unsigned keep = (~below & ((2u << edge) - 1)) | 1u;
    return 31 - __builtin_clz(keep);
}

// max(M, G) of long-arm lane i.
LANES_TARGET inline int end_cell(V16 m, V16 g, int i) {
    alignas(32) int out[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), vmax(m.lo, g.lo));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + 8), vmax(m.hi, g.hi));
    return out[i];
}

// Copies n codes and 16 padding codes 0 into out; false when a code is not a lane code.
bool copy_codes(const uint8_t* p, int n, uint8_t* out) {
    uint8_t any = 0;
    for (int i = 0; i < n; ++i) any |= out[i] = p[i];
    std::memset(out + n, 0, 16);
    return any < kLaneCodes;
}

LANES_TARGET inline __m256i load8(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The score of short code a against long code b, as rows of eight entries.
struct Rows {
    alignas(32) int by_short[kLaneCodes][8];  // a row indexed by the long code, for a fixed short code
    alignas(32) int by_long[kLaneCodes][8];   // a row indexed by the short code, for a fixed long code
};

void rows_of(const int* tab, bool short_is_1, Rows& rows) {
    for (int a = 0; a < kLaneCodes; ++a)
        for (int b = 0; b < kLaneCodes; ++b) {
            const int v = short_is_1 ? tab[(a << 5) | b] : tab[(b << 5) | a];
            rows.by_long[b][a] = v;
            rows.by_short[a][b] = v;
        }
}

// One link programme with the band held as its two arms, each read outward from
// the corner: lane i of the short arm is band index c - i, lane i of the long arm
// c + i. The cells, band edges and scores are those of the banded programme.
struct Stream {
    __m256i smp, smc, sgp, sgc;  // the short arm's M and G, previous and current layer
    V16 lmp, lmc, lgp, lgc;      // and the long arm's
    const Rows* rows;
    const uint8_t *sbase, *lbase;
    int S, Lg, skew, o, e, drop, ie, fe, l;
};

#define LANES_INLINE __attribute__((target("avx2"), always_inline)) inline

// Layer 0: M 0 at the corner, G a gap of i positions on lane i.
LANES_INLINE void start(Stream& s, const BandRequest& r, const Rows* rows, const uint8_t* sbase, const uint8_t* lbase,
                        int S, int Lg) {
    const int c = r.corner, o = r.gap_open, e = r.gap_extend;
    const int nl = r.width - c;  // long-arm lanes, corner included
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const V16 lane16{lane, _mm256_add_epi32(lane, _mm256_set1_epi32(8))};
    const __m256i dead = _mm256_set1_epi32(kDeadScore);
    const V16 dead16{dead, dead};
    const __m256i corner0 = _mm256_blend_epi32(dead, _mm256_setzero_si256(), 0x01);
    s.smp = corner0, s.smc = dead, s.sgc = dead;
    s.sgp = pick(upto(c, lane),
                 _mm256_add_epi32(_mm256_set1_epi32(o - e), _mm256_mullo_epi32(lane, _mm256_set1_epi32(e))), dead);
    s.sgp = _mm256_blend_epi32(s.sgp, dead, 0x01);
    s.lmp = V16{corner0, dead}, s.lmc = dead16, s.lgc = dead16;
    s.lgp = pick(upto(nl - 1, lane16),
                 V16{_mm256_add_epi32(_mm256_set1_epi32(o - e), _mm256_mullo_epi32(lane16.lo, _mm256_set1_epi32(e))),
                     _mm256_add_epi32(_mm256_set1_epi32(o - e), _mm256_mullo_epi32(lane16.hi, _mm256_set1_epi32(e)))},
                 dead16);
    s.lgp.lo = _mm256_blend_epi32(s.lgp.lo, dead, 0x01);
    s.rows = rows, s.sbase = sbase, s.lbase = lbase;
    s.S = S, s.Lg = Lg, s.skew = Lg - S, s.o = o, s.e = e, s.drop = -r.threshold;
    s.ie = c;       // outermost live lane of the short arm (band index k = c - ie)
    s.fe = nl - 1;  // and of the long arm (band index f = c + fe)
    s.l = 1;
}

// Layer s.l; false when the programme has ended: the band emptied or the last
// layer is done.
LANES_INLINE bool step(Stream& s) {
    const int l = s.l, o = s.o, e = s.e;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const V16 lane16{lane, _mm256_add_epi32(lane, _mm256_set1_epi32(8))};
    const __m256i dead = _mm256_set1_epi32(kDeadScore);
    const V16 dead16{dead, dead};
    const __m256i neg = _mm256_set1_epi32(kBelowAll);
    const __m256i dropv = _mm256_set1_epi32(s.drop);
    __m256i smp = s.smp, smc = s.smc, sgp = s.sgp, sgc = s.sgc;
    V16 lmp = s.lmp, lmc = s.lmc, lgp = s.lgp, lgc = s.lgc;

    // M: the short arm pairs short position l + i with long position l, the
    // long arm short position l with long position l + i
    {
        const __m256i srow = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.rows->by_long[s.lbase[l - 1]]));
        const __m256i mnew =
            _mm256_add_epi32(vmax(smp, sgp), _mm256_permutevar8x32_epi32(srow, load8(s.sbase + l - 1)));
        smc = pick(upto(std::min(s.ie, s.S - l), lane), mnew, smc);
        const __m256i lrow = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.rows->by_short[s.sbase[l - 1]]));
        const V16 lnew{
            _mm256_add_epi32(vmax(lmp.lo, lgp.lo), _mm256_permutevar8x32_epi32(lrow, load8(s.lbase + l - 1))),
            _mm256_add_epi32(vmax(lmp.hi, lgp.hi), _mm256_permutevar8x32_epi32(lrow, load8(s.lbase + l + 7)))};
        lmc = pick(upto(std::min(s.fe, s.Lg - l), lane16), lnew, lmc);
    }

    // band edges: the cells of both rows below the drop leave the band
    const int ie2 = moved_edge(s.ie, below_bits(smc, smp, dropv));
    if (ie2 < s.ie) {
        const __m256i out_s = _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(ie2));
        smc = pick(out_s, dead, smc), smp = pick(out_s, dead, smp);
        sgc = pick(out_s, dead, sgc), sgp = pick(out_s, dead, sgp);
        s.ie = ie2;
    }
    const int fe2 = moved_edge(s.fe, below_bits(lmc.lo, lmp.lo, dropv) | below_bits(lmc.hi, lmp.hi, dropv) << 8);
    if (fe2 < s.fe) {
        const V16 out_l{_mm256_cmpgt_epi32(lane16.lo, _mm256_set1_epi32(fe2)),
                        _mm256_cmpgt_epi32(lane16.hi, _mm256_set1_epi32(fe2))};
        lmc = pick(out_l, dead16, lmc), lmp = pick(out_l, dead16, lmp);
        lgc = pick(out_l, dead16, lgc), lgp = pick(out_l, dead16, lgp);
        s.fe = fe2;
    }
    const int ie = s.ie, fe = s.fe;
    if (ie == 0 && fe == 0) return false;

    // G: each cell from its outer neighbour in the previous layer and its inner
    // neighbour in this one, the edge cells from their inner neighbour only
    const __m256i cv = vmax(vadd(vmax(sgp, lgp.lo), e), vadd(vmax(smp, lmp.lo), o));
    const __m256i corner = _mm256_permutevar8x32_epi32(cv, _mm256_set1_epi32(1));
    {
        const __m256i inner = vadd(up1(smc, neg), o);
        __m256i x = vmax(vadd(down1(sgp, neg), e), vmax(inner, vadd(down1(smp, neg), o)));
        x = pick(_mm256_cmpeq_epi32(lane, _mm256_set1_epi32(ie)), inner, x);
        x = _mm256_blend_epi32(x, corner, 0x01);
        sgc = pick(upto(ie, lane), scan8(x, neg, e), sgc);
    }
    {
        const V16 inner = vadd(up1(lmc, neg), o);
        const V16 gout = down1(lgp, neg), mout = down1(lmp, neg);
        V16 x = vmax(vadd(gout, e), vmax(inner, vadd(mout, o)));
        const __m256i fv = _mm256_set1_epi32(fe);
        x = pick(V16{_mm256_cmpeq_epi32(lane16.lo, fv), _mm256_cmpeq_epi32(lane16.hi, fv)}, inner, x);
        x.lo = _mm256_blend_epi32(x.lo, corner, 0x01);
        lgc = pick(upto(fe, lane16), scan16(x, neg, e), lgc);
    }
    // the current layer becomes the previous one
    s.smp = smc, s.smc = smp, s.sgp = sgc, s.sgc = sgp;
    s.lmp = lmc, s.lmc = lmp, s.lgp = lgc, s.lgc = lgp;
    return ++s.l <= s.S;
}

// The ended programme's result.
LANES_INLINE int finish(const Stream& s) {
    if (s.ie == 0 && s.fe == 0) return s.drop;
    return end_cell(s.lmp, s.lgp, s.skew);
}

LANES_TARGET int link_lanes_avx2(const BandRequest& r, const Rows& rows, const uint8_t* sbase, const uint8_t* lbase,
                                 int S, int Lg) {
    Stream s;
    start(s, r, &rows, sbase, lbase, S, Lg);
    if (S > 0)
        while (step(s)) {
        }
    return finish(s);
}

// Whether the 32-bit lanes take the request (its stretches then copied), with a
// corner up to `most_corner`.
bool lanes_fit(const BandRequest& r, int most_corner) {
    const int centre = r.corner;
    if (r.result_index != centre + std::abs(r.len1 - r.len2)) return false;
    if (centre < 1 || centre > most_corner || r.width < 2 * centre + 1 || r.width - centre > 16) return false;
    if (std::abs(r.gap_open) > kMaxGapCost || std::abs(r.gap_extend) > kMaxGapCost) return false;
    return std::max(r.len1, r.len2) <= kMaxLinkStretch;
}

// Up to kStreams programmes at a time, one layer of each in turn: the layers of
// one programme depend on each other, those of different programmes do not, so
// the processor overlaps them. A stream that ends takes the next request.
constexpr int kStreams = 6;

struct Slot {
    Stream s;
    int at;  // the request it runs, or -1
    alignas(32) uint8_t sbuf[kMaxLinkStretch + 16], lbuf[kMaxLinkStretch + 16];
};

struct Requests {
    const BandRequest* const* rs;
    int n, next;
    int* results;
    bool* done;
    const int* matrix;  // the matrix `rows` were made from, the short stretch second and first
    Rows rows[2];
};

// Gives the slot the next request not done that the lanes can take.
LANES_TARGET void refill(Slot& slot, Requests& q) {
    slot.at = -1;
    while (q.next < q.n) {
        const int i = q.next++;
        if (q.done[i]) continue;
        const BandRequest& r = *q.rs[i];
        if (!lanes_fit(r, 7)) continue;
        const bool short_is_1 = r.len1 < r.len2;
        const int S = short_is_1 ? r.len1 : r.len2;
        const int Lg = short_is_1 ? r.len2 : r.len1;
        if (!copy_codes(short_is_1 ? r.codes1 + r.pos1 : r.codes2 + r.pos2, S, slot.sbuf) ||
            !copy_codes(short_is_1 ? r.codes2 + r.pos2 : r.codes1 + r.pos1, Lg, slot.lbuf))
            continue;
        if (r.matrix != q.matrix) {
            q.matrix = r.matrix;
            rows_of(r.matrix, false, q.rows[0]);
            rows_of(r.matrix, true, q.rows[1]);
        }
        start(slot.s, r, &q.rows[short_is_1], slot.sbuf, slot.lbuf, S, Lg);
        q.done[i] = true;
        if (S > 0) {
            slot.at = i;
            return;
        }
        q.results[i] = finish(slot.s);
    }
}

LANES_TARGET void link_avx2_interleaved(const BandRequest* const* rs, int n, int* results, bool* done) {
    Slot slots[kStreams];
    Requests q{rs, n, 0, results, done, nullptr, {}};
    int live = 0;
    for (Slot& slot : slots) {
        refill(slot, q);
        live += slot.at >= 0;
    }
    while (live > 0) {
        for (Slot& slot : slots) {
            if (slot.at < 0 || step(slot.s)) continue;
            results[slot.at] = finish(slot.s);
            refill(slot, q);
            live -= slot.at < 0;
        }
    }
}

}  // namespace

bool link_lanes(const BandRequest& r, int& result, LaneSet set) {
    if (!cpu_has_avx2()) return false;
    // the 16-bit lanes hold a corner up to 15, the 32-bit ones up to 7
    const bool words = set == LaneSet::widest && cpu_has_avx512bw();
    if (!lanes_fit(r, words ? 15 : 7)) return false;
    const bool short_is_1 = r.len1 < r.len2;
    const int S = short_is_1 ? r.len1 : r.len2;
    const int Lg = short_is_1 ? r.len2 : r.len1;
    // both stretches with room for the lanes that read past their ends
    alignas(32) uint8_t sbuf[kMaxLinkStretch + 16], lbuf[kMaxLinkStretch + 16];
    if (!copy_codes(short_is_1 ? r.codes1 + r.pos1 : r.codes2 + r.pos2, S, sbuf) ||
        !copy_codes(short_is_1 ? r.codes2 + r.pos2 : r.codes1 + r.pos1, Lg, lbuf))
        return false;
    if (words && link_lanes_words(r, sbuf, lbuf, S, Lg, short_is_1, result)) return true;
    if (r.corner > 7) return false;
    Rows rows;
    rows_of(r.matrix, short_is_1, rows);
    result = link_lanes_avx2(r, rows, sbuf, lbuf, S, Lg);
    return true;
}

void link_lanes_interleaved(const BandRequest* const* rs, int n, int* results, bool* done, LaneSet set) {
    for (int i = 0; i < n; ++i) done[i] = false;
    if (!cpu_has_avx2()) return;
    // the 16-bit lanes first; the links they leave (a corner up to 7) to the 32-bit ones
    if (set == LaneSet::widest && cpu_has_avx512bw()) link_lanes_words_interleaved(rs, n, results, done);
    link_avx2_interleaved(rs, n, results, done);
}

#else

bool link_lanes(const BandRequest&, int&, LaneSet) { return false; }
void link_lanes_interleaved(const BandRequest* const*, int n, int*, bool* done, LaneSet) {
    for (int i = 0; i < n; ++i) done[i] = false;
}

#endif
