#include "align/region_path.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "align/extension.h"
#include "base/messages.h"
#include "base/settings.h"

template <class T>
ScratchArray<T>::~ScratchArray() {
    std::free(data_);
}

template <class T>
ScratchArray<T>& ScratchArray<T>::operator=(ScratchArray&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        cap_ = other.cap_;
        other.data_ = nullptr;
        other.cap_ = 0;
    }
    return *this;
}

template <class T>
T* ScratchArray<T>::reserve(size_t n, const char* variable, const char* function) {
    if (n <= cap_) return data_;
    std::free(data_);
    data_ = nullptr;
    cap_ = 0;
    if (n > SIZE_MAX / sizeof(T) / 2) alloc_error(variable, function);
    size_t want = n + n / 2;
    data_ = static_cast<T*>(std::malloc(want * sizeof(T)));
    if (!data_) {
        want = n;
        data_ = static_cast<T*>(std::malloc(want * sizeof(T)));
        if (!data_) alloc_error(variable, function);
    }
    cap_ = want;
    return data_;
}

template <class T>
void ScratchArray<T>::trim(size_t keep) {
    if (cap_ <= keep) return;
    std::free(data_);
    data_ = nullptr;
    cap_ = 0;
}

template class ScratchArray<int>;
template class ScratchArray<uint8_t>;

namespace {

constexpr size_t kKeptCells = size_t(1) << 22;

void report(const RegionNames& names, int which) { warning(std::string(names.warn) + "() " + std::to_string(which)); }

// A region whose traceback found no step: its bases laid out as the pairs of its
// common length followed by one gap run over the rest, so that every base is
// still covered once and the counts stay consistent.
int plain_path(uint8_t* steps, int len1, int len2) {
    int n = 0;
    int s = len1 < len2 ? len1 : len2;
    for (int k = 0; k < s; ++k) steps[n++] = kStepPair;
    int rest = len1 - s, code_open = kStepOpen1, code_ext = kStepExtend1;
    if (len2 > len1) rest = len2 - s, code_open = kStepOpen2, code_ext = kStepExtend2;
    for (int k = 0; k < rest; ++k) steps[n++] = static_cast<uint8_t>(k == 0 ? code_open : code_ext);
    return n;
}

// The band of one region: the shorter sequence indexes the layers l = 0 .. S,
// index j of a layer is the diagonal, c the anchor's. Cell (l, j) pairs position
// sd = l + max(c - j, 0) of the shorter sequence with ld = l + max(j - c, 0) of
// the longer one; M holds the best score ending in a pair there, G in a gap.
struct RegionBand {
    int S, Lg;          // lengths of the shorter and the longer sequence
    int W, c;           // cells per layer, anchor index
    bool first_short;   // the first sequence is the shorter one (strictly)
    int dir;            // +1 rightward, -1 leftward
    const uint8_t* cs;  // shorter sequence: position t (t >= 1) is cs[offs + dir * t]
    const uint8_t* cl;  // longer sequence, likewise with offl
    int offs, offl;
    bool same;       // both sequences are one array: a position never pairs with itself
    int open, ext;   // gap costs
    int* const* sm;  // substitution table
    int* M;          // (S + 1) x W cells
    int* G;

    int pair_score(int sd, int ld) const {
        int x = cs[offs + dir * sd], y = cl[offl + dir * ld];
        return first_short ? sm[x][y] : sm[y][x];
    }
    int m_at(int v, int j) const { return M[static_cast<size_t>(v) * W + j]; }
    int g_at(int v, int j) const { return G[static_cast<size_t>(v) * W + j]; }
};

// The table fill: layer 0 is the border, where only cells within the sequences
// are alive; every later layer takes its pairs from the layer before and its gaps
// from its inner neighbour in the same layer and the outer one in the layer before.
void fill_region_band(const RegionBand& b) {
    const int W = b.W, c = b.c, S = b.S, Lg = b.Lg;
    const int open = b.open, ext = b.ext;
    int* const M = b.M;
    int* const G = b.G;
    for (int j = 0; j < W; ++j) M[j] = G[j] = kDeadScore;
    M[c] = 0;
    for (int j = 0; j < c; ++j)
        if (c - j <= S) G[j] = open + (c - j - 1) * ext;
    for (int j = c + 1; j < W; ++j)
        if (j - c <= Lg) G[j] = open + (j - c - 1) * ext;

    for (int l = 1; l <= S; ++l) {
        int* Mc = M + static_cast<size_t>(l) * W;
        int* Gc = G + static_cast<size_t>(l) * W;
        const int* Mp = Mc - W;
        const int* Gp = Gc - W;
        // Cells beyond either sequence are dead: the short arm ends where the
        // shorter one does, the long arm where the longer one does.
        const int lo = c + l - S > 0 ? c + l - S : 0;
        const int hi = c + Lg - l < W - 1 ? c + Lg - l : W - 1;
        for (int j = 0; j < lo; ++j) Mc[j] = Gc[j] = kDeadScore;
        for (int j = hi + 1; j < W; ++j) Mc[j] = Gc[j] = kDeadScore;

        for (int j = lo; j <= hi; ++j) {
            int sd = j < c ? l + c - j : l;
            int ld = j > c ? l + j - c : l;
            int s = b.pair_score(sd, ld);
            if (b.same && b.offs + b.dir * sd == b.offl + b.dir * ld) s = kDeadScore;  // a position against itself
            int p = Mp[j] > Gp[j] ? Mp[j] : Gp[j];
            Mc[j] = p + s;
        }
        auto gap = [&](int g1, int g2, int m1, int m2) {
            int gx = (g1 > g2 ? g1 : g2) + ext;
            int mx = (m1 > m2 ? m1 : m2) + open;
            return gx > mx ? gx : mx;
        };
        // The corner's gap predecessors lie in the previous layer; a cell on the
        // band's edge has only its neighbour of the same layer.
        Gc[c] = gap(Gp[c - 1], Gp[c + 1], Mp[c - 1], Mp[c + 1]);
        for (int j = c - 1; j >= lo; --j) {
            if (j > 0)
                Gc[j] = gap(Gc[j + 1], Gp[j - 1], Mc[j + 1], Mp[j - 1]);
            else
                Gc[j] = gap(Gc[j + 1], kDeadScore - ext, Mc[j + 1], kDeadScore - open);
        }
        for (int j = c + 1; j <= hi; ++j) {
            if (j < W - 1)
                Gc[j] = gap(Gc[j - 1], Gp[j + 1], Mc[j - 1], Mp[j + 1]);
            else
                Gc[j] = gap(Gc[j - 1], kDeadScore - ext, Mc[j - 1], kDeadScore - open);
        }
    }
}

// The traceback over a filled band, from the far cell (S, e) back to the anchor.
// Writes the region's steps in sequence order and returns their count, or -1
// (after the warning) when the stored scores offer no step.
int trace_region_band(const RegionBand& b, bool left, int e, int len1, int len2, const RegionNames& names,
                      RegionScratch& sc, uint8_t* steps) {
    const int W = b.W, c = b.c, S = b.S;
    const int open = b.open, ext = b.ext;
    const bool first_short = b.first_short;
    // A move to index j - 1 consumes a base of the longer sequence, to j + 1 one of the shorter.
    const uint8_t open_long = first_short ? kStepOpen2 : kStepOpen1;
    const uint8_t open_short = first_short ? kStepOpen1 : kStepOpen2;
    const uint8_t ext_long = first_short ? kStepExtend2 : kStepExtend1;
    const uint8_t ext_short = first_short ? kStepExtend1 : kStepExtend2;

    // One traceback step from (v, j). Pair state: the pair predecessor first. Gap
    // state: openings before extensions, the longer sequence before the shorter.
    // Returns the step code, or 0 when the stored scores offer none.
    auto step = [&](bool pair_state, int& v, int& j) -> uint8_t {
        if (pair_state) {
            int sd = v + (c - j > 0 ? c - j : 0), ld = v + (j - c > 0 ? j - c : 0);
            int s = b.pair_score(sd, ld);
            int m = b.m_at(v, j);
            uint8_t code = 0;
            if (m == b.m_at(v - 1, j) + s)
                code = kStepPair;
            else if (m == b.g_at(v - 1, j) + s)
                code = kStepPairAfterGap;
            if (code) --v;
            return code;
        }
        const int a = j - c;
        const int g = b.g_at(v, j);
        const int vl = a <= 0 ? v - 1 : v;  // layer of the cell at j - 1
        const int vh = a < 0 ? v : v - 1;   // layer of the cell at j + 1
        const bool down = j >= 1, up = j < W - 1;
        uint8_t code = 0;
        if (down && b.m_at(vl, j - 1) + open == g)
            code = open_long;
        else if (up && b.m_at(vh, j + 1) + open == g)
            code = open_short;
        else if (down && b.g_at(vl, j - 1) + ext == g)
            code = ext_long;
        else if (up && b.g_at(vh, j + 1) + ext == g)
            code = ext_short;
        if (code == open_long || code == ext_long) {
            v = vl;
            --j;
        } else if (code) {
            v = vh;
            ++j;
        }
        return code;
    };
    auto is_pair_state = [](uint8_t code) { return code == kStepPair || code == kStepOpen1 || code == kStepOpen2; };
    int n = 0;

    if (!left) {
        // From the far cell back to the start; the steps are then read back.
        uint8_t* bk = sc.bk.reserve(static_cast<size_t>(len1) + len2 + 1, "bk", names.alloc);
        int nb = 0;
        bk[nb++] = b.m_at(S, e) >= b.g_at(S, e) ? kStepPair : kStepPairAfterGap;
        int v = S, j = e;
        while (v >= 1) {
            bool pair_state = is_pair_state(bk[nb - 1]);
            uint8_t code = step(pair_state, v, j);
            if (!code) {
                report(names, pair_state ? 1 : 2);
                return -1;
            }
            bk[nb++] = code;
        }
        // The border run: the bases left of one sequence, its opening nearest the start.
        int a = j - c;
        int run = a > 0 ? a : -a;
        for (int k = 1; k < run; ++k) bk[nb++] = a > 0 ? ext_long : ext_short;
        if (run) bk[nb++] = a > 0 ? open_long : open_short;
        int i1 = 0, i2 = 0;
        for (int k = nb - 1; k >= 1 && (i1 < len1 || i2 < len2); --k) {
            switch (bk[k]) {
                case kStepPair:
                case kStepPairAfterGap:
                    ++i1, ++i2;
                    break;
                case kStepOpen1:
                case kStepExtend1:
                    ++i1;
                    break;
                case kStepOpen2:
                case kStepExtend2:
                    ++i2;
                    break;
                default:
                    report(names, 3);
                    continue;
            }
            steps[n++] = bk[k];
        }
    } else {
        // From the MA's left end toward the first tuple: already in sequence order.
        // The far-end pair is always a pair; its state passes to its diagonal neighbour.
        steps[n++] = kStepPair;
        bool pair_state = b.m_at(S, e) >= b.g_at(S, e);
        int v = S - 1, j = e;
        while (v >= 1) {
            uint8_t code = step(pair_state, v, j);
            if (!code) {
                report(names, pair_state ? 1 : 2);
                return -1;
            }
            steps[n++] = code;
            pair_state = is_pair_state(code);
        }
        // The bases left next to the first tuple, its opening against the tuple.
        int a = j - c;
        int run = a > 0 ? a : -a;
        for (int k = 1; k < run; ++k) steps[n++] = a > 0 ? ext_long : ext_short;
        if (run) steps[n++] = a > 0 ? open_long : open_short;
    }
    return n;
}

}  // namespace

RegionPath region_path(const Settings& s, RegionScratch& sc, RegionKind kind, const uint8_t* codes1, int pos1, int len1,
                       const uint8_t* codes2, int pos2, int len2, const RegionNames& names) {
    const bool left = kind == RegionKind::left;
    RegionPath path{};
    path.start1 = left ? pos1 - len1 : pos1;
    path.start2 = left ? pos2 - len2 : pos2;
    // Nothing to realign; overlapping tuples (negative lengths) leave nothing between them.
    if ((len1 <= 0 && len2 <= 0) || len1 < 0 || len2 < 0) return path;
    uint8_t* steps = sc.steps.reserve(static_cast<size_t>(len1) + len2 + 1, "bk", names.alloc);
    path.steps = steps;

    const int c = s.delta + 1;
    // The shorter sequence indexes the layers; equal lengths make the second one shorter.
    const bool first_short = len1 < len2;
    const int S = first_short ? len1 : len2;
    const int Lg = first_short ? len2 : len1;
    const int diff = Lg - S;
    if (left && S == 0) {  // no far pair to start from: one gap run
        path.count = plain_path(steps, len1, len2);
        return path;
    }
    // Left and right regions get the band of the extension that found their far end;
    // should the far end lie outside it, the band widens to reach it.
    int W = 2 * c + 1;
    if (kind == RegionKind::middle || diff > c) W += diff;
    const int e = c + diff;  // the far cell (len1, len2) on the long arm of layer S

    // Position t (t >= 1) of a sequence is codes[off + dir * t].
    const int dir = left ? -1 : 1;
    const int off1 = left ? pos1 : pos1 - 1;
    const int off2 = left ? pos2 : pos2 - 1;
    RegionBand band{};
    band.S = S;
    band.Lg = Lg;
    band.W = W;
    band.c = c;
    band.first_short = first_short;
    band.dir = dir;
    band.cs = first_short ? codes1 : codes2;
    band.cl = first_short ? codes2 : codes1;
    band.offs = first_short ? off1 : off2;
    band.offl = first_short ? off2 : off1;
    band.same = codes1 == codes2;
    band.open = s.gap_open;
    band.ext = s.gap_extend;
    band.sm = s.score_matrix.rows();
    const size_t cells = (static_cast<size_t>(S) + 1) * static_cast<size_t>(W);
    band.M = sc.m.reserve(cells, "itable", "int_directtable");
    band.G = sc.g.reserve(cells, "itable", "int_directtable");

    fill_region_band(band);
    int n = trace_region_band(band, left, e, len1, len2, names, sc, steps);
    if (n < 0) n = plain_path(steps, len1, len2);
    path.count = n;
    sc.m.trim(kKeptCells);
    sc.g.trim(kKeptCells);
    return path;
}
