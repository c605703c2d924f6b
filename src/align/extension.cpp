#include "align/extension.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "align/banded_programme.h"
#include "align/work_buffer.h"
#include "base/settings.h"

int ungapped_score(const uint8_t* codes1, int pos1, const uint8_t* codes2, int pos2, int len) {
    const int* tab = settings.score_matrix[0];
    const uint8_t* a = codes1 + pos1;
    const uint8_t* b = codes2 + pos2;
    int sum = 0;
    for (int k = 0; k < len; ++k) sum += tab[(b[k] << 5) | a[k]];
    return sum;
}

namespace {

// Diagonal shift whose run pairs every position with itself (same array), or a
// value no shift takes.
int self_shift(const uint8_t* codes1, int pos1, const uint8_t* codes2, int pos2, bool left) {
    const intptr_t d = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(codes2 + pos2)) -
                       static_cast<intptr_t>(reinterpret_cast<uintptr_t>(codes1 + pos1));
    const intptr_t s = left ? d : -d;
    return (s >= -settings.delta && s <= settings.delta) ? static_cast<int>(s) : INT_MIN;
}

// Greedy runs on the anchor diagonal and its neighbours in the order 0, +1, -1,
// +2, -2 ..., each restarting from the best point found so far.
template <bool Left>
void greedy(const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2, int len2, int size2, int xdrop,
            int& best_io, int& end1_io, int& end2_io) {
    const int delta = settings.delta;
    const int L = std::min(len1, len2) - delta;
    if (L <= 0) return;
    const int* tab = settings.score_matrix[0];
    const int o = settings.gap_open;
    const int e = settings.gap_extend;
    const int self = self_shift(codes1, pos1, codes2, pos2, Left);

    int best = best_io, end1 = end1_io, end2 = end2_io;
    int score = 0, s = 0, sb = 0, kb = 0;
    for (;;) {
        int k = Left ? kb + 1 : kb;
        bool reached = k >= L;
        const int first2 = Left ? pos2 - s - k : pos2 + s + k;
        const bool blocked = s == self || (Left ? first2 >= size2 : first2 < 0);
        if (!reached && !blocked) {
            for (; k < L; ++k) {
                const int p1 = Left ? pos1 - k : pos1 + k;
                const int p2 = Left ? pos2 - s - k : pos2 + s + k;
                score += tab[(codes1[p1] << 5) | codes2[p2]];
                if (score < -xdrop) break;
                if (score > best) {
                    best = score;
                    end1 = Left ? p1 : p1 + 1;
                    end2 = Left ? p2 : p2 + 1;
                    kb = k;
                    sb = s;
                }
            }
            reached = k >= L;
        }
        const int next = s > 0 ? -s : 1 - s;
        if (next > delta || reached) break;
        s = next;
        score = best + o + std::abs(s - sb) * e;
    }
    best_io = best;
    end1_io = end1;
    end2_io = end2;
}

int band_extension(bool left, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2, int len2,
                   int xdrop, int& best, int& end1, int& end2, WorkBuffer* f) {
    const Settings& s = settings;
    const int c = s.delta + 1;
    const BandRequest r{codes1,    pos1,  len1, codes2, pos2,       len2,         left,
                        2 * c + 1, xdrop, c,    c,      s.gap_open, s.gap_extend, s.score_matrix[0]};
    return banded_programme(r, f->buffer01, &best, &end1, &end2);
}

}  // namespace

void left_extension_greedy(const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2, int len2,
                           int xdrop, int& best, int& end1, int& end2) {
    greedy<true>(codes1, pos1, len1, codes2, pos2, len2, INT_MAX, xdrop, best, end1, end2);
}

void left_extension_greedy(const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2, int len2,
                           int xdrop, int& best, int& end1, int& end2, int size2) {
    greedy<true>(codes1, pos1, len1, codes2, pos2, len2, size2, xdrop, best, end1, end2);
}

void right_extension_greedy(const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2, int len2,
                            int xdrop, int& best, int& end1, int& end2) {
    greedy<false>(codes1, pos1, len1, codes2, pos2, len2, INT_MAX, xdrop, best, end1, end2);
}

int left_extension_banded(const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2, int len2,
                          int xdrop, int& best, int& end1, int& end2, WorkBuffer* f) {
    return band_extension(true, codes1, pos1, len1, codes2, pos2, len2, xdrop, best, end1, end2, f);
}

int right_extension_banded(const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2, int len2,
                           int xdrop, int& best, int& end1, int& end2, WorkBuffer* f) {
    return band_extension(false, codes1, pos1, len1, codes2, pos2, len2, xdrop, best, end1, end2, f);
}

int link_score_banded(const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2, int len2, int T,
                      WorkBuffer* f) {
    const int c = settings.delta + 1;
    const int64_t skew = std::abs(static_cast<int64_t>(len1) - len2);
    // a band too wide for the work buffer spans a length difference no link could pay for
    if (4 * (skew + 2 * c + 1) > kWorkBufferInts + 1) return -T;
    const int w = static_cast<int>(skew) + 2 * c + 1;
    const Settings& s = settings;
    const BandRequest r{
        codes1, pos1,       len1,         codes2,           pos2, len2, false, w, T, c + static_cast<int>(skew),
        c,      s.gap_open, s.gap_extend, s.score_matrix[0]};
    return banded_programme(r, f->buffer01, nullptr, nullptr, nullptr);
}
