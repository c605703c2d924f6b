// A scan split within a strand (TREVO_SCAN_SEGMENT: short segments forced)
// writes what the sequential run writes, alignments and report alike (times
// aside): both strands, the single-hit criterion, the -O limit, self comparison,
// random and repeated sequences. The segments align the chains they close while
// they scan: the report's grouping counts show an alignment list in another order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "run_binary.h"

namespace {

const std::string kGolden = data_path("golden") + "/";
const std::string kStaph = kGolden + "col_200k.fa.gz " + kGolden + "n315_200k.fa.gz ";
const std::string kSelf = kGolden + "col_200k.fa.gz ";
const std::string kRepeats = data_path("repeats_a.fa") + " " + data_path("repeats_b.fa") + " ";

// Two random sequences of 150 kb with a few diverged copies between them: mostly
// chance chains, closed and aligned by the segments that made them.
std::string random_pair() {
    const std::string a = scratch_dir() + "/split_random_a.fa", b = scratch_dir() + "/split_random_b.fa";
    uint64_t x = 88172645463325252ull;
    auto base = [&x] {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return "ACGT"[x % 4];
    };
    std::string s1, s2;
    for (int i = 0; i < 150000; ++i) s1 += base();
    for (int i = 0; i < 150000; ++i) s2 += base();
    for (int k = 0; k < 6; ++k) {
        std::string copy = s1.substr(20000 * static_cast<size_t>(k) + 3000, 4000);
        for (char& c : copy)
            if (x % 10 == 0) c = base();
            else base();
        s2.replace(24000 * static_cast<size_t>(k) + 5000, copy.size(), copy);
    }
    write_file(a, ">a\n" + s1 + "\n");
    write_file(b, ">b\n" + s2 + "\n");
    return a + " " + b + " ";
}

struct SplitCase {
    const char* what;
    std::string args;
    const char* segment;
};

class ScanSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ScanSplit, WritesWhatTheSequentialRunWrites) {
    const SplitCase& c = GetParam();
    const std::string args = c.args.rfind("RANDOM ", 0) == 0 ? random_pair() + c.args.substr(7) : c.args;
    const RunResult one = run_trevo(args + " --threads 1");
    ASSERT_EQ(one.status, 0) << one.err;
    // segments side by side on 3 and 8 processors (rounds of 1 and 2 a strand)
    for (const char* threads : {" --threads 3", " --threads 8"}) {
        const RunResult split = run_trevo(args + threads, std::string("TREVO_SCAN_SEGMENT=") + c.segment + " ");
        ASSERT_EQ(split.status, 0) << split.err;
        EXPECT_TRUE(split.out == one.out) << c.what << threads << ": the alignments differ";
        EXPECT_EQ(without_times(split.err), without_times(one.err)) << c.what << threads;
    }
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
                      SplitCase{"self comparison, both strands, single hits", kSelf + "-r 2 -c 1 -d 2", "30000"},
                      SplitCase{"random sequences, both strands", "RANDOM -d 1", "20000"},
                      SplitCase{"repeats, both strands", kRepeats + "-d 1", "7000"},
                      SplitCase{"repeats, the -O limit raised", kRepeats + "-r 0 -O 100 -d 2", "7000"},
                      SplitCase{"repeats, the -O limit on the reverse strand", kRepeats + "-r 1 -O 300 -d 1", "5000"}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return "case" + std::to_string(info.index); });

TEST(ScanSplitSetting, RefusesWhatIsNotALength) {
    expect_setting_refused(kGolden + "query.fa " + kGolden + "target.fa -d 0", "TREVO_SCAN_SEGMENT", "positions",
                           {"-1", "many", "3x"});
}

}  // namespace
