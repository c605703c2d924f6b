// --sensitive is the set of options it stands for; options after it win, options
// before it give way.
#include <gtest/gtest.h>

#include <string>

#include "run_binary.h"

namespace {

// The trailing space lets text follow directly; each case puts its options in front, so they are
// read before "-d 2".
const std::string kPair = data_path("golden/query.fa") + " " + data_path("golden/target.fa") + " -d 2 ";
const std::string kSeeds = "-p '##@#-@-##@#,#@#--##@-#-##' ";

// Both fragments must end in a space, because the test joins them to kPair with nothing between.
struct SensitiveCase {
    const char* what;
    std::string given, same_as;
};

class Sensitive : public ::testing::TestWithParam<SensitiveCase> {};

// Outputs are compared inside EXPECT_TRUE, so a mismatch prints the case's label instead of two
// whole alignments.
TEST_P(Sensitive, RunsAsTheOptionsItStandsFor) {
    const SensitiveCase& c = GetParam();
    const RunResult a = run_trevo(c.given + kPair);
    const RunResult b = run_trevo(c.same_as + kPair);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_FALSE(a.out.empty());
    EXPECT_TRUE(a.out == b.out) << c.what;
    EXPECT_EQ(without_times(a.err), without_times(b.err)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Options, Sensitive,
    ::testing::Values(SensitiveCase{"alone", "--sensitive ", kSeeds + "-m 33 -i 6 "},
                      SensitiveCase{"an option after it overrides it", "--sensitive -m 30 ", kSeeds + "-m 30 -i 6 "},
                      SensitiveCase{"seeds after it override its seeds", "--sensitive -p '##-#@-##@##' ",
                                    "-p '##-#@-##@##' -m 33 -i 6 "},
                      SensitiveCase{"an option before it gives way", "-i 3 --sensitive ", "--sensitive "}));

// The cases above compare runs with each other, which cannot show that the option changes anything
// against a plain run.
TEST(SensitiveOption, DiffersFromTheDefaults) {
    const RunResult a = run_trevo("--sensitive " + kPair);
    const RunResult b = run_trevo(kPair);
    EXPECT_NE(without_times(a.err), without_times(b.err));
    // This is the first of the two comma-separated seeds in kSeeds, as the report prints it.
    EXPECT_NE(a.err.find("pattern = \"##@#-@-##@#\""), std::string::npos) << a.err;
}

}  // namespace
