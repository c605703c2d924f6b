// A run on every processor writes what the sequential run (--threads 1) writes,
// alignments and report alike (times aside), whatever the options and however
// many threads compute at once.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "run_binary.h"

namespace {

const std::string kGolden = data_path("golden") + "/";
const std::string kPair = kGolden + "query.fa " + kGolden + "target.fa ";
const std::string kStaph = kGolden + "col_200k.fa.gz " + kGolden + "n315_200k.fa.gz ";
// over a thousand alignments: filtered and written in parts on every processor
const std::string kMany = data_path("repeats_a.fa") + " " + data_path("repeats_b.fa") + " -E 100000 ";

struct ThreadCase {
    const char* what;
    std::string args;
};

class Threads : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(Threads, EveryProcessorWritesWhatTheSequentialRunWrites) {
    const ThreadCase& c = GetParam();
    const RunResult one = run_trevo(c.args + " --threads 1");
    ASSERT_EQ(one.status, 0) << one.err;
    // the default (every processor), 2 and 3 threads, and the environment's cap
    const std::pair<const char*, const char*> runs[] = {
        {"", ""}, {"", " --threads 2"}, {"", " --threads 3"}, {"TREVO_THREADS=3 ", ""}};
    for (const auto& [env, option] : runs) {
        const RunResult many = run_trevo(c.args + option, env);
        ASSERT_EQ(many.status, 0) << many.err;
        EXPECT_TRUE(many.out == one.out) << c.what << " with '" << env << option << "': the alignments differ";
        EXPECT_EQ(without_times(many.err), without_times(one.err)) << c.what;
    }
}

// With both strands the two strands' warnings interleave as they happen, so the
// -O rows search one strand.
INSTANTIATE_TEST_SUITE_P(
    Runs, Threads,
    ::testing::Values(ThreadCase{"three query sequences, both strands", kPair + "-d 1"},
                      ThreadCase{"a multi-sequence file against itself", kGolden + "query.fa -d 5"},
                      ThreadCase{"single-hit criterion, sorted by second file", kPair + "-c 1 -s 25 -d 2"},
                      ThreadCase{"the -O limit reached in several chunks", kPair + "-O 2 -r 0 -d 0"},
                      ThreadCase{"the -O limit on the reverse strand", kPair + "-O 6 -r 1 -d 3"},
                      ThreadCase{"one long query: chains aligned side by side", kStaph + "-d 2"},
                      ThreadCase{"one long query reaching the -O limit", kStaph + "-O 3000 -r 0 -d 0"},
                      ThreadCase{"many alignments, full text", kMany + "-d 1"},
                      ThreadCase{"many alignments, PAF with its roles", kMany + "--format paf --cs"},
                      ThreadCase{"many alignments, track lines", kMany + "-d 4 -s 52"}),
    [](const ::testing::TestParamInfo<ThreadCase>& info) { return "case" + std::to_string(info.index); });

TEST(ThreadsSetting, RefusesWhatIsNotACountOfThreads) {
    expect_setting_refused(kPair + "-d 0", "TREVO_THREADS", "threads", {"0", "-2", "two", "4x", ""});
}

TEST(ThreadsSetting, TheOptionWinsOverTheEnvironment) {
    const RunResult r = run_trevo(kPair + "-d 0 --threads 2", "TREVO_THREADS=two ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(r.out.empty());
    for (const char* bad : {"0", "-2", "two", "4x"}) {
        const RunResult refused = run_trevo(kPair + "-d 0 --threads " + bad);
        EXPECT_NE(refused.err.find("\"--threads\" is "), std::string::npos) << bad << refused.err;
        EXPECT_TRUE(refused.out.empty()) << bad;
    }
}

}  // namespace
