/*
 * Pins the text that display_MA_list writes for display numbers 0 to 5, and checks
 * triplet_probability and the masked-base counters. The fixture builds a run by hand, with two
 * small sequence files and statistics that let e-values be worked out on paper. A test chains
 * records with list_of, adjusts settings and calls written, which sends one format into a memory
 * buffer and returns the text. Settings are shared by the whole fixture, so a change made inside a
 * test holds for its later calls to written.
 */
#include "output/formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/settings.h"
#include "output/format_table.h"
#include "output/format_writers.h"
#include "records/records.h"
#include "records/run_record.h"
#include "sequence/seqfile.h"

#include "../support/ma_builder.h"

namespace {

// Forward record at the very start of sequence A: 100 pairs, 3 mismatches.
const ma_spec kForward{.left1 = 0, .left2 = 0, .right1 = 100, .right2 = 100, .score = 20, .chunk1 = 0, .reverse = 0,
                       .segs = {{0, 0, 100}}, .transitions = 2, .transversions = 1, .gaps = 0, .insert_bases1 = 0,
                       .inserts1 = 0, .triplet = {1, 1, 1}, .entropy = 1.5f};
// Reverse record on A (N1 = 500) with two first-file bases facing a gap between
// its two segments; a measured entropy of -0 must print as 0.
const ma_spec kReverse{.left1 = 0, .left2 = 200, .right1 = 100, .right2 = 298, .score = 30, .chunk1 = 0, .reverse = 1,
                       .segs = {{0, 200, 50}, {52, 250, 48}}, .transitions = 1, .transversions = 2, .gaps = 2,
                       .insert_bases1 = 2, .inserts1 = 1, .triplet = {0, 0, 0}, .entropy = -0.0f};

const char kHeader2[] =
    "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap openings, q. start, q. end, "
    "s. start, s. end, e-value, bit score\n";
const char kHeader3[] = "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit score\te-value\n";
const char kHeader4[] =
    "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit score\te-value\t%identity\n";

// First file: A (500 bp) and B (300 bp); second file: T1 (1000 bp). With K = 1
// and lambda = ln 2 the bit score equals the score and E = n * m / 2^score.
class FormatsTest : public ::testing::Test {
protected:
    RunRecord run;
    Settings& settings = run.settings;
    std::vector<MA*> records;

    void SetUp() override {
        auto files = std::make_unique<SeqFile[]>(2);
        SeqFile& first = files[0];
        SeqFile& second = files[1];
        // With these two values a score of 20 on A gives E = 500 * 1000 / 2^20 = 0.476837, the
        // figure in the expected lines.
        settings.K = 1.0;
        settings.lambda = std::log(2.0);
        // Non-zero makes n the length of the record's own sequence, not of the sequence with this
        // number: the record on B in the track line test gets 300 * 1000 / 2^20 = 0.29 while this
        // stays 1.
        settings.selected_chunk = 1;
        settings.file_count = 2;

        first.chunk_count = 2;
        first.total = 800;
        first.chunkname = {"A", "B"};
        first.chunksize = {500, 300};
        first.chunkstart = {0, 500};
        first.data.resize(800);
        for (int i = 0; i < 800; ++i) first.data[i] = static_cast<uint8_t>(i % 4);
        // Soft-masked and N bases inside the forward record's range, one just after it.
        first.data[5] = 16;   // a
        // Counts as both, so the forward PSL line expects 3 lowercase bases (5, 7, 99) and 2 Ns
        // (7, 50).
        first.data[7] = 22;   // n: lowercase and N
        first.data[50] = 6;   // N
        first.data[99] = 17;  // c
        first.data[100] = 16;

        second.chunk_count = 1;
        second.total = 1000;
        second.chunkname = {"T1"};
        second.chunksize = {1000};
        second.chunkstart = {0};
        second.data.resize(1000);
        for (int i = 0; i < 1000; ++i) second.data[i] = static_cast<uint8_t>(i % 4);

        // The reverse strand is filled separately and has its own marks: an N at 10 inside the
        // reverse record's range, and a lowercase N at 100 just past its end. The reverse PSL line
        // therefore expects 0 lowercase bases and 1 N, where counting in data would give 3 and 2.
        run.data_rev.assign(800, 0);
        for (int i = 0; i < 800; ++i) run.data_rev[i] = static_cast<uint8_t>(3 - i % 4);
        run.data_rev[10] = 6;
        run.data_rev[100] = 22;

        // The run takes over both files here, so first and second are moved from and must not be
        // used afterwards.
        run.own_files(std::make_unique<SeqFile>(std::move(first)), std::make_unique<SeqFile>(std::move(second)));
    }
    void TearDown() override {
        for (MA* ma : records) release_MA(ma);
    }

    // Builds the records as one list, in order.
    MA* list_of(const std::vector<ma_spec>& specs) {
        MA* head = nullptr;
        // Points at the slot for the next record, first head and then the next field of the last
        // record. This keeps the order of specs without a special case for the first one; empty
        // specs return null.
        MA** link = &head;
        for (const ma_spec& s : specs) {
            MA* ma = make_ma(s);
            records.push_back(ma);
            *link = ma;
            link = &ma->next;
        }
        return head;
    }

    std::string written(MA* list, int mode) {
        char* buf = nullptr;
        size_t len = 0;
        settings.output_file = open_memstream(&buf, &len);
        display_MA_list(run, list, format_by_display_number(mode));
        // Closing flushes the stream and brings buf and len up to date, so it has to come before
        // the string is built. The buffer is then the caller's to free.
        std::fclose(settings.output_file);
        settings.output_file = nullptr;
        std::string out(buf, len);
        std::free(buf);
        return out;
    }
};

// Reverse positions run along the reverse strand, so 0 to 100 on A (500 bp) becomes 500-401 in
// format 0, 401 to 500 in formats 2 and 3, and the half-open 400 to 500 in format 4. Identity is
// taken over alignment columns: the reverse record has 98 pairs and 2 gap columns, and its 3
// mismatches leave 95 of 100, hence 95.00.
TEST_F(FormatsTest, CoordinateConventionsOfEachFormat) {
    MA* list = list_of({kForward, kReverse});
    struct Case {
        int mode;
        std::string expected;
    } cases[] = {
        {0,
         "*(1-100)(1-100) Ev: 0.476837 s: 100/100 f\n"
         "*(500-401)(201-298) Ev: 0.000465661 s: 100/98 r\n"},
        {2, std::string(kHeader2) +
                "A\tT1\t97.00\t100\t3\t0\t1\t100\t1\t100\t0.48\t20\n"
                "A\tT1\t95.00\t100\t3\t1\t401\t500\t298\t201\t0.00047\t30\n"},
        {3, std::string(kHeader3) +
                "1\t100\t1\t100\t100\t100\tf\t20\t0.476837\n"
                "401\t500\t201\t298\t100\t98\tr\t30\t0.000465661\n"},
        {4, std::string(kHeader4) +
                "track name=\"A\" description=\"empty\"\n"
                "A\t0\t100\t+\t0\t100\t20\t0.48\t97.00\n"
                "A\t400\t500\t-\t200\t298\t30\t0.00047\t95.00\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(written(list, c.mode), c.expected) << "format " << c.mode;
}

// Track lines depend on a record, so format 4 gives just its column header here and format 5
// nothing at all.
TEST_F(FormatsTest, EmptyListWritesOnlyTheHeaderLines) {
    const std::string expected[6] = {"", "", kHeader2, kHeader3, kHeader4, ""};
    for (int mode = 0; mode <= 5; ++mode) EXPECT_EQ(written(nullptr, mode), expected[mode]) << "format " << mode;
}

TEST_F(FormatsTest, OutputLimitStopsTheListButKeepsIt) {
    MA* list = list_of({kForward, kReverse});
    settings.max_output = 1;
    EXPECT_EQ(written(list, 2), std::string(kHeader2) + "A\tT1\t97.00\t100\t3\t0\t1\t100\t1\t100\t0.48\t20\n");
    EXPECT_EQ(written(list, 0), "*(1-100)(1-100) Ev: 0.476837 s: 100/100 f\n");
    ASSERT_NE(list->next, nullptr);
}

// The sequences A, B, A give three track lines: a line depends on the change from the preceding
// record, so coming back to A repeats its line.
TEST_F(FormatsTest, TrackLineWheneverTheFirstFileSequenceChanges) {
    ma_spec onB = kForward;
    onB.chunk1 = 1;
    std::string out = written(list_of({kForward, onB, kReverse}), 4);
    EXPECT_EQ(out, std::string(kHeader4) +
                       "track name=\"A\" description=\"empty\"\n"
                       "A\t0\t100\t+\t0\t100\t20\t0.48\t97.00\n"
                       "track name=\"B\" description=\"empty\"\n"
                       "B\t0\t100\t+\t0\t100\t20\t0.29\t97.00\n"
                       "track name=\"A\" description=\"empty\"\n"
                       "A\t400\t500\t-\t200\t298\t30\t0.00047\t95.00\n");
}

TEST_F(FormatsTest, EvalueQueryLengthFollowsChunkSelection) {
    MA* list = list_of({kForward});
    settings.selected_chunk = 1;  // n = 500, the record's sequence
    EXPECT_EQ(written(list, 0), "*(1-100)(1-100) Ev: 0.476837 s: 100/100 f\n");
    settings.selected_chunk = 0;  // n = 800, the whole first file
    EXPECT_EQ(written(list, 0), "*(1-100)(1-100) Ev: 0.762939 s: 100/100 f\n");
}

// The value is g! / (c0! c1! c2! 3^g), with g the sum of the counts. For 3, 1, 0 that is 24 / 6 =
// 4 arrangements out of 3^4 = 81; with no mutations it is 1.
TEST(TripletProbability, MultinomialOverCodonPositions) {
    struct Case {
        int c0, c1, c2;
        long double expected;
    } cases[] = {
        {0, 0, 0, 1.0L}, {1, 0, 0, 1.0L / 3}, {1, 1, 1, 6.0L / 27}, {2, 0, 0, 1.0L / 9}, {3, 1, 0, 4.0L / 81},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(static_cast<double>(triplet_probability(c.c0, c.c1, c.c2)), static_cast<double>(c.expected),
                    1e-15)
            << c.c0 << "," << c.c1 << "," << c.c2;
    // Counts whose g!/3^g leaves the extended range still give the probability,
    // compared through lgamma: 3000!/(1000!^3 * 3^3000) and an unbalanced case.
    const int large[][3] = {{1000, 1000, 1000}, {2500, 10, 0}, {700, 700, 700}};
    for (const auto& c : large) {
        long double p = triplet_probability(c[0], c[1], c[2]);
        int g = c[0] + c[1] + c[2];
        double expected = std::lgamma(g + 1.0) - std::lgamma(c[0] + 1.0) - std::lgamma(c[1] + 1.0) -
                          std::lgamma(c[2] + 1.0) - g * std::log(3.0);
        ASSERT_GT(p, 0.0L) << c[0] << "," << c[1] << "," << c[2];
        // The logarithm is taken in long double before the cast, since 2500, 10, 0 gives about
        // 1e-1170, which a double cannot hold.
        EXPECT_NEAR(static_cast<double>(std::log(p)), expected, 1e-6) << c[0] << "," << c[1] << "," << c[2];
    }
}

// Code 22 counts in both results and 31 only as lowercase. A length of zero or below must give 0,
// as the last two rows ask.
TEST(MaskedBaseCounts, CountOnlyTheGivenRange) {
    const uint8_t codes[] = {0, 16, 6, 22, 31, 3, 6};
    struct Case {
        int pos, count, lower, n;
    } cases[] = {{0, 7, 3, 3}, {1, 3, 2, 2}, {4, 1, 1, 0}, {6, 1, 0, 1}, {2, 0, 0, 0}, {2, -3, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(count_lowercase(codes, c.pos, c.count), c.lower) << c.pos << "+" << c.count;
        EXPECT_EQ(count_N(codes, c.pos, c.count), c.n) << c.pos << "+" << c.count;
    }
}

TEST_F(FormatsTest, PositionsStatisticsThenAlignmentText) {
    std::string out = written(list_of({kForward, kReverse}), 1);
    const std::string forward_head =
        "*(1-100)(1-100) Ev: 0.476837 s: 100/100 f\n"
        "* \"A\" (500 bp) / \"T1\" (1000 bp)\n"
        "* score = 20 : bitscore = 20.00\n"
        "* mutations per triplet 1, 1, 1 (2.22e-01) | ts : 2 tv : 1 | entropy : 1.5\n\n";
    const std::string reverse_head =
        "*(500-401)(201-298) Ev: 0.000465661 s: 100/98 r\n"
        "* \"A\" (500 bp) / \"T1\" (1000 bp)\n"
        "* score = 30 : bitscore = 30.00\n"
        "* mutations per triplet 0, 0, 0 (1.00e+00) | ts : 1 tv : 2 | entropy : 0\n\n";
    ASSERT_EQ(out.compare(0, forward_head.size(), forward_head), 0) << out;
    size_t rev = out.find(reverse_head);
    ASSERT_NE(rev, std::string::npos) << out;
    // Each record's alignment text follows its statistics and ends with a blank line.
    std::string text = out.substr(forward_head.size(), rev - forward_head.size());
    EXPECT_NE(text.find('|'), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    EXPECT_GT(out.size(), rev + reverse_head.size());
}

// The reverse line's 95 comes from 98 pairs less 3 mismatches, and its 1 and 2 are one gap of two
// first-file bases. Its query range 400 to 500 is given on the forward strand, while the block
// starts 0 and 52 stay in reverse strand positions.
TEST_F(FormatsTest, PslLinesWithBlocks) {
    MA* list = list_of({kForward, kReverse});
    const std::string forward_tail = "\tT1\t1000\t0\t100\t1\t100,\t0,\t0,\n";
    const std::string reverse_tail = "\tT1\t1000\t200\t298\t2\t50,48,\t0,52,\t200,250,\n";
    // qSize is the selected sequence's length with -S non-zero, the whole first file's with -S 0.
    settings.selected_chunk = 1;
    EXPECT_EQ(written(list, 5), "track name=\"A\" description=\"empty\"\n"
                                "97\t3\t3\t2\t0\t0\t0\t0\t+\tA\t500\t0\t100" +
                                    forward_tail + "95\t3\t0\t1\t1\t2\t0\t0\t-\tA\t500\t400\t500" + reverse_tail);
    // Only qSize moves, from 500 to 800. The reverse range is still turned around with A's own
    // 500, giving 400 to 500 and not 700 to 800.
    settings.selected_chunk = 0;
    EXPECT_EQ(written(list, 5), "track name=\"A\" description=\"empty\"\n"
                                "97\t3\t3\t2\t0\t0\t0\t0\t+\tA\t800\t0\t100" +
                                    forward_tail + "95\t3\t0\t1\t1\t2\t0\t0\t-\tA\t800\t400\t500" + reverse_tail);
}

}  // namespace
