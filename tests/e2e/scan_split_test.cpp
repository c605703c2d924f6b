// A scan split within a strand (TREVO_SCAN_SEGMENT: short segments forced)
// writes what the sequential run writes, alignments and report alike (times
// aside): both strands, the single-hit criterion, the -O limit, self comparison.
#include <gtest/gtest.h>

#include <string>

#include "run_binary.h"

namespace {

const std::string kGolden = data_path("golden") + "/";
const std::string kStaph = kGolden + "col_200k.fa.gz " + kGolden + "n315_200k.fa.gz ";
const std::string kSelf = kGolden + "col_200k.fa.gz ";

struct SplitCase {
    const char* what;
    std::string args;
    const char* segment;
};

class ScanSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ScanSplit, WritesWhatTheSequentialRunWrites) {
    const SplitCase& c = GetParam();
    const RunResult one = run_trevo(c.args + " --threads 1");
    ASSERT_EQ(one.status, 0) << one.err;
    const RunResult split = run_trevo(c.args + " --threads 3", std::string("TREVO_SCAN_SEGMENT=") + c.segment + " ");
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_TRUE(split.out == one.out) << c.what << ": the alignments differ";
    EXPECT_EQ(without_times(split.err), without_times(one.err)) << c.what;
}

// The -O rows search one strand: with both, the strands' warnings interleave as they happen.
INSTANTIATE_TEST_SUITE_P(
    Runs, ScanSplit,
    ::testing::Values(SplitCase{"both strands", kStaph + "-d 1", "30000"},
                      SplitCase{"single-hit criterion", kStaph + "-c 1 -d 2", "30000"},
                      SplitCase{"the -O limit reached", kStaph + "-O 3000 -r 0 -d 0", "30000"},
                      SplitCase{"the -O limit on the reverse strand, short segments", kStaph + "-O 2000 -r 1 -d 3",
                                "10000"},
                      SplitCase{"single hits and the -O limit: scanned in turn", kStaph + "-c 1 -O 3000 -r 0 -d 0",
                                "30000"},
                      SplitCase{"self comparison, forward", kSelf + "-r 0 -d 1", "7000"},
                      SplitCase{"self comparison, both strands, single hits", kSelf + "-r 2 -c 1 -d 2", "30000"}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return "case" + std::to_string(info.index); });

TEST(ScanSplitSetting, RefusesWhatIsNotALength) {
    expect_setting_refused(kGolden + "query.fa " + kGolden + "target.fa -d 0", "TREVO_SCAN_SEGMENT", "positions",
                           {"-1", "many", "3x"});
}

}  // namespace
