#include "align/greedy_lanes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TREVO_GREEDY_LANES 1
#endif

#ifdef TREVO_GREEDY_LANES

namespace {

// Lane i holds the i-th diagonal of the scalar order 0, +1, -1, +2, -2 ..., so the
// first lane of a bit mask is the first diagonal the scalar estimate would take.
constexpr int kLanes = 16;
// The longest run the codes2 window serves.
constexpr int kMaxRun = 1024;
// Steps made ready at a time.
constexpr int kBlock = 32;
// Bound on |best|, xdrop, the gap costs of one restart and a run's total gain: with
// these every lane value stays within 16 bits, including the scores of ended runs,
// which go on adding (only their best and their end are kept).
constexpr int kMaxLaneScore = 8000;

int diagonal_of_lane(int i) { return i == 0 ? 0 : (i % 2 ? (i + 1) / 2 : -i / 2); }

int16_t clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Everything a round of runs reads. The codes2 window and the score rows are
// made ready a block of steps at a time, as the runs get there: most runs end
// within a few steps, and the stretch beyond need not be read at all.
struct Prepared {
    alignas(16) int8_t rows[32][16];  // score of code1 (row) against code2 < 16
    // codes2[x] at window[x - origin]: step k reads 16 bytes at window + k rightward,
    // at window + kMaxRun - k leftward
    alignas(16) uint8_t window[kMaxRun + 2 * kLanes];
    alignas(16) uint8_t pick[kLanes];   // window byte each lane reads
    alignas(32) int16_t shift[kLanes];  // diagonal of each lane
    const uint8_t* c1;                  // codes1 + pos1
    const uint8_t* codes2;
    const int* matrix;
    int64_t origin;
    int64_t valid_lo, valid_hi;    // the codes2 positions the runs may read
    int64_t copied_lo, copied_hi;  // and those copied so far
    int L, n, delta;
    int o, e, xdrop;
    int ready;       // steps before it have their window and rows
    int rows_built;  // rows 0 .. rows_built - 1 hold their scores
    int most;        // largest |score| in them
    bool left;
    int16_t self;  // diagonal pairing a position with itself, or a value no lane holds
};

// One round: the pending lanes run side by side from k0, each from its restart
// score, until every one has ended.
struct Round {
    int k0, best, sb;
    int next;             // first pending lane; lanes next .. n - 1 run
    bool first;           // lane 0 starts at 0 instead of a restart score
    int16_t floor_shift;  // lanes on diagonals at or below it start outside codes2
};

struct RoundResult {
    alignas(32) int16_t best[kLanes];
    alignas(32) int16_t at[kLanes];
    unsigned improved, reached;  // lane bits
};

// Diagonal shift whose run pairs every position with itself (same array), or INT_MIN.
int self_shift(const GreedyRequest& r) {
    const intptr_t d = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(r.codes2 + r.pos2)) -
                       static_cast<intptr_t>(reinterpret_cast<uintptr_t>(r.codes1 + r.pos1));
    const intptr_t s = r.leftward ? d : -d;
    return (s >= -r.delta && s <= r.delta) ? static_cast<int>(s) : INT_MIN;
}

#define GREEDY_AVX2 __attribute__((target("avx2")))
#define GREEDY_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

// The largest of n codes.
GREEDY_AVX2 uint8_t top_code(const uint8_t* p, int n) {
    if (n < 16) {
        uint8_t top = 0;
        for (int i = 0; i < n; ++i) top = std::max(top, p[i]);
        return top;
    }
    // 16 at a time, the last block overlapping the one before it
    __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    for (int i = 0; i + 16 < n; i += 16)
        top = _mm_max_epu8(top, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    top = _mm_max_epu8(top, _mm_srli_si128(top, 8));
    top = _mm_max_epu8(top, _mm_srli_si128(top, 4));
    top = _mm_max_epu8(top, _mm_srli_si128(top, 2));
    top = _mm_max_epu8(top, _mm_srli_si128(top, 1));
    return static_cast<uint8_t>(_mm_cvtsi128_si32(top));
}

// Score rows of codes1 from .. top against codes2 0 .. 15 as bytes; the largest
// |score|, or a value above 127 when one does not fit a byte.
GREEDY_AVX2 int byte_rows(const int* matrix, int from, int top, int8_t (*rows)[16]) {
    __m256i most = _mm256_setzero_si256();
    for (int a = from; a <= top; ++a) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(matrix + (a << 5)));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(matrix + (a << 5) + 8));
        most = _mm256_max_epu32(most, _mm256_max_epu32(_mm256_abs_epi32(lo), _mm256_abs_epi32(hi)));
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
        _mm_store_si128(reinterpret_cast<__m128i*>(rows[a]),
                        _mm_packs_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
    }
    __m128i m = _mm_max_epu32(_mm256_castsi256_si128(most), _mm256_extracti128_si256(most, 1));
    m = _mm_max_epu32(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_max_epu32(m, _mm_shuffle_epi32(m, 0xB1));
    const unsigned v = static_cast<unsigned>(_mm_cvtsi128_si32(m));  // |INT_MIN| reads as 2^31
    return v > 127u ? 128 : static_cast<int>(v);
}

// Copies codes2[x0 .. x1) into the window, 0 outside the readable positions; the
// largest code copied.
GREEDY_AVX2 uint8_t copy_codes2(Prepared& p, int64_t x0, int64_t x1) {
    const int64_t lo = std::clamp(p.valid_lo, x0, x1), hi = std::clamp(p.valid_hi, lo, x1);
    // offsets into the window, never a pointer before it
    uint8_t* w = p.window;
    std::memset(w + (x0 - p.origin), 0, static_cast<size_t>(lo - x0));
    std::memcpy(w + (lo - p.origin), p.codes2 + lo, static_cast<size_t>(hi - lo));
    std::memset(w + (hi - p.origin), 0, static_cast<size_t>(x1 - hi));
    return top_code(w + (lo - p.origin), static_cast<int>(hi - lo));
}

// Makes steps up to `upto` ready; false when a code or a score does not fit the lanes.
GREEDY_AVX2 bool extend(Prepared& p, int upto) {
    const int ka = p.ready, kb = std::min(upto, p.L);
    const int64_t base = p.origin + (p.left ? kMaxRun : 0);
    const int64_t need_lo = p.left ? base - (kb - 1) : base + ka;
    const int64_t need_hi = p.left ? base - ka + kLanes : base + (kb - 1) + kLanes;
    uint8_t top2 = 0;
    if (p.copied_lo >= p.copied_hi) {
        top2 = copy_codes2(p, need_lo, need_hi);
        p.copied_lo = need_lo, p.copied_hi = need_hi;
    } else if (p.left) {
        top2 = copy_codes2(p, need_lo, p.copied_lo);
        p.copied_lo = need_lo;
    } else {
        top2 = copy_codes2(p, p.copied_hi, need_hi);
        p.copied_hi = need_hi;
    }
    if (top2 >= 16) return false;

    const uint8_t top1 = top_code(p.left ? p.c1 - (kb - 1) : p.c1 + ka, kb - ka);
    if (top1 >= 32) return false;
    if (top1 >= p.rows_built) {
        p.most = std::max(p.most, byte_rows(p.matrix, p.rows_built, top1, p.rows));
        p.rows_built = top1 + 1;
        if (p.most > 127 || static_cast<int64_t>(p.L) * p.most > kMaxLaneScore) return false;
    }
    p.ready = kb;
    return true;
}

// The estimate's fixed parts; false when a cost or a bound does not fit the lanes.
GREEDY_AVX2 bool prepare(const GreedyRequest& r, int L, int best, Prepared& p) {
    const int delta = r.delta;
    if (r.gap_open > 0 || r.gap_extend > 0) return false;
    if (std::abs(static_cast<int64_t>(r.gap_open)) + 2 * delta * std::abs(static_cast<int64_t>(r.gap_extend)) >
        kMaxLaneScore)
        return false;
    if (r.xdrop < 0 || r.xdrop > kMaxLaneScore || best < -kMaxLaneScore || best > kMaxLaneScore) return false;

    p.c1 = r.codes1 + r.pos1;
    p.codes2 = r.codes2;
    p.matrix = r.matrix;
    p.left = r.leftward;
    // rightward a run reads codes2 up to pos2 + delta + L - 1 and from 0; leftward
    // from pos2 - delta - L + 1 and below size2
    p.origin = r.leftward ? int64_t{r.pos2} - delta - kMaxRun : int64_t{r.pos2} - delta;
    p.valid_lo = r.leftward ? int64_t{r.pos2} - delta - L + 1 : 0;
    p.valid_hi = r.leftward ? std::min<int64_t>(int64_t{r.pos2} + delta, r.size2) : int64_t{r.pos2} + delta + L;
    p.copied_lo = p.copied_hi = 0;
    p.L = L;
    p.n = 2 * delta + 1;
    p.delta = delta;
    p.o = r.gap_open;
    p.e = r.gap_extend;
    p.xdrop = r.xdrop;
    p.ready = r.leftward ? 1 : 0;
    p.rows_built = 0;
    p.most = 0;
    const int self = self_shift(r);
    p.self = self == INT_MIN ? INT16_MAX : static_cast<int16_t>(self);
    // lane s reads codes2 at pos2 + s + k rightward, pos2 - s - k leftward (the lanes
    // past the last diagonal read anything: they never start)
    const __m128i shift = _mm_setr_epi8(0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7, 8);
    const __m128i d = _mm_set1_epi8(static_cast<char>(delta));
    _mm_store_si128(reinterpret_cast<__m128i*>(p.pick), r.leftward ? _mm_sub_epi8(d, shift) : _mm_add_epi8(d, shift));
    _mm256_store_si256(reinterpret_cast<__m256i*>(p.shift), _mm256_cvtepi8_epi16(shift));
    return true;
}

// The lanes of a round that start: pending, on codes2, not the self diagonal.
GREEDY_AVX2 inline __m256i starting_lanes(const Prepared& p, const Round& q, __m256i shift) {
    const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m256i m = _mm256_and_si256(_mm256_cmpgt_epi16(lane, _mm256_set1_epi16(static_cast<int16_t>(q.next - 1))),
                                 _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(p.n)), lane));
    m = _mm256_and_si256(m, _mm256_cmpgt_epi16(shift, _mm256_set1_epi16(q.floor_shift)));
    return _mm256_andnot_si256(_mm256_cmpeq_epi16(shift, _mm256_set1_epi16(p.self)), m);
}

// best + o + |s - sb| * e on every lane, 0 on lane 0 in the first round.
GREEDY_AVX2 inline __m256i restart_scores(const Prepared& p, const Round& q, __m256i shift) {
    const __m256i moved = _mm256_abs_epi16(_mm256_sub_epi16(shift, _mm256_set1_epi16(static_cast<int16_t>(q.sb))));
    const __m256i sc = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(q.best + p.o)),
                                        _mm256_mullo_epi16(moved, _mm256_set1_epi16(static_cast<int16_t>(p.e))));
    return q.first
               ? _mm256_and_si256(sc, _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1))
               : sc;
}

// The lane bits of a 16-bit mask vector.
GREEDY_AVX2 inline unsigned lane_bits(__m256i m) {
    const unsigned b = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(m, _mm256_setzero_si256())));
    return (b & 0xffu) | (b >> 8 & 0xff00u);
}

// A round's starting lanes, restart scores, the drop floor, the best so far on
// every lane and the first step.
struct RoundStart {
    __m128i pick;
    __m256i alive, scores, floor, best, k;
};

GREEDY_AVX2 inline RoundStart round_start(const Prepared& p, const Round& q) {
    const __m256i shift = _mm256_load_si256(reinterpret_cast<const __m256i*>(p.shift));
    return RoundStart{_mm_load_si128(reinterpret_cast<const __m128i*>(p.pick)),
                      starting_lanes(p, q, shift),
                      restart_scores(p, q, shift),
                      _mm256_set1_epi16(static_cast<int16_t>(-p.xdrop - 1)),
                      _mm256_set1_epi16(static_cast<int16_t>(q.best)),
                      _mm256_set1_epi16(static_cast<int16_t>(q.k0))};
}

// The scores of step k on every lane: code1 at k against the lane's code2.
template <bool Left>
GREEDY_AVX2 inline __m256i step_scores(const Prepared& p, int k, __m128i pick) {
    const uint8_t c1 = Left ? p.c1[-k] : p.c1[k];
    const __m128i w =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.window + (Left ? kMaxRun - k : k))), pick);
    return _mm256_cvtepi8_epi16(_mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p.rows[c1])), w));
}

template <bool Left>
GREEDY_AVX2 bool round_avx2(Prepared& p, const Round& q, RoundResult& out) {
    const RoundStart v = round_start(p, q);
    const __m128i pick = v.pick;
    const __m256i floor = v.floor, one = _mm256_set1_epi16(1), start_best = v.best;
    __m256i sc = v.scores, best = v.best, at = _mm256_setzero_si256(), kv = v.k;
    __m256i alive = v.alive;
    for (int k = q.k0; k < p.L; ++k) {
        if (k == p.ready && !extend(p, k + kBlock)) return false;
        sc = _mm256_add_epi16(sc, step_scores<Left>(p, k, pick));
        alive = _mm256_and_si256(alive, _mm256_cmpgt_epi16(sc, floor));
        const __m256i up = _mm256_and_si256(alive, _mm256_cmpgt_epi16(sc, best));
        best = _mm256_blendv_epi8(best, sc, up);
        at = _mm256_blendv_epi8(at, kv, up);
        kv = _mm256_add_epi16(kv, one);
        if (_mm256_testz_si256(alive, alive)) break;
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.best), best);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.at), at);
    out.improved = lane_bits(_mm256_cmpgt_epi16(best, start_best));
    out.reached = lane_bits(alive);
    return true;
}

template <bool Left>
GREEDY_AVX512 bool round_avx512(Prepared& p, const Round& q, RoundResult& out) {
    const RoundStart v = round_start(p, q);
    const __m128i pick = v.pick;
    const __m256i floor = v.floor, one = _mm256_set1_epi16(1), start_best = v.best;
    __m256i sc = v.scores, best = v.best, at = _mm256_setzero_si256(), kv = v.k;
    __mmask16 alive = _mm256_movepi16_mask(v.alive);
    for (int k = q.k0; k < p.L; ++k) {
        if (k == p.ready && !extend(p, k + kBlock)) return false;
        sc = _mm256_add_epi16(sc, step_scores<Left>(p, k, pick));
        alive = _mm256_mask_cmpgt_epi16_mask(alive, sc, floor);
        const __mmask16 up = _mm256_mask_cmpgt_epi16_mask(alive, sc, best);
        best = _mm256_mask_mov_epi16(best, up, sc);
        at = _mm256_mask_mov_epi16(at, up, kv);
        kv = _mm256_add_epi16(kv, one);
        if (!alive) break;
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.best), best);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.at), at);
    out.improved = _mm256_cmpgt_epi16_mask(best, start_best);
    out.reached = alive;
    return true;
}

using RoundKernel = bool (*)(Prepared&, const Round&, RoundResult&);

RoundKernel choose(LaneSet set, bool left) {
    if (set == LaneSet::widest && cpu_has_avx512bw()) return left ? round_avx512<true> : round_avx512<false>;
    if (cpu_has_avx2()) return left ? round_avx2<true> : round_avx2<false>;
    return nullptr;
}

}  // namespace

bool greedy_lanes(const GreedyRequest& r, GreedyEnds& ends, LaneSet set) {
    const RoundKernel run = choose(set, r.leftward);
    if (!run || r.delta < 0 || 2 * r.delta + 1 > kLanes) return false;
    const int L = std::min(r.len1, r.len2) - r.delta;
    if (L <= 0) return true;
    if (L > kMaxRun) return false;
    Prepared p;
    if (!prepare(r, L, ends.best, p)) return false;

    // the scalar order taken round by round: the pending diagonals run side by side
    // from the best point so far, and the first in order that raises the best (or
    // reaches the end) decides; the diagonals after it run again from its best point
    int best = ends.best, end1 = ends.end1, end2 = ends.end2;
    int kb = 0, sb = 0;
    for (int next = 0; next < p.n;) {
        const int k0 = r.leftward ? kb + 1 : kb;
        if (k0 >= L) break;
        // a run whose first pair lies before codes2[0] (rightward) or at size2 (leftward) ends there
        const int64_t floor = r.leftward ? int64_t{r.pos2} - k0 - r.size2 : -int64_t{r.pos2} - k0 - 1;
        const Round q{k0, best, sb, next, next == 0, clamp16(floor)};
        RoundResult out;
        if (!run(p, q, out)) return false;
        const unsigned decided = out.improved | out.reached;
        if (!decided) break;
        const int i = __builtin_ctz(decided);
        if (!(out.improved >> i & 1)) break;
        best = out.best[i];
        kb = out.at[i];
        sb = diagonal_of_lane(i);
        end1 = r.leftward ? r.pos1 - kb : r.pos1 + kb + 1;
        end2 = r.leftward ? r.pos2 - sb - kb : r.pos2 + sb + kb + 1;
        if (out.reached >> i & 1) break;
        next = i + 1;
    }
    ends = GreedyEnds{best, end1, end2};
    return true;
}

#else

bool greedy_lanes(const GreedyRequest&, GreedyEnds&, LaneSet) { return false; }

#endif
