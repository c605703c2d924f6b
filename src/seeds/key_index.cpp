#include "seeds/key_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/processors.h"
#include "seeds/seed_shape.h"

namespace {

constexpr int kExcluded = -2;

// One non-joker position of a seed: where its bits sit in the key.
struct key_field {
    int shift;  // bit offset from the least significant end
    bool full;  // '#' keeps both bits, '@' only the class bit
};

std::vector<key_field> key_fields(const SeedShape& sh) {
    std::vector<key_field> fields;
    int bits = sh.weight;
    for (int i = 0; i < sh.span; ++i) {
        if (sh.shift[i] == 0) continue;
        bits -= sh.shift[i];
        fields.push_back({bits, sh.shift[i] == 2});
    }
    return fields;
}

uint32_t field_value(const key_field& f, int nucleotide) {
    return static_cast<uint32_t>(f.full ? nucleotide : (nucleotide & 1)) << f.shift;
}

// Marks every key of a word over the letters x and y (x == y: a one-letter word).
// Each field takes one of at most two values, so the distinct keys are walked
// in Gray-code order by flipping one field at a time.
void exclude_words(int* first, const std::vector<key_field>& fields, int x, int y) {
    uint32_t key = 0;
    std::vector<uint32_t> flips;
    for (const key_field& f : fields) {
        uint32_t vx = field_value(f, x), vy = field_value(f, y);
        key |= vx;
        if (vx != vy) flips.push_back(vx ^ vy);
    }
    first[key] = kExcluded;
    uint64_t combos = uint64_t{1} << flips.size();
    for (uint64_t i = 1; i < combos; ++i) {
        key ^= flips[__builtin_ctzll(i)];
        first[key] = kExcluded;
    }
}

int count_class(int c) { return c <= 1 ? 0 : 31 - __builtin_clz(static_cast<unsigned>(c)); }

// Smallest class n whose higher classes hold strictly fewer than (t + 1e-32) sqrt(N)
// keys, or -1 when removing nothing is the only choice. The count above n is an
// exact integer, so the comparison avoids the cancellation of N (1 - b / sqrt N).
int trim_class(const int64_t hist[32], uint64_t N, double t) {
    long double bound = (static_cast<long double>(t) + 1e-32L) * std::sqrt(static_cast<long double>(N));
    uint64_t above = N;
    for (int n = 0; n < 32; ++n) {
        above -= static_cast<uint64_t>(hist[n]);
        if (static_cast<long double>(above) < bound) return n;
    }
    return -1;
}

template <typename T>
T* alloc_ints(size_t n, const char* name) {
    T* p = static_cast<T*>(std::malloc(n * sizeof(T)));
    if (!p) alloc_error(name, "CreateKeyList");
    return p;
}

// The tables both builders start from: `first` at -1 but for the keys of
// low-complexity words (one letter above 11 bits, two letters above 15), `count`
// zeroed, and `list` for `positions` window ends.
void start_key_tables(const SeedShape& sh, size_t positions, int*& first, int*& count, int*& list) {
    const int w = sh.weight;
    // keys are 32-bit; the command line refuses weights whose tables cannot exist
    if (w > 31) alloc_error("first", "CreateKeyList");
    const size_t N = size_t{1} << w;
    first = alloc_ints<int>(N + 1, "first");
    count = static_cast<int*>(std::calloc(N, sizeof(int)));
    if (!count) alloc_error("count", "CreateKeyList");
    list = alloc_ints<int>(positions, "list");
    std::fill(first, first + N + 1, -1);
    if (w > 11) {
        std::vector<key_field> fields = key_fields(sh);
        for (int x = 0; x < 4; ++x) exclude_words(first, fields, x, x);
        if (w > 15)
            for (int x = 0; x < 4; ++x)
                for (int y = x + 1; y < 4; ++y) exclude_words(first, fields, x, y);
    }
}

}  // namespace

// The positions are grouped by key with a counting sort: the counting pass stores
// each window end's key, the offsets come from the counts, and one ascending sweep
// over the window ends places them, so each key's run is ascending without
// walking per-key linked lists through memory.
// Positions between two looks at whether the search is to stop.
constexpr int64_t kStopPeriod = int64_t{1} << 18;
// How far ahead of its use a key's table entries are fetched.
constexpr int64_t kKeyAhead = 24;

int64_t CreateKeyList(const uint8_t* codes, int L, const SeedShape& sh, double trim, int*& first, int*& listcompress,
                      size_t* first_bytes, size_t* list_bytes) {
    const size_t positions = static_cast<size_t>(L < 0 ? 0 : L) + 1;
    int* count = nullptr;
    int* list = nullptr;  // key of the window ending at e, or -1
    start_key_tables(sh, positions, first, count, list);
    const size_t N = size_t{1} << sh.weight;
    const int span = sh.span;

    int64_t total = 0;
    const int span_end = span < static_cast<int>(positions) ? span : static_cast<int>(positions);
    for (int e = 0; e < span_end; ++e) list[e] = -1;
    const ShapeTables tables(sh);
    // a stopped search leaves a long sequence's index unfinished (first is the caller's to free)
    auto stop_here = [&] {
        if (!search_stopping()) return;
        std::free(count);
        std::free(list);
        throw SearchStopped{};
    };
    for (int64_t block = 0; block + span <= L; block += kStopPeriod) {
        stop_here();
        const int64_t block_end = std::min<int64_t>(block + kStopPeriod, int64_t{L} - span + 1);
        // the block's keys first, so that the table entries they read are
        // fetched well ahead: each is a cache miss of its own in tables of 2^w
        for (int64_t p = block; p < block_end; ++p) {
            uint32_t k;
            list[p + span] = shape_key(tables, codes + p, k) ? static_cast<int>(k) : -1;
        }
        for (int64_t e = block + span; e < block_end + span; ++e) {
            if (e + kKeyAhead < block_end + span) {
                const int next = list[e + kKeyAhead];
                if (next >= 0) {
                    __builtin_prefetch(first + next);
                    __builtin_prefetch(count + next, 1);
                }
            }
            const int k = list[e];
            if (k < 0) continue;
            if (first[k] == kExcluded) {
                list[e] = -1;
            } else {
                ++count[k];
                ++total;
            }
        }
    }

    int64_t hist[32] = {};
    for (size_t k = 0; k < N; ++k) ++hist[count_class(count[k])];
    int n = trim_class(hist, N, trim);
    const int64_t limit = n < 0 ? INT64_MAX : (int64_t{1} << (n + 1)) - 1;

    // Offsets into listcompress; count becomes each kept key's write cursor
    // (-1 for keys without kept positions).
    int64_t removed = 0, offset = 0;
    for (size_t k = 0; k < N; ++k) {
        first[k] = static_cast<int>(offset);
        int c = count[k];
        if (c > limit) {
            ++removed;
            total -= c;
            c = 0;
        }
        count[k] = c > 0 ? static_cast<int>(offset) : -1;
        offset += c;
    }
    first[N] = static_cast<int>(offset);

    stop_here();
    listcompress = alloc_ints<int>(static_cast<size_t>(total) + 1, "listcompress");
    for (int64_t e = span; e <= L; ++e) {
        if (e + kKeyAhead <= L && list[e + kKeyAhead] >= 0) __builtin_prefetch(count + list[e + kKeyAhead], 1);
        int k = list[e];
        if (k < 0) continue;
        int cur = count[k];
        if (cur < 0) continue;
        listcompress[cur] = static_cast<int>(e);
        count[k] = cur + 1;
    }
    listcompress[total] = 0;
    std::free(count);
    std::free(list);

    if (first_bytes) *first_bytes = (N + 1) * sizeof(int);
    if (list_bytes) *list_bytes = (static_cast<size_t>(total) + 1) * sizeof(int);
    return removed;
}

// Each piece is counted alone on a shared table (walking only the keys it
// touched, so a short piece costs its length, not 2^w) to find its own removals;
// the kept windows then go through the same counting sort as one sequence's.
void CreateBatchKeyList(const std::vector<KeyPiece>& pieces, int extent, const SeedShape& sh, double trim, int*& first,
                        int*& listcompress, int64_t* removed, int edge) {
    const size_t positions = static_cast<size_t>(extent < 0 ? 0 : extent) + 1;
    int* count = nullptr;
    int* list = nullptr;
    start_key_tables(sh, positions, first, count, list);
    const size_t N = size_t{1} << sh.weight;
    const int span = sh.span;
    int* own = static_cast<int*>(std::calloc(N, sizeof(int)));  // one piece's counts
    if (!own) alloc_error("count", "CreateKeyList");
    std::fill(list, list + positions, -1);

    int64_t total = 0;
    std::vector<uint32_t> touched;
    // a piece's keys first, so that the table entries they read are fetched
    // well ahead: each is a cache miss of its own in tables of 2^w entries
    constexpr int64_t kNoKey = -1;
    std::vector<int64_t> keys;
    const ShapeTables tables(sh);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const KeyPiece& pc = pieces[i];
        int* at = list + pc.start;
        touched.clear();
        const int64_t windows = std::max<int64_t>(0, int64_t{pc.L} - span + 1);
        keys.resize(static_cast<size_t>(windows));
        for (int64_t p = 0; p < windows; ++p) {
            uint32_t k;
            keys[static_cast<size_t>(p)] = shape_key(tables, pc.codes + p, k) ? int64_t{k} : kNoKey;
        }
        for (int64_t p = 0; p < windows; ++p) {
            if (p + kKeyAhead < windows) {
                const int64_t next = keys[static_cast<size_t>(p + kKeyAhead)];
                if (next != kNoKey) {
                    __builtin_prefetch(first + next);
                    __builtin_prefetch(own + next, 1);
                }
            }
            const int64_t key = keys[static_cast<size_t>(p)];
            if (key == kNoKey) continue;
            const uint32_t k = static_cast<uint32_t>(key);
            if (first[k] != kExcluded) {
                at[p + span] = static_cast<int>(k);
                if (own[k]++ == 0) touched.push_back(k);
            }
        }
        // the keys this piece never saw are all in class 0
        int64_t hist[32] = {};
        hist[0] = static_cast<int64_t>(N - touched.size());
        for (uint32_t k : touched) ++hist[count_class(own[k])];
        const int n = trim_class(hist, N, trim);
        const int64_t limit = n < 0 ? INT64_MAX : (int64_t{1} << (n + 1)) - 1;
        int64_t gone = 0;
        for (uint32_t k : touched) {
            if (own[k] > limit) {
                ++gone;
                own[k] = -1;  // its windows leave the piece below
            } else {
                count[k] += own[k];
                total += own[k];
            }
        }
        if (gone)
            for (int64_t e = span; e <= pc.L; ++e)
                if (at[e] >= 0 && own[at[e]] < 0) at[e] = -1;
        for (uint32_t k : touched) own[k] = 0;
        removed[i] = gone;
    }
    std::free(own);

    int64_t offset = 0;
    for (size_t k = 0; k < N; ++k) {
        first[k] = static_cast<int>(offset);
        const int c = count[k];
        count[k] = c > 0 ? static_cast<int>(offset) : -1;
        offset += c;
    }
    first[N] = static_cast<int>(offset);
    listcompress = alloc_ints<int>(static_cast<size_t>(total) + 1, "listcompress");
    if (edge < 0) {
        for (size_t e = 0; e < positions; ++e) {
            const int k = list[e];
            if (k < 0) continue;
            listcompress[count[k]++] = static_cast<int>(e);
        }
    } else {
        std::vector<uint8_t> at_edge(positions, 0);
        for (const KeyPiece& pc : pieces)
            for (int e = std::max(span, pc.L - edge + 1); e <= pc.L; ++e)
                at_edge[static_cast<size_t>(pc.start + e)] = 1;
        for (size_t e = 0; e < positions; ++e) {
            const int k = list[e];
            if (k < 0) continue;
            const int v = static_cast<int>(e);
            listcompress[count[k]++] = at_edge[e] ? ~v : v;
        }
    }
    listcompress[total] = 0;
    std::free(count);
    std::free(list);
}
