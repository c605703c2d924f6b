/*
 * Extends alignments leftward or rightward from an anchor in two code arrays, and scores links
 * between tuples. Greedy calls become a GreedyRequest for estimate(), which tries the vector lanes
 * and falls back on the scalar loop; banded and link calls become a BandRequest run in the
 * caller's work buffer. In the greedy calls best, end1 and end2 go in as the point to beat and
 * change only when a run scores higher. The extension and link calls first ask stop_asked(), whose
 * state is kept per thread.
 */
#include "align/extension.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "align/banded_programme.h"
#include "align/greedy_lanes.h"
#include "align/work_buffer.h"
#include "base/processors.h"
#include "base/settings.h"

// Codes must be below 32, the width of a matrix row. The row here is the codes2 code, while
// greedy() takes its row from codes1, so the two agree only on a symmetric matrix. Codes 3 in
// codes1 and 2 in codes2 read entry 2 * 32 + 3 = 67.
int ungapped_score(const Settings& s, const uint8_t* codes1, int pos1, const uint8_t* codes2, int pos2, int len) {
    const int* tab = s.score_matrix[0];
    const uint8_t* a = codes1 + pos1;
    const uint8_t* b = codes2 + pos2;
    int sum = 0;
    for (int k = 0; k < len; ++k) sum += tab[(b[k] << 5) | a[k]];
    return sum;
}

namespace {

// A long chain's links and extensions take seconds: once its search stops (looked
// at every thousand calls or so) links fail and extensions stay where they begin,
// so the chain's walk ends at once as it would without them, its records released
// on the way, up to the search's next stop. Never true on the command line.
bool stop_asked() {
    thread_local unsigned calls = 0;
    thread_local bool stopped = false;
    // Once set, the flag is asked again on each call, so a thread that goes on to another search
    // clears it at its first call there instead of failing up to 1023 more.
    if ((++calls & 1023u) == 0 || stopped) stopped = search_stopping();
    return stopped;
}

// Diagonal shift whose run pairs every position with itself (same array), or a
// value no shift takes.
int self_shift(const GreedyRequest& r) {
    // Subtracted as integers, since subtracting pointers into different arrays is undefined.
    const intptr_t d = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(r.codes2 + r.pos2)) -
                       static_cast<intptr_t>(reinterpret_cast<uintptr_t>(r.codes1 + r.pos1));
    // With one array, pos1 = 100 and pos2 = 103, d is 3: rightward the shift -3 pairs 100 + k with
    // itself, leftward the shift +3 does.
    const intptr_t s = r.leftward ? d : -d;
    return (s >= -r.delta && s <= r.delta) ? static_cast<int>(s) : INT_MIN;
}

// Greedy runs on the anchor diagonal and its neighbours in the order 0, +1, -1,
// +2, -2 ..., each restarting from the best point found so far.
template <bool Left>
void greedy(const GreedyRequest& r, GreedyEnds& io) {
    const uint8_t* codes1 = r.codes1;
    const uint8_t* codes2 = r.codes2;
    const int pos1 = r.pos1, pos2 = r.pos2, size2 = r.size2, xdrop = r.xdrop;
    const int delta = r.delta;
    // Holding back delta keeps the most shifted run inside both stretches: lengths 50 and 40 with
    // delta 5 give L = 35, and the last rightward read is pos2 + 5 + 34, the 40th position.
    const int L = std::min(r.len1, r.len2) - delta;
    if (L <= 0) return;
    const int* tab = r.matrix;
    const int o = r.gap_open;
    const int e = r.gap_extend;
    const int self = self_shift(r);

    int best = io.best, end1 = io.end1, end2 = io.end2;
    int score = 0, s = 0, sb = 0, kb = 0;
    for (;;) {
        // Rightward a run starts on step kb itself, leftward one past it, so pos1 is scored only
        // rightward. greedy_lanes() starts its rounds the same way and must stay in step.
        int k = Left ? kb + 1 : kb;
        bool reached = k >= L;
        // Testing the first codes2 position is enough, as later steps move away from the bound
        // tested. A blocked diagonal is passed over without ending the search.
        const int first2 = Left ? pos2 - s - k : pos2 + s + k;
        const bool blocked = s == self || (Left ? first2 >= size2 : first2 < 0);
        if (!reached && !blocked) {
            for (; k < L; ++k) {
                const int p1 = Left ? pos1 - k : pos1 + k;
                const int p2 = Left ? pos2 - s - k : pos2 + s + k;
                score += tab[(codes1[p1] << 5) | codes2[p2]];
                // The floor is fixed at -xdrop and does not follow the best score: with xdrop 30 a
                // run ends at -31, however high it has been.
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
        // After -delta the next shift is delta + 1, which ends the loop. A run that got to L ends
        // it too, even without raising best, and the remaining diagonals are not tried.
        const int next = s > 0 ? -s : 1 - s;
        if (next > delta || reached) break;
        s = next;
        // Gap costs are added, so they have to be negative. With best 50 on shift 1, open -12 and
        // extend -2, shift -1 restarts at 50 - 12 - 2 * 2 = 34.
        score = best + o + std::abs(s - sb) * e;
    }
    io = GreedyEnds{best, end1, end2};
}

// The initialiser is positional and must follow the field order of GreedyRequest. size2 limits
// leftward runs only.
GreedyRequest greedy_request(const Settings& s, bool left, const uint8_t* codes1, int pos1, int len1,
                             const uint8_t* codes2, int pos2, int len2, int size2, int xdrop) {
    return GreedyRequest{codes1,  pos1,       len1,         codes2,           pos2, len2, size2, left, xdrop,
                         s.delta, s.gap_open, s.gap_extend, s.score_matrix[0]};
}

// greedy_lanes() writes e only when it returns true, so after a refusal the scalar code starts
// from the same point.
void estimate(const GreedyRequest& r, int& best, int& end1, int& end2) {
    if (stop_asked()) return;
    GreedyEnds e{best, end1, end2};
    if (!greedy_lanes(r, e)) greedy_estimate_reference(r, e);
    best = e.best, end1 = e.end1, end2 = e.end2;
}

}  // namespace

void greedy_estimate_reference(const GreedyRequest& r, GreedyEnds& ends) {
    if (r.leftward)
        greedy<true>(r, ends);
    else
        greedy<false>(r, ends);
}

namespace {

// When stopped it returns 0 and leaves best and both ends as they came.
int band_extension(const Settings& s, bool left, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2,
                   int pos2, int len2, int xdrop, int& best, int& end1, int& end2, WorkBuffer* f) {
    if (stop_asked()) return 0;
    // The band reaches one diagonal beyond delta on either side: delta 15 gives c = 16 and a width
    // of 33.
    const int c = s.delta + 1;
    const BandRequest r{codes1,    pos1,  len1, codes2, pos2,       len2,         left,
                        2 * c + 1, xdrop, c,    c,      s.gap_open, s.gap_extend, s.score_matrix[0]};
    return banded_programme(r, f->buffer01, &best, &end1, &end2);
}

}  // namespace

// INT_MAX lifts the upper bound on codes2, so the caller must make sure that positions up to pos2
// + delta - 1 can be read.
void left_extension_greedy(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2,
                           int pos2, int len2, int xdrop, int& best, int& end1, int& end2) {
    estimate(greedy_request(s, true, codes1, pos1, len1, codes2, pos2, len2, INT_MAX, xdrop), best, end1, end2);
}

void left_extension_greedy(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2,
                           int pos2, int len2, int xdrop, int& best, int& end1, int& end2, int size2) {
    estimate(greedy_request(s, true, codes1, pos1, len1, codes2, pos2, len2, size2, xdrop), best, end1, end2);
}

void right_extension_greedy(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2,
                            int pos2, int len2, int xdrop, int& best, int& end1, int& end2) {
    estimate(greedy_request(s, false, codes1, pos1, len1, codes2, pos2, len2, INT_MAX, xdrop), best, end1, end2);
}

int left_extension_banded(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2,
                          int len2, int xdrop, int& best, int& end1, int& end2, WorkBuffer* f) {
    return band_extension(s, true, codes1, pos1, len1, codes2, pos2, len2, xdrop, best, end1, end2, f);
}

int right_extension_banded(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2,
                           int pos2, int len2, int xdrop, int& best, int& end1, int& end2, WorkBuffer* f) {
    return band_extension(s, false, codes1, pos1, len1, codes2, pos2, len2, xdrop, best, end1, end2, f);
}

namespace {

// The programme's request for a link, or false when the link fails without one.
bool link_request(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2,
                  int len2, int T, BandRequest& r) {
    if (stop_asked()) return false;
    const int c = s.delta + 1;
    const int64_t skew = std::abs(static_cast<int64_t>(len1) - len2);
    // a band too wide for the work buffer spans a length difference no link could pay for
    if (4 * (skew + 2 * c + 1) > kWorkBufferInts + 1) return false;
    // The check above keeps the width within an int. Lengths 100 and 90 with delta 5 give skew 10,
    // c = 6 and w = 23, which is 16 diagonals on one side, 6 on the other and the middle one.
    const int w = static_cast<int>(skew) + 2 * c + 1;
    r = BandRequest{
        codes1, pos1,       len1,         codes2,           pos2, len2, false, w, T, c + static_cast<int>(skew),
        c,      s.gap_open, s.gap_extend, s.score_matrix[0]};
    return true;
}

}  // namespace

// A link that cannot be run scores -T, as in link_scores_banded(). The null pointers ask for the
// score without its end points.
int link_score_banded(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2,
                      int len2, int T, WorkBuffer* f) {
    BandRequest r;
    if (!link_request(s, codes1, pos1, len1, codes2, pos2, len2, T, r)) return -T;
    return banded_programme(r, f->buffer01, nullptr, nullptr, nullptr);
}

void link_scores_banded(const Settings& s, const uint8_t* codes1, const uint8_t* codes2, const LinkAsk* asks, int n,
                        int* out, WorkBuffer* f) {
    constexpr int kChunk = 64;
    BandRequest rs[kChunk];
    int at[kChunk], got[kChunk];
    for (int from = 0; from < n; from += kChunk) {
        const int m = std::min(kChunk, n - from);
        int k = 0;
        for (int i = from; i < from + m; ++i) {
            const LinkAsk& a = asks[i];
            // Accepted requests are packed at the front of rs, and a refused one leaves its slot
            // to the next. If the second of three asks is refused, at holds 0 and 2, and got[1]
            // goes to out[2].
            if (link_request(s, codes1, a.pos1, a.len1, codes2, a.pos2, a.len2, a.T, rs[k]))
                at[k++] = i;
            else
                out[i] = -a.T;
        }
        // k is 0 when the whole chunk was refused, so banded_links() has to accept an empty batch.
        banded_links(rs, k, f->buffer01, got);
        for (int j = 0; j < k; ++j) out[at[j]] = got[j];
    }
}
