// Start-up, command-line errors and the chunk loop, run through the real binary.
#include <gtest/gtest.h>

#include "run_binary.h"

namespace {

const std::string kQuery = data_path("planted_query.fa");
const std::string kTarget = data_path("planted_target.fa");

TEST(Driver, HelpAndVersionEndWithZero) {
    RunResult h = run_trevo("-h");
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.err.rfind("*  usage:\n", 0), 0u);
    // The whole screen is compared with a stored copy, so a change to the usage text needs that
    // data file changed as well.
    EXPECT_EQ(h.err, read_file(data_path("usage_default.txt")));
    EXPECT_TRUE(h.out.empty());

    RunResult v = run_trevo("-v");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.err, "version 1.14\n");
}

// The installed manual page lists every option of the usage screen, and the version.
TEST(Driver, ManualPageFollowsTheUsageScreen) {
    const std::string man = read_file(std::string(TREVO_EXAMPLES) + "/../man/trevo.1");
    ASSERT_FALSE(man.empty());
    EXPECT_NE(man.find("\"trevo 1.14\""), std::string::npos);
    int options = 0;
    int long_options = 0;
    // Options are recognised by layout: a line counts only when its first non-blank character is a
    // dash at column 6. Wrapped descriptions and headings at other columns are passed over.
    for (const std::string& line : lines_of(run_trevo("-h").err)) {
        const size_t dash = line.find_first_not_of(' ');
        if (dash == 6 && line.compare(6, 2, "--") == 0) {
            // a long option alone: ".BI "\-\-part " ..." with a value, ".B \-\-sensitive" without
            ++long_options;
            const std::string name = line.substr(8, line.find(' ', 8) - 8);
            // The space or newline after the name keeps an option from being satisfied by a longer
            // one that starts with the same letters.
            EXPECT_TRUE(man.find("\"\\-\\-" + name + " ") != std::string::npos ||
                        man.find(".B \\-\\-" + name + "\n") != std::string::npos)
                << line;
            continue;
        }
        // The size test comes before line[8] is read. The blank required there limits this branch
        // to one-letter options.
        if (dash != 6 || line.size() < 9 || line[6] != '-' || line[8] != ' ') continue;
        ++options;
        // an item of the OPTIONS list: "\-d, \-\-display"
        EXPECT_NE(man.find(std::string("\\-") + line[7] + ", \\-\\-"), std::string::npos) << line;
    }
    // Fixed totals catch a changed screen layout, with which the loop would match nothing and
    // pass. Adding or removing an option means updating them.
    EXPECT_EQ(options, 26);
    EXPECT_EQ(long_options, 10);
}

struct ErrorRow {
    std::string args;
    std::string message;  // what follows "** ERROR:\n  "
};

TEST(Driver, CommandLineErrorsShowTheUsageScreenAndEndWithOne) {
    std::string small = scratch_dir() + "/small.fa";
    // The first sequence has 8 bases and the second 200, so "-S 1" below selects the one too short
    // to index.
    write_file(small, ">tiny\nACGTACGT\n>long\n" + std::string(200, 'A') + "\n");
    std::string single = scratch_dir() + "/single.fa";
    write_file(single, ">only\nACGTACGTACGTACGTACGTAAACCCGGGTTT\n");
    const ErrorRow rows[] = {
        {kQuery + " " + kTarget + " " + kQuery, "Too many files : \"" + kQuery + "\" is the third one ..."},
        {"/nonexistent/file.fa", "Can't open file \"/nonexistent/file.fa\""},
        {std::string(TREVO_TEST_DATA), "Can't open file \"" + std::string(TREVO_TEST_DATA) + "\""},
        {"-d 1", "No file found ... give at least one file ..."},
        // a forgotten value: the file name after -d is not taken as 0
        {"-d " + kQuery + " " + kTarget, "\"-d\" is not followed by an integer or by an integer outside the range"},
        {"-E 1e-10x " + kQuery, "\"-E\" is not followed by a double"},
        {"-- " + kQuery, "\"--\" is not a valid argument"},
        // "-" is standard input, which can be read once
        {"- -", "\"-\" (standard input) is given twice : it can be read only once"},
        {"-S 2 " + single, "selected fastachunk does not exist in\"" + single +
                               "\" file , please check your -S parameter"},
        {"-S 1 " + small + " " + kTarget, "selected query chunk \"" + small +
                                              "\" is too small to be indexed, please change the seed with the -p ##-# parameter"},
    };
    for (const ErrorRow& row : rows) {
        RunResult r = run_trevo(row.args);
        EXPECT_EQ(r.status, 1) << row.args;
        // start-up warnings (the composition one, say) may come first
        std::string head = "** ERROR:\n  " + row.message + "\n*  usage:\n";
        // The text searched for runs from the error heading to the first usage line, so the
        // message must match to its last character and the screen must follow at once.
        EXPECT_NE(r.err.find(head), std::string::npos) << row.args << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << row.args;
    }
}

TEST(Driver, AShortSequenceAnywhereAbortsAnAllChunkRunWithNothingWritten) {
    std::string mixed = scratch_dir() + "/mixed.fa";
    // Cutting 11 characters removes a header as long as ">query_seq" with its newline, leaving the
    // bases to go under the new name. A header of another length in that data file would need
    // another number here.
    write_file(mixed, ">first\n" + read_file(kQuery).substr(11) + ">tiny\nACGT\n");
    RunResult r = run_trevo("-d 2 " + mixed + " " + kTarget);
    EXPECT_EQ(r.status, 1);
    // The first sequence is long enough to search, so empty output shows that the short one behind
    // it is found before anything is written.
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("is too small to be indexed"), std::string::npos);
}

TEST(Driver, DemoRunCompletes) {
    // The leading std::string makes the chain of additions work, as TREVO_EXAMPLES is used as a
    // plain literal further on.
    RunResult r = run_trevo(std::string(TREVO_EXAMPLES) + "/dwv.fasta " + TREVO_EXAMPLES + "/vdv1.fasta");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("* Statistical parameters"), std::string::npos);
    // With no -d given, "*(" is the opening of an alignment record, so the run must have found at
    // least one.
    EXPECT_NE(r.out.find("*("), std::string::npos);
}

}  // namespace
