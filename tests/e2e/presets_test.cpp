// A preset is the set of options it stands for: the same run as those options
// given by hand, options after it win, options before it give way; the usage
// screen and the manual page show what each stands for.
#include <gtest/gtest.h>

#include <string>

#include "run_binary.h"

namespace {

const std::string kPair = data_path("golden/query.fa") + " " + data_path("golden/target.fa") + " -d 2 ";

// What each preset is documented to stand for (README, manual page, usage screen).
const std::string kFast = "-p \"##-@-@@#-@-#-@@-@#@-@#,@@#--#@--#--##-#-@-@##\"";
const std::string kSensitive = "-p \"@@-@@#@#-#@@@@-##,@#-@@-#@-#---##--@--##@\" -m 33 -i 6 -X 60";

struct PresetCase {
    const char* what;
    std::string given, same_as;
};

class Preset : public ::testing::TestWithParam<PresetCase> {};

TEST_P(Preset, RunsAsTheOptionsItStandsFor) {
    const PresetCase& c = GetParam();
    const RunResult a = run_trevo(c.given + " " + kPair);
    const RunResult b = run_trevo(c.same_as + " " + kPair);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_FALSE(a.out.empty());
    EXPECT_TRUE(a.out == b.out) << c.what;
    EXPECT_EQ(without_times(a.err), without_times(b.err)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Options, Preset,
    ::testing::Values(PresetCase{"--fast alone", "--fast", kFast},
                      PresetCase{"--sensitive alone", "--sensitive", kSensitive},
                      PresetCase{"an option after it overrides it", "--sensitive -X 30",
                                 "-p \"@@-@@#@#-#@@@@-##,@#-@@-#@-#---##--@--##@\" -m 33 -i 6 -X 30"},
                      PresetCase{"seeds after it override its seeds", "--fast -p '##-#@-##@##'", "-p '##-#@-##@##'"},
                      PresetCase{"an option before it gives way", "-X 40 -m 20 --sensitive", "--sensitive"},
                      PresetCase{"the later of two presets wins where they differ", "--sensitive --fast",
                                 kFast + " -m 33 -i 6 -X 60"}));

TEST(Presets, DifferFromTheDefaultsAndAreDocumented) {
    const RunResult defaults = run_trevo(kPair);
    const std::string help = run_trevo("-h").err;
    const std::string man = read_file(std::string(TREVO_EXAMPLES) + "/../man/trevo.1");
    // the manual page escapes each '-' of the expansion
    auto roff = [](std::string s) {
        std::string out;
        for (char ch : s) out += ch == '-' ? std::string("\\-") : std::string(1, ch);
        return out;
    };
    for (const auto& [name, expansion] : {std::pair{"--fast", kFast}, std::pair{"--sensitive", kSensitive}}) {
        const RunResult a = run_trevo(std::string(name) + " " + kPair);
        EXPECT_NE(without_times(a.err), without_times(defaults.err)) << name;
        EXPECT_NE(help.find(std::string("      ") + name + " "), std::string::npos) << name;
        EXPECT_NE(help.find("                  " + expansion + "\n"), std::string::npos) << name;
        EXPECT_NE(man.find(roff(expansion)), std::string::npos) << name;
    }
}

}  // namespace
