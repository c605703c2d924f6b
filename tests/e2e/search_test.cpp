// The search from end to end: planted homologies are found where they are,
// unrelated sequences give nothing, and results never depend on thread timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "run_binary.h"

namespace {

const std::string kQuery = data_path("planted_query.fa");
const std::string kTarget = data_path("planted_target.fa");

TEST(Search, PlantedHomologiesAreFoundOnTheirStrandAndDiagonal) {
    RunResult r = run_trevo("-d 2 -E 1e-10 " + kQuery + " " + kTarget);
    ASSERT_EQ(r.status, 0) << r.err;
    bool forward = false, reverse = false;
    for (const auto& c : tabular_records(r.out)) {
        ASSERT_EQ(c.size(), 12u);
        long qs = std::stol(c[6]), qe = std::stol(c[7]), ss = std::stol(c[8]), se = std::stol(c[9]);
        // forward copy of query 501..1100 planted at target 1001..~1600
        if (ss < se && qs < 560 && qe > 1040 && std::abs((ss - qs) - 500) < 20) forward = true;
        // reverse-complement copy of query 1301..1700 planted near target 2200: subject written end first
        if (ss > se && qs < 1360 && qe > 1640 && se > 2100 && ss < 2700) reverse = true;
    }
    EXPECT_TRUE(forward) << r.out;
    EXPECT_TRUE(reverse) << r.out;
}

TEST(Search, UnrelatedSequencesGiveNothing) {
    RunResult r = run_trevo("-d 2 -E 1e-5 " + data_path("unrelated_a.fa") + " " + data_path("unrelated_b.fa"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(tabular_records(r.out).empty()) << r.out;
}

// The two strands run at once, so their messages may interleave in either order;
// the report itself and the set of messages must not change.
std::string stable_messages(const std::string& err) {
    std::string report_start = "\n-------------";
    size_t cut = err.find(report_start);
    std::string head = err.substr(0, cut);
    std::vector<std::string> lines;
    std::istringstream in(head);
    std::string line;
    while (std::getline(in, line)) {
        line.erase(std::remove(line.begin(), line.end(), '.'), line.end());
        if (!line.empty()) lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out + without_times(cut == std::string::npos ? "" : err.substr(cut));
}

TEST(Search, RepeatedRunsGiveIdenticalOutput) {
    const std::string option_sets[] = {"", "-c 1 -O 2", "-c 1", "-r 1 -d 5"};
    std::string genome = std::string(TREVO_EXAMPLES) + "/dwv.fasta";
    std::string other = std::string(TREVO_EXAMPLES) + "/vdv1.fasta";
    for (const std::string& opts : option_sets) {
        for (const std::string& files : {genome + " " + other, genome}) {
            RunResult first = run_trevo(opts + " " + files);
            ASSERT_EQ(first.status, 0) << opts << first.err;
            for (int i = 0; i < 3; ++i) {
                RunResult again = run_trevo(opts + " " + files);
                EXPECT_EQ(again.out, first.out) << opts << " " << files;
                EXPECT_EQ(stable_messages(again.err), stable_messages(first.err)) << opts << " " << files;
            }
        }
    }
}

}  // namespace
