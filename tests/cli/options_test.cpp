/*
 * Feeds argument vectors to the option parser and checks the fields it leaves in the shared
 * `settings` object. The usual path is to assign a fresh Settings, call parse_all, then compare
 * fields; where a second parse follows without a reset, it runs on top of what the first one
 * stored. Calls that must end the process run inside EXPECT_EXIT, and warnings are read by
 * capturing standard error. Tables of cases use pointers to members so that one loop can check
 * many different fields.
 */
#include "cli/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/settings.h"
#include "output/format_table.h"
#include "records/sort_keys.h"
#include "cli_harness.h"

namespace {

// Runs the arguments with standard error captured; returns what was written.
std::string parse_capturing(std::vector<std::string> args) {
    ::testing::internal::CaptureStderr();
    // The parse has to sit between the start of the capture and its retrieval. Only a command line
    // that parses without error belongs here, since an option that ends the process would never
    // reach the return.
    parse_all(std::move(args));
    return ::testing::internal::GetCapturedStderr();
}

// The values sit on the edges of the accepted ranges, such as 1 and 99 for -a, so a bound that
// became exclusive fails here.
TEST(Options, IntegerAndRealReadersTakeWholeNumbersWithinInclusiveBounds) {
    struct Case {
        std::vector<std::string> args;
        // Names the field to look at, so a single loop can check options that store into different
        // int members through settings.*c.field.
        int Settings::*field;
        // The rows for -d go through format_by_display_number because the field holds that
        // function's result, which need not equal the number typed.
        int expected;
    } ints[] = {
        // leading blanks, a sign and leading zeros are part of a number
        {{"--display", " +5"}, &Settings::format, format_by_display_number(5)},
        {{"-d", "\t 04"}, &Settings::format, format_by_display_number(4)},
        {{"-d", "-0"}, &Settings::format, format_by_display_number(0)},
        {{"-r", "0"}, &Settings::strand_mode, 0},
        {{"--reverse", "1"}, &Settings::strand_mode, 1},
        {{"-T", "2147483647"}, &Settings::tandem_distance, 2147483647},
        {{"--Tandems", "0"}, &Settings::tandem_distance, 0},
        {{"-O", "1"}, &Settings::max_output, 1},
        {{"--nbO", "2147483647"}, &Settings::max_output, 2147483647},
        {{"-S", "3"}, &Settings::selected_chunk, 3},
        {{"--nbs", "0"}, &Settings::selected_chunk, 0},
        {{"-X", "100"}, &Settings::xdrop, 100},
        {{"--Xdrop", "0"}, &Settings::xdrop, 0},
        {{"-c", "1"}, &Settings::hit_criterion, 1},
        {{"--hitcriterion", "2"}, &Settings::hit_criterion, 2},
        {{"-m", "99"}, &Settings::mutation_rate, 99},
        {{"--mutations", "0"}, &Settings::mutation_rate, 0},
        {{"-a", "1"}, &Settings::alpha, 1},
        {{"--alpha", "99"}, &Settings::alpha, 99},
        {{"-i", "100"}, &Settings::indel_rate, 100},
        {{"--indels", "0"}, &Settings::indel_rate, 0},
        // a later option overrides an earlier one
        {{"-X", "10", "-X", "30"}, &Settings::xdrop, 30},
    };
    // The reset before each row keeps a value from an earlier row from passing for the result of
    // this one.
    for (const Case& c : ints) {
        settings = Settings();
        parse_all(c.args);
        EXPECT_EQ(settings.*c.field, c.expected) << c.args[0] << " " << c.args[1];
    }

    // The same scheme for double fields. The comparison is exact, so the text must read as the
    // very double the literal gives. Hexadecimal is accepted here: 0x1p-3 is 1 times 2 to the
    // power -3, or 0.125.
    struct RealCase {
        std::vector<std::string> args;
        double Settings::*field;
        double expected;
    } reals[] = {
        {{"-E", "1e-100"}, &Settings::evalue, 1e-100},
        {{"--Expectation", "1e10"}, &Settings::evalue, 1e10},
        {{"-w", "0"}, &Settings::window_coef, 0},
        {{"--window", "1e16"}, &Settings::window_coef, 1e16},
        {{"-e", "6"}, &Settings::min_entropy, 6},
        {{"--entropy", " 1.5"}, &Settings::min_entropy, 1.5},
        {{"-e", "+.5"}, &Settings::min_entropy, 0.5},
        {{"-e", "3."}, &Settings::min_entropy, 3},
        {{"-E", "1E-10"}, &Settings::evalue, 1e-10},
        {{"-t", "0x1p-3"}, &Settings::trim, 0.125},
        {{"-t", "1e100"}, &Settings::trim, 1e100},
        // an underflow reads as zero and meets the bounds
        {{"-t", "1e-400"}, &Settings::trim, 0},
    };
    for (const RealCase& c : reals) {
        settings = Settings();
        parse_all(c.args);
        EXPECT_EQ(settings.*c.field, c.expected) << c.args[0] << " " << c.args[1];
    }
}

// parse_option takes the index by reference and leaves it on the last argument it used; the
// caller's own ++i then moves to the next option. A flag leaves the index alone, and an option
// with a separate value moves it by one.
TEST(Options, IndexDesignatesTheLastArgumentConsumed) {
    settings = Settings();
    Args a({"-l", "-d", "-3", "file"});
    int i = 1;
    parse_option(settings, a.argc(), a.argv(), i);
    EXPECT_EQ(i, 1);
    EXPECT_TRUE(settings.mask_lowercase);
    // Index 2 is "-d" and index 3 is "-3", since index 0 holds the program name. The call runs in
    // a child process, so this i stays at 2 in the parent.
    i = 2;
    // the value is the next argument even when it starts with '-'; -3 is then out of range
    EXPECT_EXIT(parse_option(settings, a.argc(), a.argv(), i), ::testing::ExitedWithCode(1), "is followed by an integer");
    Args b({"--lowercase", "-G", "-16,-4", "file"});
    // Starts at "-G". Its value at index 3 begins with '-' and is still taken as a value, so the
    // index ends at 3 and "file" at 4 is not touched.
    i = 2;
    parse_option(settings, b.argc(), b.argv(), i);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(settings.gap_open, -16);
    EXPECT_EQ(settings.gap_extend, -4);
}

TEST(Options, HelpAndVersionEndWithStatus0) {
    settings = Settings();
    EXPECT_EXIT(parse_all({"-v"}), ::testing::ExitedWithCode(0), "^version 1\\.14\n$");
    // Display number 9 would be an error with status 1. Status 0 shows that parsing stops at the
    // version or help option and never reads what follows.
    EXPECT_EXIT(parse_all({"--version", "-d", "9"}), ::testing::ExitedWithCode(0), "^version 1\\.14\n$");
    EXPECT_EXIT(parse_all({"-h", "-d", "9"}), ::testing::ExitedWithCode(0), "^\\*  usage:\n");
}

// The code is read as two decimal digits: 85 gives group 8 and unit 5, and 38 gives group 3 and
// unit 8.
TEST(Options, SortCodeSelectsGroupAndCriterion) {
    settings = Settings();
    parse_all({"-s", "85"});
    EXPECT_EQ(settings.sort_code, 85);
    SortKeys keys = select_sort_keys(settings.sort_code, nullptr, nullptr);
    EXPECT_EQ(keys.group, 8);
    EXPECT_EQ(keys.unit, 5);
    EXPECT_NE(keys.criterion, nullptr);
    EXPECT_NE(keys.block, nullptr);
    parse_all({"--sort", "38"});
    keys = select_sort_keys(settings.sort_code, nullptr, nullptr);
    EXPECT_EQ(keys.group, 3);
    EXPECT_EQ(keys.unit, 8);
    EXPECT_EQ(keys.block, nullptr);  // groups 0 to 3 have no block key
}

// Each positive cost is negated on its own, but the warning appears once even when both change, as
// with "16,4". Zero has no sign to correct, so "0,-4" stays as it is and prints nothing.
TEST(Options, GapsAreMadeNegativeWithOneWarning) {
    struct Case {
        std::string value;
        int open, extend;
        bool warns;
    } cases[] = {
        {"16,4", -16, -4, true},
        {"-16,4", -16, -4, true},
        {"0,-4", 0, -4, false},
        {"-100000,100000", -100000, -100000, true},
        {" -8, -2", -8, -2, false},
        {"+8,+2", -8, -2, true},
    };
    for (const Case& c : cases) {
        settings = Settings();
        std::string err = parse_capturing({"-G", c.value});
        EXPECT_EQ(settings.gap_open, c.open) << c.value;
        EXPECT_EQ(settings.gap_extend, c.extend) << c.value;
        EXPECT_EQ(err, c.warns ? "* Warning : \"gaps costs are converted into negative values\" \n" : "") << c.value;
    }
    settings = Settings();
    // Two options in one command line, the second with the smallest and largest window values that
    // an int can hold from zero up.
    parse_all({"--Gaps", "-10,-1", "--Windows", "0,2147483647"});
    EXPECT_EQ(settings.gap_open, -10);
    EXPECT_EQ(settings.window_min, 0);
    EXPECT_EQ(settings.window_max, 2147483647);
}

TEST(Options, LambdaAndK) {
    settings = Settings();
    parse_all({"-L", "0.3,0.1"});
    EXPECT_DOUBLE_EQ(settings.given_lambda, 0.3);
    EXPECT_DOUBLE_EQ(settings.given_K, 0.1);
    parse_all({"--Lambda", "1e-9, 1e9"});
    EXPECT_DOUBLE_EQ(settings.given_lambda, 1e-9);
    EXPECT_DOUBLE_EQ(settings.given_K, 1e9);
}

// In the "--nbO=7" row another option follows directly, so the joined value must not make the
// parser skip an argument.
TEST(Options, LongOptionsTakeTheirValueAfterAnEqualsSign) {
    struct Case {
        std::vector<std::string> args;
        int Settings::*field;
        int expected;
    } cases[] = {
        {{"--display=2"}, &Settings::format, format_by_display_number(2)},
        {{"--threads=3"}, &Settings::thread_count, 3},
        {{"--threads", "4"}, &Settings::thread_count, 4},
        {{"--Xdrop=-0"}, &Settings::xdrop, 0},
        {{"--nbO=7", "-X", "9"}, &Settings::max_output, 7},
    };
    for (const Case& c : cases) {
        settings = Settings();
        parse_all(c.args);
        // Only the first argument is printed because some rows have no second one.
        EXPECT_EQ(settings.*c.field, c.expected) << c.args[0];
    }
    settings = Settings();
    parse_all({"--format=paf", "--Gaps=-12,-3", "--pattern=##-#", "--output=/tmp/x=y", "--Expectation=1e-5"});
    EXPECT_EQ(settings.format, format_by_name("paf"));
    EXPECT_EQ(settings.gap_open, -12);
    EXPECT_EQ(settings.seed_patterns, std::vector<std::string>{"##-#"});
    EXPECT_EQ(settings.output_name, "/tmp/x=y");  // only the first '=' splits
    EXPECT_EQ(settings.evalue, 1e-5);

    // the joined value is one argument: the index stays on it; --merge still
    // takes the part files that follow
    Args a({"--merge=p1", "p2", "-d", "1"});
    int i = 1;
    parse_option(settings, a.argc(), a.argv(), i);
    // Index 1 holds the joined option and index 2 is "p2"; the list ends before "-d".
    EXPECT_EQ(i, 2);
    EXPECT_EQ(settings.merge_files, (std::vector<std::string>{"p1", "p2"}));
}

// Both options write the same format field, so the result depends only on their order on the
// command line.
TEST(Options, TheLastOfDisplayAndFormatWins) {
    const struct {
        std::vector<std::string> args;
        int expected;
    } cases[] = {
        {{"--format", "sam", "-d", "2"}, format_by_display_number(2)},
        {{"-d", "2", "--format", "sam"}, format_by_name("sam")},
        {{"--format", "psl", "--format", "bed6"}, format_by_name("bed6")},
        {{"-d", "0", "--display=3"}, format_by_display_number(3)},
    };
    for (const auto& c : cases) {
        settings = Settings();
        parse_all(c.args);
        EXPECT_EQ(settings.format, c.expected) << c.args[0] << " " << c.args[1];
    }
}

TEST(Options, OutputDashIsStandardOutput) {
    settings = Settings();
    // A real name is set first, so the empty result shows that the dash replaced it.
    parse_all({"-o", "hits.tsv", "-o", "-"});
    EXPECT_EQ(settings.output_name, "");
    parse_all({"--output=-"});
    EXPECT_EQ(settings.output_name, "");
}

TEST(Options, OutputOnlyRemembersTheName) {
    settings = Settings();
    // The process id keeps the name apart from those of other runs that share /tmp.
    std::string name = "/tmp/trevo_cli_never_created_" + std::to_string(getpid());
    parse_all({"-o", "/tmp/first", "--output", name});
    EXPECT_EQ(settings.output_name, name);
    EXPECT_EQ(settings.output_file, nullptr);
    struct stat st;
    // stat returns nonzero when it finds no such path, which shows that parsing did not create the
    // output.
    EXPECT_NE(stat(name.c_str(), &st), 0);
}

}  // namespace
