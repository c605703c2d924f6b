// The memory plan: a run within a budget just large enough for one search at a
// time (no searches side by side, no split scan) writes what the unbounded run
// writes; a budget too small for one query sequence's search stops the run at
// the start with the memory it needs, and that much is enough.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "run_binary.h"

namespace {

const std::string kGolden = data_path("golden") + "/";
const std::string kStaph = kGolden + "col_200k.fa.gz " + kGolden + "n315_200k.fa.gz ";
const std::string kPieces = data_path("target_pieces.fa") + " " + kGolden + "target.fa ";

// The --memory value the refusal of `args` with a 1-byte budget asks for.
std::string needed_memory(const std::string& args) {
    const RunResult refused = run_trevo(args + " --memory 1");
    EXPECT_EQ(refused.status, 1) << refused.err;
    std::smatch m;
    const std::regex asked(R"(give --memory ([0-9]+M) or more)");
    EXPECT_TRUE(std::regex_search(refused.err, m, asked)) << refused.err;
    return m.size() > 1 ? m[1].str() : std::string("1");
}

struct PlanCase {
    const char* what;
    std::string args;
    const char* prefix;  // the environment: a forced split, or many threads
};

class MemoryPlanRuns : public ::testing::TestWithParam<PlanCase> {};

TEST_P(MemoryPlanRuns, TheLeastBudgetWritesWhatTheUnboundedRunWrites) {
    const PlanCase& c = GetParam();
    const RunResult roomy = run_trevo(c.args, c.prefix);
    ASSERT_EQ(roomy.status, 0) << roomy.err;
    ASSERT_FALSE(roomy.out.empty());
    const std::string least = needed_memory(c.args);
    const RunResult tight = run_trevo(c.args + " --memory " + least, c.prefix);
    ASSERT_EQ(tight.status, 0) << "--memory " << least << "\n" << tight.err;
    EXPECT_TRUE(tight.out == roomy.out) << c.what << ": the alignments differ";
    EXPECT_EQ(without_times(tight.err), without_times(roomy.err)) << c.what;
}

// The -O row searches one strand: with both, the strands' warnings interleave as they happen.
INSTANTIATE_TEST_SUITE_P(
    Runs, MemoryPlanRuns,
    ::testing::Values(PlanCase{"many query sequences, side by side unless the budget is tight", kPieces + "-d 2",
                               "TREVO_BATCH_BASES=0 "},
                      PlanCase{"a split scan unless the budget is tight", kStaph + "-d 1 --threads 4",
                               "TREVO_SCAN_SEGMENT=30000 "},
                      PlanCase{"the -O limit, split unless tight", kStaph + "-O 3000 -r 0 -d 0 --threads 4",
                               "TREVO_SCAN_SEGMENT=30000 "}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return "case" + std::to_string(info.index); });

TEST(MemoryPlan, ABudgetTooSmallForOneSearchStopsAtTheStartWithWhatItNeeds) {
    const std::string dir = scratch_dir() + "/memory_refusal";
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/hits.txt";
    write_file(out, "earlier\n");
    const RunResult r = run_trevo(kStaph + "-d 2 -o " + out + " --memory 20M");
    EXPECT_EQ(r.status, 1);
    const std::regex message(
        R"(\* Error : the search of query sequence "[^"]+" \(200000 bp\) needs about [0-9]+ MB of memory )"
        R"(\([0-9]+ MB for its seed index and diagonal tables, [0-9]+ MB for the loaded files and work buffers\), )"
        R"(more than the budget of 20 MB \(--memory\): give --memory [0-9]+M or more, or cut the sequence into )"
        R"(pieces)");
    EXPECT_TRUE(std::regex_search(r.err, message)) << r.err;
    EXPECT_EQ(r.err.find("real-time spent"), std::string::npos) << "the search started";
    EXPECT_EQ(read_file(out), "earlier\n");
#ifndef TREVO_SANITIZED  // the sanitizers reserve more address space than the limit leaves
    // under an address-space limit the default budget is half of it
    const RunResult limited = run_trevo(kStaph + "-d 2", "ulimit -v 60000; ");
    EXPECT_EQ(limited.status, 1);
    EXPECT_NE(limited.err.find("(a share of the memory the process may use): give --memory"), std::string::npos)
        << limited.err;
#endif
}

}  // namespace
