#include "align/link_lanes_words.h"

#include <algorithm>
#include <cstdlib>

#include "align/extension.h"
#include "align/lane_set.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TREVO_LINK_WORDS 1
#endif

#ifdef TREVO_LINK_WORDS

namespace {

// Lane i of the register is band index c - i (the short arm, lanes 0 .. 15) or
// c + i - 16 (the long arm, lanes 16 .. 31); the corner is in both lanes 0 and 16.
constexpr int kArm = 16;
// Live scores stay within this bound; cells out of the band saturate at the bottom
// of 16 bits and stay below every live score and every drop.
constexpr int kMaxLive = 12000;
constexpr int16_t kDead16 = INT16_MIN;

#define WORDS_TARGET __attribute__((target("avx2,avx512f,avx512bw")))
#define WORDS_INLINE __attribute__((target("avx2,avx512f,avx512bw"), always_inline)) inline

// Bits 0 .. s of the short arm and 0 .. l of the long arm.
inline uint32_t arm_bits(int s, int l) { return ((2u << s) - 1) | (((2u << l) - 1) << kArm); }

// The band edge moves inward from lane `edge` over lanes whose two rows are below
// the drop; lane 0 (the corner) always stays.
inline int moved_edge(int edge, uint32_t below) {
    const uint32_t keep = (~below & ((2u << edge) - 1)) | 1u;
    return 31 - __builtin_clz(keep);
}

struct Shifts {
    alignas(64) int16_t up[4][32];   // lane i from lane i - 1, - 2, - 4, - 8 of its arm (the first also M's inner)
    alignas(64) int16_t down[32];    // lane i from lane i + 1 of its arm
    alignas(64) int16_t corner[32];  // every lane from lane 1 of its arm
    alignas(64) int16_t swap[32];    // every lane from lane 16 (short arm) or 0 (long arm)
};

constexpr Shifts make_shifts() {
    Shifts s{};
    const int steps[4] = {1, 2, 4, 8};
    for (int i = 0; i < 32; ++i) {
        const int arm = i / kArm * kArm, j = i % kArm;
        for (int k = 0; k < 4; ++k) s.up[k][i] = static_cast<int16_t>(j >= steps[k] ? i - steps[k] : i);
        s.down[i] = static_cast<int16_t>(j + 1 < kArm ? i + 1 : i);
        s.corner[i] = static_cast<int16_t>(arm + 1);
        s.swap[i] = static_cast<int16_t>(i < kArm ? kArm : 0);
    }
    return s;
}
constexpr Shifts kShifts = make_shifts();
// The lanes each shift fills from within the arm (the others take the fill value).
constexpr uint32_t kUpFilled[4] = {0xFFFEFFFEu, 0xFFFCFFFCu, 0xFFF0FFF0u, 0xFF00FF00u};
constexpr uint32_t kDownFilled = 0x7FFF7FFFu;

WORDS_INLINE __m512i load(const int16_t* p) { return _mm512_load_si512(p); }
WORDS_INLINE __m512i adds(__m512i a, int x) { return _mm512_adds_epi16(a, _mm512_set1_epi16(static_cast<int16_t>(x))); }

// G[i] = max(G[i - 1] + e, X[i]) outward from lane 0 of each arm, as a max-plus prefix scan.
WORDS_INLINE __m512i scan(__m512i x, __m512i neg, int e) {
    for (int k = 0; k < 4; ++k) {
        const __m512i from = _mm512_mask_permutexvar_epi16(neg, kUpFilled[k], load(kShifts.up[k]), x);
        x = _mm512_max_epi16(x, adds(from, (1 << k) * e));
    }
    return x;
}

// The short codes times 8 from words[0], the long codes from words[kLongWords],
// each with room for the lanes past the end.
constexpr int kLongWords = kMaxLinkStretch + 2 * kArm;
constexpr int kWords = 2 * kLongWords;

// One link programme in the 16-bit lanes: what it reads and the two last layers.
struct Stream {
    __m512i mp, mc, gp, gc;  // M and G of the previous and the current layer
    __m512i tlo, thi;        // the score of short code a against long code b at a * 8 + b
    const int16_t* words;
    int S, Lg, skew, o, e, ie, fe, l;
    int16_t drop;
};

// Layer 0: M 0 at the corner, G a gap of i positions on lane i of each arm.
WORDS_INLINE void start(Stream& s, const BandRequest& r, const int16_t* words, const int16_t* table, int S, int Lg) {
    const int c = r.corner, o = r.gap_open, e = r.gap_extend;
    const int nl = r.width - c;  // long-arm lanes, corner included
    const __m512i dead = _mm512_set1_epi16(kDead16);
    const __m512i lane = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                          12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i arm_lane = _mm512_and_si512(lane, _mm512_set1_epi16(kArm - 1));
    s.tlo = _mm512_loadu_si512(table);
    s.thi = _mm512_loadu_si512(table + 32);
    s.mp = _mm512_mask_mov_epi16(dead, 0x00010001u, _mm512_setzero_si512());
    s.mc = s.gc = dead;
    const __m512i gp = _mm512_add_epi16(_mm512_set1_epi16(static_cast<int16_t>(o - e)),
                                        _mm512_mullo_epi16(arm_lane, _mm512_set1_epi16(static_cast<int16_t>(e))));
    s.gp = _mm512_mask_mov_epi16(dead, arm_bits(c, nl - 1) & ~0x00010001u, gp);
    s.words = words;
    s.S = S, s.Lg = Lg, s.skew = Lg - S, s.o = o, s.e = e;
    s.ie = c, s.fe = nl - 1, s.l = 1;
    s.drop = static_cast<int16_t>(-r.threshold);
}

// Layer s.l; false when the programme has ended: the band emptied or the last
// layer is done.
WORDS_INLINE bool step(Stream& s) {
    const int l = s.l, o = s.o, e = s.e;
    const __m512i dead = _mm512_set1_epi16(kDead16), dropv = _mm512_set1_epi16(s.drop);
    // M: the short arm pairs short position l + i with long position l, the long
    // arm short position l with long position l + i; index short code * 8 + long code
    const __m512i codes = _mm512_mask_blend_epi16(0xFFFF0000u, _mm512_loadu_si512(s.words + l - 1),
                                                  _mm512_loadu_si512(s.words + kLongWords + l - 1 - kArm));
    const __m512i idx = _mm512_or_si512(codes, _mm512_permutexvar_epi16(load(kShifts.swap), codes));
    const __m512i score = _mm512_permutex2var_epi16(s.tlo, idx, s.thi);
    __m512i mc = _mm512_mask_adds_epi16(s.mc, arm_bits(std::min(s.ie, s.S - l), std::min(s.fe, s.Lg - l)),
                                        _mm512_max_epi16(s.mp, s.gp), score);
    __m512i mp = s.mp, gp = s.gp, gc = s.gc;

    // band edges: the cells of both rows below the drop leave the band
    const uint32_t below = _mm512_cmplt_epi16_mask(mc, dropv) & _mm512_cmplt_epi16_mask(mp, dropv);
    const int ie2 = moved_edge(s.ie, below & 0xFFFFu), fe2 = moved_edge(s.fe, below >> kArm);
    if (ie2 < s.ie || fe2 < s.fe) {
        const uint32_t out = ~arm_bits(ie2, fe2);
        mc = _mm512_mask_mov_epi16(mc, out, dead), mp = _mm512_mask_mov_epi16(mp, out, dead);
        gc = _mm512_mask_mov_epi16(gc, out, dead), gp = _mm512_mask_mov_epi16(gp, out, dead);
        s.ie = ie2, s.fe = fe2;
        if (ie2 == 0 && fe2 == 0) {
            s.mp = mp, s.mc = mc, s.gp = gp, s.gc = gc;
            return false;
        }
    }
    const int ie = s.ie, fe = s.fe;

    // G: each cell from its outer neighbour in the previous layer and its inner
    // neighbour in this one, the edge cells from their inner neighbour only, the
    // corner from both arms' first cells
    const __m512i t = _mm512_max_epi16(adds(gp, e), adds(mp, o));
    const __m512i tc = _mm512_permutexvar_epi16(load(kShifts.corner), t);
    // (the masked swap of halves: GCC 12 takes the unmasked form's unset source for a read)
    const __m512i corner = _mm512_max_epi16(tc, _mm512_mask_shuffle_i64x2(tc, 0xFF, tc, tc, 0x4E));
    const __m512i inner = adds(_mm512_mask_permutexvar_epi16(dead, kUpFilled[0], load(kShifts.up[0]), mc), o);
    const __m512i gout = _mm512_mask_permutexvar_epi16(dead, kDownFilled, load(kShifts.down), gp);
    const __m512i mout = _mm512_mask_permutexvar_epi16(dead, kDownFilled, load(kShifts.down), mp);
    __m512i x = _mm512_max_epi16(adds(gout, e), _mm512_max_epi16(inner, adds(mout, o)));
    x = _mm512_mask_mov_epi16(x, (1u << ie) | (1u << (kArm + fe)), inner);
    x = _mm512_mask_mov_epi16(x, 0x00010001u, corner);
    gc = _mm512_mask_mov_epi16(gc, arm_bits(ie, fe), scan(x, dead, e));
    // the current layer becomes the previous one
    s.mp = mc, s.mc = mp, s.gp = gc, s.gc = gp;
    return ++s.l <= s.S;
}

// The ended programme's result, or false when the end cell holds a score the
// 16-bit lanes cannot give exactly.
WORDS_INLINE bool finish(const Stream& s, int& result) {
    if (s.ie == 0 && s.fe == 0) {
        result = s.drop;
        return true;
    }
    // an end lane beyond the far edge was set out of the band and never written again
    if (s.fe < s.skew) {
        result = kDeadScore;
        return true;
    }
    alignas(64) int16_t out[32];
    _mm512_store_si512(out, _mm512_max_epi16(s.mp, s.gp));
    const int v = out[kArm + s.skew];
    if (v < -kMaxLive) return false;
    result = v;
    return true;
}

// The score of short code a against long code b at a * 8 + b; returns the largest
// score's size.
int score_table(const int* matrix, bool short_is_1, int16_t* table) {
    int most = 0;
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) {
            const int v = short_is_1 ? matrix[(a << 5) | b] : matrix[(b << 5) | a];
            most = std::max(most, std::abs(v));
            table[a * 8 + b] = static_cast<int16_t>(v);
        }
    return most;
}

// Whether the 16-bit lanes can take the request and give its score exactly, for
// scores up to `most` in size.
bool words_fit(const BandRequest& r, int S, int Lg, int most) {
    const int c = r.corner;
    if (c < 1 || c >= kArm || r.width < 2 * c + 1 || r.width - c > kArm || Lg > kMaxLinkStretch) return false;
    // every live cell lies on a path from the corner of at most S + Lg steps (plus
    // the layer-0 gaps and the scan's jumps of up to 15 lanes); the cells out of the
    // band gain at most S * most above the bottom of 16 bits
    const int64_t step = std::max<int64_t>({most, std::abs(int64_t{r.gap_open}), std::abs(int64_t{r.gap_extend})});
    const int64_t live = std::abs(int64_t{r.gap_open}) + (int64_t{r.width} + S + Lg + 2 * kArm) * step;
    return live <= kMaxLive && std::abs(int64_t{r.threshold}) <= kMaxLive && int64_t{S} * most <= 8000;
}

WORDS_TARGET bool link_words(const BandRequest& r, const int16_t* words, const int16_t* table, int S, int Lg,
                             int& result) {
    Stream s;
    start(s, r, words, table, S, Lg);
    if (S > 0)
        while (step(s)) {
        }
    return finish(s, result);
}

// n codes from p times `times` into out, then 16 words 0; false when a code is
// not below 8.
WORDS_TARGET bool words_of(const uint8_t* p, int n, int times, int16_t* out) {
    __m256i any = _mm256_setzero_si256();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        any = _mm256_or_si256(any, w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_mullo_epi16(w, _mm256_set1_epi16(static_cast<int16_t>(times))));
    }
    uint8_t rest = 0;
    for (; i < n; ++i) {
        rest |= p[i];
        out[i] = static_cast<int16_t>(p[i] * times);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), _mm256_setzero_si256());
    const __m256i high = _mm256_and_si256(any, _mm256_set1_epi16(~7));
    return rest < 8 && _mm256_testz_si256(high, high);
}

// Up to kStreams programmes at a time, one layer of each in turn: the layers of
// one programme depend on each other, those of different programmes do not, so
// the processor overlaps them. A stream that ends takes the next request.
constexpr int kStreams = 8;

struct Slot {
    Stream s;
    int at;  // the request it runs, or -1
    alignas(64) int16_t words[kWords];
};

struct Requests {
    const BandRequest* const* rs;
    int n, next;
    int* results;
    bool* done;
    // the score tables of the last matrix seen, the short stretch second and first
    const int* matrix = nullptr;
    int most = 0;
    alignas(64) int16_t table[2][64];
};

// Gives the slot the next request the lanes can take, the ones they cannot left undone.
WORDS_TARGET void refill(Slot& slot, Requests& q) {
    slot.at = -1;
    while (q.next < q.n) {
        const int i = q.next++;
        const BandRequest& r = *q.rs[i];
        q.done[i] = false;
        const bool short_is_1 = r.len1 < r.len2;
        const int S = short_is_1 ? r.len1 : r.len2, Lg = short_is_1 ? r.len2 : r.len1;
        if (r.result_index != r.corner + Lg - S) continue;
        if (r.matrix != q.matrix) {
            q.matrix = r.matrix;
            q.most = score_table(r.matrix, false, q.table[0]);
            score_table(r.matrix, true, q.table[1]);
        }
        if (!words_fit(r, S, Lg, q.most)) continue;
        if (!words_of(short_is_1 ? r.codes1 + r.pos1 : r.codes2 + r.pos2, S, 8, slot.words) ||
            !words_of(short_is_1 ? r.codes2 + r.pos2 : r.codes1 + r.pos1, Lg, 1, slot.words + kLongWords))
            continue;
        start(slot.s, r, slot.words, q.table[short_is_1], S, Lg);
        if (S > 0) {
            slot.at = i;
            return;
        }
        q.done[i] = finish(slot.s, q.results[i]);
    }
}

WORDS_TARGET void link_words_interleaved(const BandRequest* const* rs, int n, int* results, bool* done) {
    alignas(64) Slot slots[kStreams];
    Requests q{rs, n, 0, results, done, nullptr, 0, {}};
    int live = 0;
    for (Slot& slot : slots) {
        refill(slot, q);
        live += slot.at >= 0;
    }
    while (live > 0) {
        for (Slot& slot : slots) {
            if (slot.at < 0 || step(slot.s)) continue;
            done[slot.at] = finish(slot.s, results[slot.at]);
            refill(slot, q);
            live -= slot.at < 0;
        }
    }
}

}  // namespace

bool link_lanes_words(const BandRequest& r, const uint8_t* sbase, const uint8_t* lbase, int S, int Lg, bool short_is_1,
                      int& result) {
    if (!cpu_has_avx512bw()) return false;
    alignas(64) int16_t words[kWords];
    alignas(64) int16_t table[64];
    if (!words_fit(r, S, Lg, score_table(r.matrix, short_is_1, table))) return false;
    for (int i = 0; i < S + kArm; ++i) words[i] = static_cast<int16_t>(sbase[i] << 3);
    for (int i = 0; i < Lg + kArm; ++i) words[kLongWords + i] = lbase[i];
    return link_words(r, words, table, S, Lg, result);
}

void link_lanes_words_interleaved(const BandRequest* const* rs, int n, int* results, bool* done) {
    if (!cpu_has_avx512bw()) {
        for (int i = 0; i < n; ++i) done[i] = false;
        return;
    }
    link_words_interleaved(rs, n, results, done);
}

#else

bool link_lanes_words(const BandRequest&, const uint8_t*, const uint8_t*, int, int, bool, int&) { return false; }
void link_lanes_words_interleaved(const BandRequest* const*, int n, int*, bool* done) {
    for (int i = 0; i < n; ++i) done[i] = false;
}

#endif
