/*
 * Checks the report that display_parameters and display_statistics write to standard error, mostly
 * as exact text. The fixture fills a run by hand with file sizes and base frequencies; its two
 * helpers each wrap one call in a stderr capture and return what was printed. Tests change the
 * settings first and call a helper afterwards, because the seeds and the text are built from the
 * settings as they stand at that moment.
 */
#include "output/report.h"

#include <gtest/gtest.h>

#include <string>

#include "base/directtable.h"
#include "base/settings.h"
#include "base/strand_counters.h"
#include "records/run_record.h"
#include "seeds/seed_set.h"
#include "sequence/seqfile.h"
#include "stats/scoring.h"

namespace {

const char kRule[] = "-------------------------------------------------------------------------------\n";

// Expected text for the default settings. The weights fit 2 bits for a # and 1 bit for an @: the
// first pattern has eight # and two @, so 18 bits over 12 characters. Matrix rows and columns
// follow the order A, C, G, T, which puts the transition cost -3 at A-G and C-T.
const char kSettingsTail[] =
    "* Parameters\n"
    "  seed[0]: pattern = \"###-#@-##@##\", weight = 18 bits, span = 12 bases\n"
    "  seed[1]: pattern = \"###--#-#--#-###\", weight = 18 bits, span = 15 bases\n"
    " original substitution costs (match,mismatch,transition,other) = 5,-4,-3,-4\n"
    "\t 5,-4,-3,-4\n"
    "\t-4, 5,-4,-3\n"
    "\t-3,-4, 5,-4\n"
    "\t-4,-3,-4, 5\n"
    "  gap costs (open,extend) = -16,-4\n"
    "  x-drop cost = 25\n"
    "  mutation rate = 25%\n"
    "  indels rate = 8%\n"
    "  tolerance  = 5%\n";

// Three first-file sequences (500, 300, 200 bp) and one second-file sequence.
class ReportTest : public ::testing::Test {
protected:
    RunRecord run;
    Settings& settings = run.settings;
    SeqFile first, second;

    void SetUp() override {
        first.chunk_count = 3;
        first.total = 1000;
        first.chunksize = {500, 300, 200};
        second.chunk_count = 1;
        second.total = 1234;
        second.chunksize = {1234};
        run.background_freq = double_directtable(2, 4);
        // One row per file, with columns in the order A, C, G, T: the first gives GC = 0.30 + 0.25
        // = 55%, the second 50%. The rows differ so that a figure taken from the wrong file shows.
        const double rows[2][4] = {{0.2, 0.3, 0.25, 0.25}, {0.25, 0.25, 0.25, 0.25}};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 4; ++j) run.background_freq[i][j] = rows[i][j];
        settings.file_count = 1;
        settings.file_name[0] = "one.fa";
        // With one input file both pointers name the same object; the two-file test redirects
        // file2.
        run.file1 = run.file2 = &first;
    }

    std::string parameters() {
        // Seeds are rebuilt on each call, before the capture starts, so the captured text comes
        // from display_parameters alone.
        run.seeds = seed_set_of(settings.seed_patterns);
        testing::internal::CaptureStderr();
        display_parameters(run);
        return testing::internal::GetCapturedStderr();
    }
    std::string statistics(const StrandCounters* f, const StrandCounters* r, long seconds = 0) {
        testing::internal::CaptureStderr();
        display_statistics(run, f, r, seconds);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(ReportTest, OneFileHeaderHasNoBlankLineBeforeParameters) {
    std::string expected = std::string("\n") + kRule +
                           "  DNA file : \"one.fa\", 3 chunk(s), (overall size : 1000 bp, GC: 55.00%)\n" +
                           kSettingsTail;
    EXPECT_EQ(parameters(), expected);
}

TEST_F(ReportTest, TwoFileHeaderDescribesBothFilesThenBlankLine) {
    settings.file_count = 2;
    settings.file_name[0] = "a.fa";
    settings.file_name[1] = "b.fa";
    run.file2 = &second;
    // The two file lines are punctuated differently: the second has no comma before its chunk
    // count and two blanks before GC. Both are part of the expected bytes.
    std::string expected = std::string("\n") + kRule +
                           "  first DNA file : \"a.fa\", 3 chunk(s), (overall size : 1000 bp, GC: 55.00%)\n"
                           "  second DNA file : \"b.fa\"  1 chunk(s), (overall size : 1234 bp,  GC: 50.00%)\n\n" +
                           kSettingsTail;
    EXPECT_EQ(parameters(), expected);
}

TEST_F(ReportTest, SelectedChunkNamesItsSizeWithTheWholeFileGc) {
    // The selection counts from 1, so 3 picks chunksize[2] = 200, while the GC share stays at the
    // 55% of the whole file.
    settings.selected_chunk = 3;
    std::string out = parameters();
    EXPECT_NE(out.find("  DNA file : \"one.fa\", 3 chunk(s), selected chunk: 3 (size : 200 bp, GC: 55.00%)\n"
                       "* Parameters\n"),
              std::string::npos)
        << out;
}

TEST_F(ReportTest, MatrixEntriesTakeAtLeastTwoCharacters) {
    // Short entries are padded on the left, so 0 prints as a blank and a digit, while -16 takes
    // its full three characters.
    settings.score_matrix[0][0] = 10;
    settings.score_matrix[0][1] = -16;
    settings.score_matrix[0][2] = 0;
    std::string out = parameters();
    EXPECT_NE(out.find("\t10,-16, 0,-4\n\t-4, 5,-4,-3\n"), std::string::npos) << out;
}

// Distinct values per counter so a swapped field shows.
void fill_counters(StrandCounters& f, int64_t base) {
    // With bases 0 and 100, the field given base + k prints a total of 100 + 2k, for instance 104
    // for single_hits. The time fields are left alone and are set by the test that needs them.
    f.keys_removed = base + 1;
    f.single_hits = base + 2;
    f.single_hit_tests = base + 3;
    f.single_hit_exts = base + 4;
    f.chains_built = base + 5;
    f.align_tested = base + 6;
    f.align_detected = base + 7;
    f.grouping_tests = base + 8;
    f.align_linked = base + 9;
    f.align_postpros = base + 10;
}

TEST_F(ReportTest, StatisticsWithSingleHitCriterion) {
    settings.hit_criterion = 1;
    settings.lambda = 0.25;
    settings.K = 0.0625;
    settings.rho = 135;
    settings.delta = 6;
    StrandCounters f, r;
    fill_counters(f, 0);
    fill_counters(r, 100);
    // Times are in microseconds, so 1500000 prints as 1.50s. The chain step adds 1.5 s and 0.5 s
    // from the two strands to 2.00s, which is 2 / 5 of T.
    f.time_preproc = 1000000;
    f.time_chain = 1500000;
    r.time_chain = 500000;
    f.time_align = 1000000;
    r.time_postpro = 1000000;  // T = 5 s
    const std::string expected =
        "* Statistical parameters\n"
        "  lambda = 0.25\n"
        "  K      = 0.0625\n"
        "  rho    = 135\n"
        "  delta  = 6\n"
        "  ----\n"
        "  # keys removed     =   f:        1   r:      101   total:      102 \n"
        "  -\n"
        "  # single hit       =   f:        2   r:      102   total:      104 \n"
        "  # single hit tests =   f:        3   r:      103   total:      106 \n"
        "  # single hit ext.s =   f:        4   r:      104   total:      108 \n"
        "  # chains built     =   f:        5   r:      105   total:      110 \n"
        "  # align. tested    =   f:        6   r:      106   total:      112 \n"
        "  # align. detected  =   f:        7   r:      107   total:      114 \n"
        "  -\n"
        "  # grouping tests   =   f:        8   r:      108   total:      116 \n"
        "  # align. linked    =   f:        9   r:      109   total:      118 \n"
        "  # align. postpros  =   f:       10   r:      110   total:      120 \n"
        "  ----\n"
        // 20% and 40% of the time truncate to 19 and 39 because of the 1e-6 guard.
        "  pre-proc. cpu-time =   f:    1.00s   r:    0.00s   total:    1.00s [19%]\n"
        "  ch./h.(+) cpu-time =   f:    1.50s   r:    0.50s   total:    2.00s [39%]\n"
        "  align.(-) cpu-time =   f:    1.00s   r:    0.00s   total:    1.00s [19%]\n"
        "  post-pro. cpu-time =   f:    0.00s   r:    1.00s   total:    1.00s [19%]\n"
        "     real-time spent = 42s\n";
    EXPECT_EQ(statistics(&f, &r, 42), expected);
}

// Criterion 2 drops the tests and ext.s lines and changes the chain label from ch./h.(+) to
// chain.(+). With no time measured the total is zero, and the shares must still print as 0%.
TEST_F(ReportTest, StatisticsWithoutSingleHitsAndIdleReverseStrand) {
    settings.hit_criterion = 2;
    StrandCounters f;
    fill_counters(f, 0);
    // A strand that did not run may come as nullptr or as a record of zeros.
    StrandCounters zero;
    // The casts give both entries one type, which the braced list needs for its element type to be
    // deduced.
    for (const StrandCounters* r : {static_cast<const StrandCounters*>(nullptr), static_cast<const StrandCounters*>(&zero)}) {
        std::string out = statistics(&f, r);
        EXPECT_EQ(out.find("single hit tests"), std::string::npos);
        EXPECT_EQ(out.find("single hit ext.s"), std::string::npos);
        EXPECT_NE(out.find("  # single hit       =   f:        2   r:        0   total:        2 \n"
                           "  # chains built     =   f:        5   r:        0   total:        5 \n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("  # align. postpros  =   f:       10   r:        0   total:       10 \n  ----\n"),
                  std::string::npos);
        // No measured time: 0.00s everywhere and 0% shares.
        EXPECT_NE(out.find("  pre-proc. cpu-time =   f:    0.00s   r:    0.00s   total:    0.00s [0%]\n"
                           "  chain.(+) cpu-time =   f:    0.00s   r:    0.00s   total:    0.00s [0%]\n"
                           "  align.(-) cpu-time =   f:    0.00s   r:    0.00s   total:    0.00s [0%]\n"
                           "  post-pro. cpu-time =   f:    0.00s   r:    0.00s   total:    0.00s [0%]\n"
                           "     real-time spent = 0s\n"),
                  std::string::npos)
            << out;
    }
}

TEST_F(ReportTest, AllChunksRunWritesOneStrandBlock) {
    settings.selected_chunk = 0;
    StrandCounters f, r;
    std::string out = statistics(&f, &r, 3);
    size_t pos = out.find("# keys removed");
    // Has to stop the test when nothing was found: from npos, pos + 1 wraps to 0, and the next
    // search would succeed on a text with no block at all.
    ASSERT_NE(pos, std::string::npos);
    EXPECT_EQ(out.find("# keys removed", pos + 1), std::string::npos);
    EXPECT_EQ(out.find("pre-proc.", out.find("pre-proc.") + 1), std::string::npos);
}

}  // namespace
