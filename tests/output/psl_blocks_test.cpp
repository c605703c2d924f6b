// The PSL block columns, and the agreement of the three consumers of one
// alignment path: measurement, text and blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "align/measure.h"
#include "base/directtable.h"
#include "base/settings.h"
#include "output/alignment_text.h"
#include "output/psl_blocks.h"
#include "records/records.h"
#include "sequence/codes.h"

#include "../support/codes.h"
#include "../support/ma_builder.h"
#include "../support/output_capture.h"

namespace {

// The settings every case of this file starts from.
Settings settings;

// The four block columns as the PSL writer asks for them.
std::string psl_columns(const uint8_t* c1, const uint8_t* c2, const MA* ma) {
    Capture cap(settings);
    const ::PslBlocks blocks = psl_blocks(settings, c1, c2, ma);
    display_PSL_blocks(settings.output_file, blocks, PslMode::block_count);
    std::fputs("\t", settings.output_file);
    display_PSL_blocks(settings.output_file, blocks, PslMode::block_sizes);
    std::fputs("\t", settings.output_file);
    display_PSL_blocks(settings.output_file, blocks, PslMode::first_starts);
    std::fputs("\t", settings.output_file);
    display_PSL_blocks(settings.output_file, blocks, PslMode::second_starts);
    std::fputs("\n", settings.output_file);
    return cap.text();
}

class PslBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        settings = Settings();
        settings.delta = 6;
    }
};

struct BlockCase {
    const char* name;
    const char* seq1;
    const char* seq2;
    int left1, left2, right1, right2;
    std::vector<Seg> segs;
    const char* columns;
};

TEST_F(PslBlocks, Columns) {
    const BlockCase cases[] = {
        {"one tuple", "TTACGTACGTAC", "GGGGGACGTACGTAC", 2, 5, 12, 15, {{2, 5, 10}}, "1\t10,\t2,\t5,\n"},
        {"tuples joined by pairs", "ACGTACGTACGT", "ACGTACGTACGT", 0, 0, 10, 10, {{0, 0, 4}, {6, 6, 4}},
         "1\t10,\t0,\t0,\n"},
        // Bases on the second sequence only: the second block starts at the second tuple.
        {"second-sequence bases between", "ACGTACGTAC", "ACGTAGGGCGTAC", 0, 0, 10, 13, {{0, 0, 5}, {5, 8, 5}},
         "2\t5,5,\t0,5,\t0,8,\n"},
        // A left region whose far pair is followed by a gap: the block of that pair
        // ends, the next one starts after the gap.
        {"left region ending in a gap", "CATTTTT", "ATTTTT", 0, 0, 7, 6, {{2, 1, 5}}, "2\t1,5,\t0,2,\t0,1,\n"},
        // A right region ending in a gap leaves no empty block behind.
        {"trailing gap", "TTTTTAC", "TTTTTA", 0, 0, 7, 6, {{0, 0, 5}}, "1\t6,\t0,\t0,\n"},
    };
    for (const BlockCase& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> c1 = codes(k.seq1), c2 = codes(k.seq2);
        MA* ma = make_ma(k.left1, k.left2, k.right1, k.right2, k.segs);
        EXPECT_EQ(psl_columns(c1.data(), c2.data(), ma), k.columns);
        release_MA(ma);
    }
}

TEST_F(PslBlocks, GapTurningBetweenSequencesSeparatesTwoBlocks) {
    settings.transversion_cost = -30;
    build_matrix_from_costs(settings);
    settings.score_matrix = settings.matrix;
    std::vector<uint8_t> c1 = codes("ACGTAAACGTA"), c2 = codes("ACGTACACGTA");
    MA* ma = make_ma(0, 0, 11, 11, {{0, 0, 5}, {6, 6, 5}});
    EXPECT_EQ(psl_columns(c1.data(), c2.data(), ma), "2\t5,5,\t0,6,\t0,6,\n");
    release_MA(ma);
}

// A random alignment drawn from a true one: its pair runs give the tuples, some
// kept and some left to the region programme.
struct RandomAlignment {
    std::string s1, s2;
    int left1, left2, right1, right2;
    std::vector<Seg> segs;
};

RandomAlignment random_alignment(std::mt19937& rng) {
    const char* letters = "ACGT";
    std::uniform_int_distribution<int> base(0, 3), pct(0, 99), run(1, 3), prefix(0, 20);
    RandomAlignment r;
    r.left1 = prefix(rng), r.left2 = prefix(rng);
    for (int k = 0; k < r.left1; ++k) r.s1 += letters[base(rng)];
    for (int k = 0; k < r.left2; ++k) r.s2 += letters[base(rng)];
    // Columns: 'P' pair, '1' first-sequence base over a gap, '2' the other way.
    std::string cols = "P";
    int n = 120 + pct(rng) * 2;
    while (static_cast<int>(cols.size()) < n) {
        int x = pct(rng);
        char kind = x < 6 ? '1' : x < 12 ? '2' : 'P';
        int len = kind == 'P' ? 1 : run(rng);
        cols.append(len, kind);
    }
    cols += "PP";
    // Pair runs of at least 4 columns may become tuples.
    int p1 = r.left1, p2 = r.left2, runstart = -1, run1 = 0, run2 = 0;
    auto close_run = [&](int end) {
        if (runstart >= 0 && end - runstart >= 4 && pct(rng) < 60) {
            int skip = pct(rng) % 2;  // sometimes the tuple leaves a pair to the programme
            r.segs.push_back({run1 + skip, run2 + skip, end - runstart - skip});
        }
        runstart = -1;
    };
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
        char kind = cols[i];
        if (kind == 'P') {
            if (runstart < 0) runstart = i, run1 = p1, run2 = p2;
            char b1 = letters[base(rng)];
            char b2 = pct(rng) < 15 ? letters[base(rng)] : b1;
            r.s1 += b1, r.s2 += b2;
            ++p1, ++p2;
        } else {
            close_run(i);
            if (kind == '1')
                r.s1 += letters[base(rng)], ++p1;
            else
                r.s2 += letters[base(rng)], ++p2;
        }
    }
    close_run(static_cast<int>(cols.size()));
    if (r.segs.empty()) r.segs.push_back({p1 - 1, p2 - 1, 1});
    r.right1 = p1, r.right2 = p2;
    for (int k = 0; k < 10; ++k) r.s1 += letters[base(rng)], r.s2 += letters[base(rng)];
    return r;
}

int gap_runs(const std::string& row) {
    int runs = 0;
    for (size_t i = 0; i < row.size(); ++i)
        if (row[i] == '-' && (i == 0 || row[i - 1] != '-')) ++runs;
    return runs;
}

std::string without_gaps(std::string row) {
    std::erase(row, '-');
    return row;
}

TEST_F(PslBlocks, MeasurementTextAndBlocksAgree) {
    std::mt19937 rng(20240611);
    TrinucCounts f;
    f.trinuc_pairs = int_directtable(64, 64);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        RandomAlignment r = random_alignment(rng);
        std::vector<uint8_t> c1 = codes(r.s1), c2 = codes(r.s2);
        MA* ma = make_ma(r.left1, r.left2, r.right1, r.right2, r.segs);
        measure_alignment(settings, c1.data(), c2.data(), ma, &f);

        std::string text;
        {
            Capture cap(settings);
            display_alignment(settings.output_file, settings, c1.data(), c2.data(), ma, 0);
            text = cap.text();
        }
        // Blocks of five rows and a blank line; keep the letter and match rows.
        std::string row1, match, row2;
        size_t at = 0;
        for (int line = 0; at < text.size(); ++line) {
            size_t nl = text.find('\n', at);
            std::string s = text.substr(at, nl - at);
            at = nl + 1;
            int k = line % 6;
            if (k == 1) row1 += s;
            if (k == 2) match += s;
            if (k == 3) row2 += s;
        }
        ASSERT_EQ(row1.size(), row2.size());
        ASSERT_EQ(row1.size(), match.size());
        const int L1 = r.right1 - r.left1, L2 = r.right2 - r.left2;
        EXPECT_EQ(static_cast<int>(row1.size()), L2 + ma->insert_bases1);
        EXPECT_EQ(without_gaps(row1), r.s1.substr(r.left1, L1));
        EXPECT_EQ(without_gaps(row2), r.s2.substr(r.left2, L2));
        EXPECT_EQ(std::count(row2.begin(), row2.end(), '-'), ma->insert_bases1);
        EXPECT_EQ(std::count(row1.begin(), row1.end(), '-'), ma->insert_bases2);
        EXPECT_EQ(ma->gaps, ma->insert_bases1 + ma->insert_bases2);
        // With the default costs a gap never turns between sequences, so each run
        // of dashes is one opening.
        EXPECT_EQ(gap_runs(row2), ma->inserts1);
        EXPECT_EQ(gap_runs(row1), ma->inserts2);
        EXPECT_EQ(std::count(match.begin(), match.end(), ':'), ma->transitions);
        EXPECT_EQ(std::count(match.begin(), match.end(), '.'), ma->transversions);

        // The blocks the text shows: maximal runs of pair columns.
        std::string sizes, q, t;
        long count = 0, size = 0, p1 = r.left1, p2 = r.left2, q0 = 0, t0 = 0, pairs = 0;
        for (size_t i = 0; i <= row1.size(); ++i) {
            bool pair = i < row1.size() && row1[i] != '-' && row2[i] != '-';
            if (pair && size == 0) q0 = p1, t0 = p2;
            if (pair) ++size, ++pairs;
            if (!pair && size > 0) {
                sizes += std::to_string(size) + ",", q += std::to_string(q0) + ",", t += std::to_string(t0) + ",";
                ++count;
                size = 0;
            }
            if (i < row1.size()) p1 += row1[i] != '-', p2 += row2[i] != '-';
        }
        EXPECT_EQ(pairs, L1 - ma->insert_bases1);
        EXPECT_EQ(psl_columns(c1.data(), c2.data(), ma), std::to_string(count) + "\t" + sizes + "\t" + q + "\t" + t + "\n");
        release_MA(ma);
    }
    free_directtable(f.trinuc_pairs);
    f.trinuc_pairs = nullptr;
}

}  // namespace
