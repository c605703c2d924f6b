// Measuring an alignment region by region: the region path, pair and gap
// columns, the trinucleotide keys and counters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "align/measure.h"
#include "align/region_path.h"
#include "base/directtable.h"
#include "base/settings.h"
#include "records/records.h"
#include "sequence/codes.h"

#include "../support/codes.h"
#include "../support/ma_builder.h"

// The settings every case of this file starts from.
static Settings settings;

namespace {

class Measure : public ::testing::Test {
protected:
    void SetUp() override {
        settings = Settings();
        settings.delta = 6;
        f.trinuc_pairs = int_directtable(64, 64);
        clear_counters();
    }
    void clear_counters() {
        for (int i = 0; i < 64; ++i) {
            f.trinuc1[i] = f.trinuc2[i] = f.trinuc_match[i] = 0;
            for (int j = 0; j < 64; ++j) f.trinuc_pairs[i][j] = 0;
        }
    }
    void TearDown() override {
        free_directtable(f.trinuc_pairs);
        f.trinuc_pairs = nullptr;
        settings = Settings();
    }
    int pair_total() const {
        int n = 0;
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j) n += f.trinuc_pairs[i][j];
        return n;
    }
    TrinucCounts f;
};

struct RegionCase {
    const char* name;
    const char* seq1;
    const char* seq2;
    int left1, left2, right1, right2;
    std::vector<Seg> segs;
    int transitions, transversions, gaps, bases1, bases2, inserts1, inserts2;
};

TEST_F(Measure, RegionsCountTheirColumns) {
    const RegionCase cases[] = {
        // Lengths 0 and 3 between two tuples: three gap columns, one run.
        {"gap on the second sequence", "ACGTACGTAC", "ACGTAGGGCGTAC", 0, 0, 10, 13, {{0, 0, 5}, {5, 8, 5}},
         0, 0, 3, 0, 3, 0, 1},
        {"gap on the first sequence", "ACGTAGGGCGTAC", "ACGTACGTAC", 0, 0, 13, 10, {{0, 0, 5}, {8, 5, 5}},
         0, 0, 3, 3, 0, 1, 0},
        {"adjacent tuples", "ACGTACGTAC", "ACGTACGTAC", 0, 0, 10, 10, {{0, 0, 5}, {5, 5, 5}}, 0, 0, 0, 0, 0, 0, 0},
        {"middle region of pairs", "ACGTAAGTAC", "ACGTCGGTAC", 0, 0, 10, 10, {{0, 0, 4}, {6, 6, 4}}, 1, 1, 0, 0, 0,
         0, 0},
        // The left far cell prefers a gap (C over A costs more than A over A and a
        // gap), yet its pair is counted as a pair; the extra A then faces a gap.
        {"left far-end pair", "CATTTTT", "ATTTTT", 0, 0, 7, 6, {{2, 1, 5}}, 0, 1, 1, 1, 0, 1, 0},
        // A left region with no base on one sequence is not aligned at all.
        {"left region with one length 0", "ACGTA", "GGACGTA", 0, 0, 5, 7, {{0, 2, 5}}, 0, 0, 0, 0, 0, 0, 0},
        {"right region with one length 0", "ACGTATT", "ACGTA", 0, 0, 7, 5, {{0, 0, 5}}, 0, 0, 0, 0, 0, 0, 0},
        {"right region with a gap", "ACGTAACGTTACG", "ACGTAACGTACG", 0, 0, 13, 12, {{0, 0, 5}}, 0, 0, 1, 1, 0, 1, 0},
    };
    for (const RegionCase& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> c1 = codes(k.seq1), c2 = codes(k.seq2);
        MA* ma = make_ma(k.left1, k.left2, k.right1, k.right2, k.segs);
        measure_alignment(settings, c1.data(), c2.data(), ma, &f);
        EXPECT_EQ(ma->transitions, k.transitions);
        EXPECT_EQ(ma->transversions, k.transversions);
        EXPECT_EQ(ma->gaps, k.gaps);
        EXPECT_EQ(ma->insert_bases1, k.bases1);
        EXPECT_EQ(ma->insert_bases2, k.bases2);
        EXPECT_EQ(ma->inserts1, k.inserts1);
        EXPECT_EQ(ma->inserts2, k.inserts2);
        release_MA(ma);
    }
}

struct PathCase {
    const char* name;
    RegionKind kind;
    const char* seq1;
    const char* seq2;
    int pos1, len1, pos2, len2;
    std::vector<uint8_t> steps;
};

// The traceback's tie order decides where equal-scoring gaps go.
TEST_F(Measure, RegionPathFollowsTheTieOrder) {
    const PathCase cases[] = {
        // TT over T: the gap goes to the start of a middle region.
        {"middle tie", RegionKind::middle, "TT", "T", 0, 2, 0, 1, {kStepOpen1, kStepPairAfterGap}},
        {"middle 0 and 3", RegionKind::middle, "", "ACG", 0, 0, 0, 3, {kStepOpen2, kStepExtend2, kStepExtend2}},
        {"middle 3 and 0", RegionKind::middle, "ACG", "", 0, 3, 0, 0, {kStepOpen1, kStepExtend1, kStepExtend1}},
        {"middle empty", RegionKind::middle, "", "", 0, 0, 0, 0, {}},
        // Two openings score alike at the far cell: the one along the longer sequence wins.
        {"opening tie", RegionKind::middle, "GCA", "AAGC", 0, 3, 0, 4,
         {kStepPair, kStepPair, kStepPair, kStepOpen2}},
        // A right region that ends in a gap.
        {"right ends in a gap", RegionKind::right, "AC", "A", 0, 2, 0, 1, {kStepPair, kStepOpen1}},
        // The left region reads away from its right end: same bases, mirrored path,
        // but its far pair is always a pair.
        {"left far pair", RegionKind::left, "CA", "A", 2, 2, 1, 1, {kStepPair, kStepOpen1}},
        {"left tie", RegionKind::left, "TT", "T", 2, 2, 1, 1, {kStepPair, kStepOpen1}},
    };
    static constexpr RegionNames names{"test_region", "test_region"};
    for (const PathCase& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> c1 = codes(k.seq1), c2 = codes(k.seq2);
        c1.push_back(0), c2.push_back(0);  // never an empty array
        RegionPath p = region_path(settings, f.region_scratch, k.kind, c1.data(), k.pos1, k.len1, c2.data(), k.pos2, k.len2, names);
        std::vector<uint8_t> got(p.steps, p.steps + p.count);
        EXPECT_EQ(got, k.steps);
        EXPECT_EQ(p.start1, k.kind == RegionKind::left ? k.pos1 - k.len1 : k.pos1);
        EXPECT_EQ(p.start2, k.kind == RegionKind::left ? k.pos2 - k.len2 : k.pos2);
    }
}

// With a transversion dearer than two gap columns, A over C becomes a gap that
// turns from one sequence to the other: one run, one opening.
TEST_F(Measure, GapTurningBetweenSequencesIsOneRun) {
    settings.transversion_cost = -30;
    build_matrix_from_costs(settings);
    settings.score_matrix = settings.matrix;
    std::vector<uint8_t> c1 = codes("ACGTAAACGTA"), c2 = codes("ACGTACACGTA");
    MA* ma = make_ma(0, 0, 11, 11, {{0, 0, 5}, {6, 6, 5}});
    measure_alignment(settings, c1.data(), c2.data(), ma, &f);
    EXPECT_EQ(ma->gaps, 2);
    EXPECT_EQ(ma->insert_bases1, 1);
    EXPECT_EQ(ma->insert_bases2, 1);
    EXPECT_EQ(ma->inserts1 + ma->inserts2, 1);
    EXPECT_EQ(ma->inserts2, 1);  // the run opens with the second sequence's base
    EXPECT_EQ(ma->transversions, 0);
    release_MA(ma);
    // Two extensions score alike: the one along the longer sequence (the first one
    // at equal lengths) wins, and the run ends with the other sequence's opening.
    static constexpr RegionNames names{"test_region", "test_region"};
    std::vector<uint8_t> a = codes("AA"), b = codes("CA");
    RegionPath p = region_path(settings, f.region_scratch, RegionKind::left, a.data(), 2, 2, b.data(), 2, 2, names);
    EXPECT_EQ(std::vector<uint8_t>(p.steps, p.steps + p.count),
              (std::vector<uint8_t>{kStepPair, kStepExtend1, kStepOpen2}));
}

// A single tuple whose ends are the MA's ends: only the tuple's pair columns.
// Mismatches count by absolute position modulo 3 on each sequence, also on a
// reverse-strand record, whose first-sequence positions are already on the
// reverse complement.
TEST_F(Measure, SingleTupleCountsCodonPositions) {
    //                                     offsets 1, 5, 7 differ: C>T, C>A, T>C
    std::vector<uint8_t> c1 = codes("GGACGTACGTAC"), c2 = codes("TATGTAAGCAC");
    for (int reverse = 0; reverse < 2; ++reverse) {
        SCOPED_TRACE(reverse);
        MA* ma = make_ma(2, 1, 12, 11, {{2, 1, 10}});
        ma->reverse = static_cast<uint8_t>(reverse);
        measure_alignment(settings, c1.data(), c2.data(), ma, &f);
        EXPECT_EQ(ma->transitions, 2);
        EXPECT_EQ(ma->transversions, 1);
        EXPECT_EQ(ma->gaps, 0);
        // first-sequence positions 3, 7, 9; second-sequence positions 2, 6, 8
        EXPECT_EQ(ma->triplet_mutations[0], 2);
        EXPECT_EQ(ma->triplet_mutations[1], 1);
        EXPECT_EQ(ma->triplet_mutations[2], 0);
        EXPECT_EQ(ma->triplet_mutations2[0], 1);
        EXPECT_EQ(ma->triplet_mutations2[1], 0);
        EXPECT_EQ(ma->triplet_mutations2[2], 2);
        release_MA(ma);
    }
}

TEST_F(Measure, TrinucleotideCounters) {
    // AAA counts in the three single tables but not among the pairs.
    {
        std::vector<uint8_t> c = codes("AAAA");
        MA* ma = make_ma(0, 0, 4, 4, {{0, 0, 4}});
        measure_alignment(settings, c.data(), c.data(), ma, &f);
        EXPECT_EQ(f.trinuc1[0], 2);
        EXPECT_EQ(f.trinuc2[0], 2);
        EXPECT_EQ(f.trinuc_match[0], 2);
        EXPECT_EQ(pair_total(), 0);
        release_MA(ma);
    }
    // A base facing a gap is skipped: ACG and CGT span the T over a gap, while the
    // matching run restarts after the gap and never reaches three bases. Lowercase
    // bases count like uppercase ones.
    {
        clear_counters();
        std::vector<uint8_t> c1 = codes("ACTgt"), c2 = codes("AcGT");
        MA* ma = make_ma(0, 0, 5, 4, {{0, 0, 2}, {3, 2, 2}});
        measure_alignment(settings, c1.data(), c2.data(), ma, &f);
        const int acg = 0 * 16 + 1 * 4 + 2, cgt = 1 * 16 + 2 * 4 + 3;
        EXPECT_EQ(f.trinuc1[acg], 1);
        EXPECT_EQ(f.trinuc1[cgt], 1);
        EXPECT_EQ(f.trinuc2[acg], 1);
        EXPECT_EQ(f.trinuc2[cgt], 1);
        EXPECT_EQ(f.trinuc_pairs[acg][acg], 1);
        EXPECT_EQ(f.trinuc_pairs[cgt][cgt], 1);
        EXPECT_EQ(pair_total(), 2);
        int matches = 0;
        for (int v : f.trinuc_match) matches += v;
        EXPECT_EQ(matches, 0);
        EXPECT_EQ(ma->inserts1, 1);
        release_MA(ma);
    }
    // A mismatch empties the matching run: AAGAA against AACAA has no matching trinucleotide.
    {
        clear_counters();
        std::vector<uint8_t> c1 = codes("AAGAA"), c2 = codes("AACAA");
        MA* ma = make_ma(0, 0, 5, 5, {{0, 0, 5}});
        measure_alignment(settings, c1.data(), c2.data(), ma, &f);
        int matches = 0;
        for (int v : f.trinuc_match) matches += v;
        EXPECT_EQ(matches, 0);
        EXPECT_EQ(f.trinuc_pairs[0 * 16 + 0 * 4 + 2][0 * 16 + 0 * 4 + 1], 1);  // AAG with AAC
        release_MA(ma);
    }
}

}  // namespace
