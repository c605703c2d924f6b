// The alignments kept for the final sort, written to a temporary file as sorted
// runs beyond their share and folded back at the end: every format, order and
// limit writes what the run that holds them all writes, on one thread and on
// four, and no file is left in TMPDIR however the run ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_binary.h"

namespace {

// The repeat fixture's sequence cut into pieces of `length` bases, as a FASTA file.
std::string cut_fixture(const std::string& name, size_t length) {
    const std::string text = read_file(data_path(name + ".fa"));
    std::string bases;
    for (size_t at = text.find('\n') + 1; at < text.size(); ++at)
        if (text[at] != '\n') bases += text[at];
    std::string fasta;
    for (size_t k = 0; k * length < bases.size(); ++k)
        fasta += ">" + name + "_" + std::to_string(k) + "\n" + bases.substr(k * length, length) + "\n";
    const std::string p = scratch_dir() + "/" + name + "_pieces.fa";
    write_file(p, fasta);
    return p;
}

// Twenty query sequences of 3 kb against four second-file sequences of 15 kb, cut
// from the repeat fixture: hundreds of alignments over twenty folds of the result
// list, whose orders by second-file sequence interleave the folds.
std::string pieces() {
    static const std::string files = cut_fixture("repeats_a", 3000) + " " + cut_fixture("repeats_b", 15000) + " ";
    return files;
}

// A TMPDIR of the test's own, empty.
std::string fresh_tmpdir(const std::string& name) {
    const std::string dir = scratch_dir() + "/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

bool is_empty_dir(const std::string& dir) { return std::filesystem::is_empty(dir); }

struct SpillCase {
    const char* what;
    const char* args;
    const char* prefix;
};

class ResultSpillRuns : public ::testing::TestWithParam<SpillCase> {};

// TREVO_RESULT_SPILL_BYTES=1 writes the list out after every fold.
TEST_P(ResultSpillRuns, WritesWhatTheRunHoldingEveryAlignmentWrites) {
    const SpillCase& c = GetParam();
    for (const char* threads : {" --threads 1", " --threads 4"}) {
        const std::string args = pieces() + c.args + threads;
        const RunResult held = run_trevo(args, c.prefix);
        ASSERT_EQ(held.status, 0) << held.err;
        ASSERT_GT(lines_of(held.out).size(), 20u) << c.what;
        const std::string tmp = fresh_tmpdir("spill_runs");
        const RunResult spilled =
            run_trevo(args, std::string(c.prefix) + "TMPDIR=" + tmp + " TREVO_RESULT_SPILL_BYTES=1 ");
        ASSERT_EQ(spilled.status, 0) << spilled.err;
        EXPECT_TRUE(spilled.out == held.out) << c.what << threads << ": the output differs";
        EXPECT_EQ(without_times(spilled.err), without_times(held.err)) << c.what << threads;
        EXPECT_TRUE(is_empty_dir(tmp)) << c.what << threads << ": a temporary file is left";
        // a run whose share is a few records' spills every few folds
        const RunResult some = run_trevo(args, std::string(c.prefix) + "TMPDIR=" + tmp + " TREVO_RESULT_SPILL_BYTES=4000 ");
        EXPECT_TRUE(some.out == held.out) << c.what << threads << ": the output differs (runs of several folds)";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ResultSpillRuns,
    ::testing::Values(SpillCase{"-d 0", "-d 0", ""}, SpillCase{"-d 1", "-d 1", ""}, SpillCase{"-d 2", "-d 2", ""},
                      SpillCase{"-d 3", "-d 3", ""}, SpillCase{"-d 4", "-d 4", ""}, SpillCase{"-d 5", "-d 5", ""},
                      SpillCase{"paf", "--format paf --cs", ""}, SpillCase{"sam", "--format sam", ""},
                      SpillCase{"one query at a time", "-d 2", "TREVO_BATCH_BASES=0 "},
                      SpillCase{"-O (one strand: the strands' warnings interleave as they come)", "-d 2 -O 40 -r 0", ""}, SpillCase{"-N", "--format sam -N 3", ""}),
    [](const ::testing::TestParamInfo<SpillCase>& info) { return "case" + std::to_string(info.index); });

// The orders of -s: by query, by second-file sequence, merged by score, and
// blocks reordered at the end (-s 51's query lists are not in the order of their
// merge: the runs are folded back at the first of them, and nothing more is spilled).
INSTANTIATE_TEST_SUITE_P(Orders, ResultSpillRuns,
                         ::testing::Values(SpillCase{"-s 0", "-d 2 -s 0", ""}, SpillCase{"-s 14", "-d 2 -s 14", ""},
                                           SpillCase{"-s 26", "-d 2 -s 26", ""}, SpillCase{"-s 43", "-d 2 -s 43", ""},
                                           SpillCase{"-s 51", "-d 2 -s 51", ""}, SpillCase{"-s 65", "-d 2 -s 65", ""},
                                           SpillCase{"-s 80", "-d 2 -s 80", ""}),
                         [](const ::testing::TestParamInfo<SpillCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// The merge of a split run folds the parts' lists as the search folds its own.
TEST(ResultSpill, AMergeWritesWhatTheWholeRunWrites) {
    const std::string dir = fresh_tmpdir("spill_merge");
    const RunResult whole = run_trevo(pieces() + "--format sam");
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::string parts;
    for (int k = 1; k <= 3; ++k) {
        const std::string part = dir + "/part" + std::to_string(k) + ".trp";
        const RunResult r = run_trevo(pieces() + "--format sam --part " + std::to_string(k) + "/3 -o " + part);
        ASSERT_EQ(r.status, 0) << r.err;
        parts += " " + part;
    }
    const RunResult merged = run_trevo(pieces() + "--format sam --merge" + parts, "TREVO_RESULT_SPILL_BYTES=1 ");
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_TRUE(merged.out == whole.out) << "the merged output differs";
}

TEST(ResultSpill, AFailedRunLeavesNoTemporaryFile) {
    const std::string tmp = fresh_tmpdir("spill_failure");
    // the output fails after the runs were written
    const RunResult full = run_trevo(pieces() + "-d 2 -o /dev/full", "TMPDIR=" + tmp + " TREVO_RESULT_SPILL_BYTES=1 ");
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_TRUE(is_empty_dir(tmp));
    // a TMPDIR that cannot hold the runs stops the run with a message, and no output
    const RunResult nowhere = run_trevo(pieces() + "-d 2", "TMPDIR=" + tmp + "/missing TREVO_RESULT_SPILL_BYTES=1 ");
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.err.find("could not create the temporary file of alignments in \"" + tmp + "/missing\""),
              std::string::npos)
        << nowhere.err;
    EXPECT_TRUE(nowhere.out.empty());
    const RunResult bad = run_trevo(pieces() + "-d 2", "TREVO_RESULT_SPILL_BYTES=some ");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("TREVO_RESULT_SPILL_BYTES=\"some\" is not a number of bytes"), std::string::npos) << bad.err;
}

}  // namespace
