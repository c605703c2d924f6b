/*
 * Measures an alignment by walking its columns in sequence order and adding up substitutions, gaps
 * and trinucleotides. The tuples are counted directly as pairs, while the stretches around and
 * between them are first realigned by region_path. Both routes end in the same column consumer, so
 * a column is counted alike wherever it lies. Three rolling keys pass by reference from piece to
 * piece, which lets a trinucleotide span a border; the pieces must therefore be visited from left
 * to right.
 */
#include "align/measure.h"

#include "align/region_path.h"
#include "records/records.h"
#include "sequence/codes.h"

namespace {

// The mask drops bases older than the last three, while each shift pushes two marker bits out at
// the top. From kKeyEmpty, pushing the 2-bit values 1, 2, 3 gives 0xF0000001, 0xC0000006 and then
// 27.
inline uint32_t push_key(uint32_t key, uint8_t code) { return ((key << 2) | code_2bit[code]) & 0xFC00003Fu; }
// A marker bit still set makes the key far larger than 63, so this test also keeps the 64-entry
// tables within bounds.
inline bool key_complete(uint32_t key) { return key <= 63; }
// Adds each column of the path to the MA's statistics and the strand's counters.
struct ColumnCounter {
    const uint8_t* codes1;
    const uint8_t* codes2;
    // References to the caller's keys: a counter lives for one piece, the keys outlive it.
    uint32_t& key1;
    uint32_t& key2;
    uint32_t& key_match;
    MA* ma;
    TrinucCounts* f;

    void pair(int p1, int p2) {
        uint8_t b1 = codes1[p1], b2 = codes2[p2];
        int r1 = letter_class(b1), r2 = letter_class(b2);
        if (r1 == r2) {
            key_match = push_key(key_match, b1);
            if (key_complete(key_match)) f->trinuc_match[key_match]++;
        } else {
            // The phase is taken from the position in the caller's array, not from the alignment's
            // start.
            ma->triplet_mutations[p1 % 3]++;
            ma->triplet_mutations2[p2 % 3]++;
            key_match = kKeyEmpty;
            // Classes 1 and 3 differ by 2 and count as a transition; 0 and 3 differ by 3 and count
            // as a transversion.
            if ((r1 ^ r2) == 2)
                ma->transitions++;
            else
                ma->transversions++;
        }
        // Mismatches enter these two keys as well; only key_match needs a run of identities.
        key1 = push_key(key1, b1);
        key2 = push_key(key2, b2);
        bool done1 = key_complete(key1), done2 = key_complete(key2);
        if (done1) f->trinuc1[key1]++;
        if (done2) f->trinuc2[key2]++;
        // Pairs involving AAA are left out of the pair table.
        if (done1 && done2 && key1 != 0 && key2 != 0) f->trinuc_pairs[key1][key2]++;
    }
    // A base facing a gap takes no part in its sequence's trinucleotides.
    void gap1(int, bool opens) {
        // A gap breaks the run of identities but leaves key1 and key2 alone, so their
        // trinucleotides join the bases on either side of it.
        key_match = kKeyEmpty;
        ma->gaps++;
        ma->insert_bases1++;
        // A run of three gap columns adds 3 to gaps and to insert_bases1, but 1 here.
        if (opens) ma->inserts1++;
    }
    void gap2(int, bool opens) {
        key_match = kKeyEmpty;
        ma->gaps++;
        ma->insert_bases2++;
        if (opens) ma->inserts2++;
    }
};

void count_region(const Settings& s, RegionKind kind, const RegionNames& names, const uint8_t* codes1, int pos1,
                  int len1, const uint8_t* codes2, int pos2, int len2, uint32_t& key1, uint32_t& key2,
                  uint32_t& key_match, MA* ma, TrinucCounts* f) {
    // The steps live in f's scratch buffers until the next region, so they must be walked before
    // another call.
    RegionPath path = region_path(s, f->region_scratch, kind, codes1, pos1, len1, codes2, pos2, len2, names);
    ColumnCounter counter{codes1, codes2, key1, key2, key_match, ma, f};
    walk_columns(path, counter);
}

}  // namespace

void tuple_stats(const uint8_t* codes1, int pos1, const uint8_t* codes2, int pos2, int size, uint32_t& key1,
                 uint32_t& key2, uint32_t& key_match, MA* ma, TrinucCounts* f) {
    ColumnCounter counter{codes1, codes2, key1, key2, key_match, ma, f};
    for (int k = 0; k < size; ++k) counter.pair(pos1 + k, pos2 + k);
}

void alignment_SG_stats_Border_noflush(const Settings& s, const uint8_t* codes1, int pos1, int len1,
                                       const uint8_t* codes2, int pos2, int len2, uint32_t& key1, uint32_t& key2,
                                       uint32_t& key_match, MA* ma, TrinucCounts* f) {
    static constexpr RegionNames names{"alignment_SG_stats_Border_noflush", "alignment_SG_stats_Border_noflush"};
    // Zero or negative lengths can arrive here; when they leave nothing to realign, the path has
    // no steps and the keys carry on unchanged.
    count_region(s, RegionKind::middle, names, codes1, pos1, len1, codes2, pos2, len2, key1, key2, key_match, ma, f);
}

void right_alignment_SG_stats_Border(const Settings& s, const uint8_t* codes1, int pos1, int len1,
                                     const uint8_t* codes2, int pos2, int len2, uint32_t& key1, uint32_t& key2,
                                     uint32_t& key_match, MA* ma, TrinucCounts* f) {
    static constexpr RegionNames names{"right_alignment_SG_stats_Border", "right_alignment_SG_stats_Border"};
    count_region(s, RegionKind::right, names, codes1, pos1, len1, codes2, pos2, len2, key1, key2, key_match, ma, f);
}

void left_alignment_SG_stats_Border(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2,
                                    int pos2, int len2, uint32_t& key1, uint32_t& key2, uint32_t& key_match, MA* ma,
                                    TrinucCounts* f) {
    static constexpr RegionNames names{"left_alignment_SG_stats_Border", "left_alignment_SG_stats_Border"};
    count_region(s, RegionKind::left, names, codes1, pos1, len1, codes2, pos2, len2, key1, key2, key_match, ma, f);
}

namespace {

struct MeasureWalk {
    const Settings& s;
    const uint8_t* codes1;
    const uint8_t* codes2;
    MA* ma;
    TrinucCounts* f;
    // Set once per measurement, so no trinucleotide reaches back into an earlier alignment.
    uint32_t key1 = kKeyEmpty, key2 = kKeyEmpty, key_match = kKeyEmpty;

    void left(int p1, int l1, int p2, int l2) {
        left_alignment_SG_stats_Border(s, codes1, p1, l1, codes2, p2, l2, key1, key2, key_match, ma, f);
    }
    void segment(int s1, int s2, int size) { tuple_stats(codes1, s1, codes2, s2, size, key1, key2, key_match, ma, f); }
    void middle(int p1, int l1, int p2, int l2) {
        alignment_SG_stats_Border_noflush(s, codes1, p1, l1, codes2, p2, l2, key1, key2, key_match, ma, f);
    }
    void right(int p1, int l1, int p2, int l2) {
        right_alignment_SG_stats_Border(s, codes1, p1, l1, codes2, p2, l2, key1, key2, key_match, ma, f);
    }
};

}  // namespace

void measure_alignment(const Settings& s, const uint8_t* codes1, const uint8_t* codes2, MA* ma, TrinucCounts* f) {
    MeasureWalk walk{s, codes1, codes2, ma, f};
    // Counts are added to what ma and f already hold, so measuring twice counts twice. An MA
    // without tuples adds nothing.
    walk_pieces(ma, walk);
}
