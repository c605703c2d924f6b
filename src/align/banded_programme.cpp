#include "align/banded_programme.h"

#include <algorithm>
#include <cstdlib>

#include "align/extension.h"
#include "driver/settings.h"

namespace {

// Index (0..W-1) whose cells pair a position with itself, or -1; the cells of one
// index lie on one diagonal, so the self pairs (same array) all share it.
int self_index(const BandRequest& r, bool short_is_1, int c) {
    const intptr_t d = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(r.codes2 + r.pos2)) -
                       static_cast<intptr_t>(reinterpret_cast<uintptr_t>(r.codes1 + r.pos1));
    const intptr_t diff = r.leftward ? -d : d;  // distance on seq1 minus distance on seq2
    const intptr_t j = short_is_1 ? c - diff : c + diff;
    return (j >= 0 && j < r.width) ? static_cast<int>(j) : -1;
}

template <bool Left, bool ShortIs1, bool Track>
int run(const BandRequest& r, int* rows, int* best_io, int* end1_io, int* end2_io) {
    const int W = r.width;
    const int c = settings.delta + 1;
    const int o = settings.gap_open;
    const int e = settings.gap_extend;
    const int drop = -r.threshold;
    const int ri = r.result_index;
    // score_matrix is one 32 x 32 block: code1 * 32 + code2
    const int* tab = settings.score_matrix[0];

    int* Mp = rows + W;
    int* Mc = rows;
    int* Gp = rows + 3 * W;
    int* Gc = rows + 2 * W;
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

    // sequence t-th position away from the anchor (t >= 1): base[-t] leftward, base[t - 1] rightward
    const uint8_t* sbase = ShortIs1 ? r.codes1 + r.pos1 : r.codes2 + r.pos2;
    const uint8_t* lbase = ShortIs1 ? r.codes2 + r.pos2 : r.codes1 + r.pos1;
    const int jself = self_index(r, ShortIs1, c);

    int best = Track ? *best_io : 0;
    int bj = -1, bl = 0;
    int k = 0, f = W - 1;
    bool emptied = false;

    for (int l = 1; l <= S; ++l) {
        // M pass, short arm from its far end toward the corner: the long position is fixed
        {
            const int jlo = std::max(k, c + l - S);
            const int lcode = Left ? lbase[-l] : lbase[l - 1];
            const int* col = ShortIs1 ? tab + lcode : tab + (lcode << 5);
            for (int j = jlo; j < c; ++j) {
                const int t = l + c - j;
                const int scode = Left ? sbase[-t] : sbase[t - 1];
                int s = col[ShortIs1 ? (scode << 5) : scode];
                if (j == jself) s = kDeadScore;
                const int m = std::max(Mp[j], Gp[j]) + s;
                Mc[j] = m;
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
                if (j == jself) s = kDeadScore;
                const int m = std::max(Mp[j], Gp[j]) + s;
                Mc[j] = m;
                if (Track && m > best) {
                    best = m;
                    bj = j;
                    bl = l;
                }
            }
        }

        while (k < c && Mc[k] < drop && Mp[k] < drop) {
            Mc[k] = Mp[k] = Gc[k] = Gp[k] = kDeadScore;
            ++k;
        }
        while (f > c && Mc[f] < drop && Mp[f] < drop) {
            Mc[f] = Mp[f] = Gc[f] = Gp[f] = kDeadScore;
            --f;
        }
        if (k == f) {
            emptied = true;
            break;
        }

        // G pass
        Gc[c] = std::max(std::max(Gp[c - 1], Gp[c + 1]) + e, std::max(Mp[c - 1], Mp[c + 1]) + o);
        for (int j = c - 1; j > k; --j)
            Gc[j] = std::max(std::max(Gc[j + 1], Gp[j - 1]) + e, std::max(Mc[j + 1], Mp[j - 1]) + o);
        if (k < c) Gc[k] = std::max(Gc[k + 1] + e, Mc[k + 1] + o);
        for (int j = c + 1; j < f; ++j)
            Gc[j] = std::max(std::max(Gc[j - 1], Gp[j + 1]) + e, std::max(Mc[j - 1], Mp[j + 1]) + o);
        if (f > c) Gc[f] = std::max(Gc[f - 1] + e, Mc[f - 1] + o);

        std::swap(Mp, Mc);
        std::swap(Gp, Gc);
    }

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
int dispatch_short(const BandRequest& r, int* rows, int* best, int* end1, int* end2) {
    if (r.len1 < r.len2) return run<Left, true, Track>(r, rows, best, end1, end2);
    return run<Left, false, Track>(r, rows, best, end1, end2);
}

}  // namespace

int banded_programme(const BandRequest& r, int* rows, int* best, int* end1, int* end2) {
    if (r.leftward)
        return best ? dispatch_short<true, true>(r, rows, best, end1, end2)
                    : dispatch_short<true, false>(r, rows, best, end1, end2);
    return best ? dispatch_short<false, true>(r, rows, best, end1, end2)
                : dispatch_short<false, false>(r, rows, best, end1, end2);
}
