// The output of every format and the report (times aside) stay byte for byte what
// they were when the expected files were recorded: any difference is a regression.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace {

struct GoldenCase {
    std::string name;
    std::string args;
};

const std::string kGoldenDir = data_path("golden");

std::vector<GoldenCase> golden_cases() {
    std::vector<GoldenCase> cases;
    for (const std::string& line : lines_of(read_file(kGoldenDir + "/cases.txt"))) {
        if (line.empty() || line[0] == '#') continue;
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        cases.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return cases;
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, OutputAndReportMatchTheRecordedFiles) {
    const GoldenCase& c = GetParam();
    // the arguments hold '#' and ',' but no blanks inside a value, so they pass through the shell as they are
    std::string quoted;
    for (const std::string& a : split_fields(c.args, ' '))
        if (!a.empty()) quoted += " '" + a + "'";
    RunResult r = run_trevo(quoted, "cd '" + kGoldenDir + "' && ");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == read_file(kGoldenDir + "/expected/" + c.name + ".out"))
        << "stdout of `trevo " << c.args << "` differs from expected/" << c.name << ".out";
    EXPECT_EQ(without_times(r.err), read_file(kGoldenDir + "/expected/" + c.name + ".err"));
}

INSTANTIATE_TEST_SUITE_P(Recorded, Golden, ::testing::ValuesIn(golden_cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

TEST(GoldenCases, AreListed) { EXPECT_GE(golden_cases().size(), 40u); }

}  // namespace
