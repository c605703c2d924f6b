/*
 * Compares the help screen with a stored copy, byte for byte. The screen shows current settings as
 * the defaults, so the expected text is the stored one with a few values replaced. Each run ends
 * the process, and run_to_exit returns its status and error output for comparison.
 */
#include "cli/usage.h"

#include <gtest/gtest.h>

#include "base/settings.h"
#include "cli_harness.h"

namespace {

std::string default_screen() { return read_text(data_file("usage_default.txt")); }

// Replaces the first occurrence only, so the search text must carry enough context to hit the
// right line, as in "file (default 0)". Text that is not found fails the test and comes back
// unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(Usage, DefaultScreenByteForByte) {
    settings = Settings();
    std::string expected = default_screen();
    // A data file that yields no text stops the test here, before a comparison that would mean
    // nothing.
    ASSERT_FALSE(expected.empty());
    Ended r = run_to_exit([] { usage(settings, 0); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, expected);
}

TEST(Usage, HelpShowsOptionsGivenBeforeIt) {
    using Edits = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::vector<std::string> args;
        Edits edits;  // applied in order to the default screen
    } cases[] = {
        {{"-X", "40", "-h"}, {{"(default 25)", "(default 40)"}}},
        // the -M table and its "(default 3)" are fixed
        {{"-M", "0", "-h"}, {}},
        {{"-p", "##", "-h"}, {{"(default  \"###-#@-##@##,###--#-#--#-###\")\n", "(default  \"##\")\n"}}},
        {{"--help"}, {}},
        {{"-E", "0.5", "-w", "2.5", "-t", "1e-5", "-e", "0", "-O", "7", "-S", "3", "-T", "0", "-c", "1", "-a", "10",
          "-i", "0", "-m", "99", "-W", "1,2", "-h"},
         {{"(default 10)\n", "(default 0.5)\n"},
          {"(default 16)\n", "(default 2.5)\n"},
          {"(default 0.001)", "(default 1e-05)"},
          {"(default 2.80)", "(default 0.00)"},
          {"(default 1000000)", "(default 7)"},
          {"file (default 0)", "file (default 3)"},
          {"(default 16 bp)", "(default 0 bp)"},
          {"hit (default 2)", "hit (default 1)"},
          {"(default 5%)", "(default 10%)"},
          {"(default 8%)", "(default 0%)"},
          {"(default 25%)", "(default 99%)"},
          {"(default <64,65536>)", "(default <1,2>)"}}},
    };
    for (const Case& c : cases) {
        std::string expected = default_screen();
        for (const auto& [from, to] : c.edits) expected = replaced(expected, from, to);
        // Options given before -h change these settings first, so the screen shows 40 for "-X 40
        // -h" where a fresh object gives 25.
        settings = Settings();
        Ended r = run_to_exit([&] { parse_all(c.args); });
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.err, expected) << c.args[0];
    }
}

TEST(Usage, ErrorMessageThenScreenThenStatus1) {
    settings = Settings();
    // The -X value is already stored when -d fails, so the screen after the error message shows
    // 40.
    Ended r = run_to_exit([] { parse_all({"-X", "40", "-d", "7"}); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "** ERROR:\n  \"-d\" is followed by an integer outside the range\n" +
                         replaced(default_screen(), "(default 25)", "(default 40)"));
}

TEST(Usage, FaultySeedArgumentLeavesTheEarlierSeedsOnTheScreen) {
    settings = Settings();
    // The second list has an empty seed between its commas. It must be rejected as a whole,
    // without storing its first "#", so the screen still shows the earlier pair.
    Ended r = run_to_exit([] { parse_all({"-p", "##,#-#", "-p", "#,,#"}); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("                 (default  \"##,#-#\")\n"), std::string::npos) << r.err;
}

}  // namespace
