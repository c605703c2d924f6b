// Repeats make the -O limit raise the threshold while chains are aligned side
// by side: every processor writes what the sequential run writes, alignments
// and report alike (times aside). The fixture (tests/data/make_repeats.py) has
// enough repeat copies that a launch period closes hundreds of chains, so they
// are aligned ahead of the -O counts and replayed in turn.
#include <gtest/gtest.h>

#include <string>

#include "run_binary.h"

namespace {

const std::string kRepeats = data_path("repeats_a.fa") + " " + data_path("repeats_b.fa") + " ";

struct RepeatCase {
    const char* what;
    std::string args;
    const char* prefix;
};

class OLimitWithRepeats : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(OLimitWithRepeats, EveryProcessorWritesWhatTheSequentialRunWrites) {
    const RepeatCase& c = GetParam();
    const RunResult one = run_trevo(kRepeats + c.args + " --threads 1");
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_NE(one.err.find("-O limit reached"), std::string::npos) << c.what << ": the limit is never reached";
    for (const char* threads : {" --threads 4", ""}) {
        const RunResult many = run_trevo(kRepeats + c.args + threads, c.prefix);
        ASSERT_EQ(many.status, 0) << many.err;
        EXPECT_TRUE(many.out == one.out) << c.what << threads << ": the alignments differ";
        EXPECT_EQ(without_times(many.err), without_times(one.err)) << c.what << threads;
    }
}

// One strand each: with both, the strands' warnings interleave as they happen.
INSTANTIATE_TEST_SUITE_P(
    Runs, OLimitWithRepeats,
    ::testing::Values(RepeatCase{"two raises, forward", "-r 0 -O 50 -d 2", ""},
                      RepeatCase{"one raise, reverse, full text", "-r 1 -O 300 -d 1", ""},
                      RepeatCase{"raises in a split scan", "-r 0 -O 100 -d 2", "TREVO_SCAN_SEGMENT=10000 "},
                      RepeatCase{"single hits and raises", "-r 0 -O 20 -c 1 -d 2", ""}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
