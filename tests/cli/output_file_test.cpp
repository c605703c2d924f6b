/*
 * Checks how the output file is opened, finished and refused, working in a temporary directory
 * that holds one small input. The name goes into settings.output_name, open_output_file sets
 * settings.output_file, and finish_output puts the result in place and clears the pointer.
 * Refusals end the process and so run in death tests, after which the input is read again to show
 * that it was not truncated.
 */
#include "cli/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "base/settings.h"
#include "cli_harness.h"
#include "base/settings.h"
#include "output/writer.h"

namespace {

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/trevo_cli_out_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Relative names such as "./genome.fa" in the tests below resolve against this directory.
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        input_ = dir_ + "/genome.fa";
        std::ofstream(input_) << kGenome;
        settings = Settings();
    }
    void TearDown() override {
        // Drops an output that a test opened but did not finish, before its directory is deleted;
        // the pointer is then cleared so that it does not outlive the stream.
        alignment_file().discard();
        settings.output_file = nullptr;
        // Leaves the directory before removing it, so the process is not left in a deleted one.
        ASSERT_EQ(chdir("/"), 0);
        std::system(("rm -rf " + dir_).c_str());
    }
    static constexpr const char* kGenome = ">s\nACGTACGT\n";
    std::string dir_, input_;
};

TEST_F(OutputFile, NothingWithoutOption) {
    open_output_file(settings, &input_, 1);
    EXPECT_EQ(settings.output_file, nullptr);
}

TEST_F(OutputFile, ReplacesAnEarlierFileOnlyWhenTheOutputIsComplete) {
    std::string out = dir_ + "/hits.txt";
    std::ofstream(out) << "old contents";
    settings.output_name = out;
    std::string inputs[2] = {input_, input_};
    open_output_file(settings, inputs, 2);
    ASSERT_NE(settings.output_file, nullptr);
    std::fputs("x", settings.output_file);
    // Without the flush the "x" could still sit in the stdio buffer, and finding the old contents
    // would not show that writing goes elsewhere.
    std::fflush(settings.output_file);
    EXPECT_EQ(read_text(out), "old contents");
    finish_output(settings);
    EXPECT_EQ(settings.output_file, nullptr);
    EXPECT_EQ(read_text(out), "x");
    EXPECT_EQ(read_text(input_), kGenome);
}

TEST_F(OutputFile, StandardInputCountsAsAnInput) {
    // "-" is compared as the file standard input designates
    settings.output_name = input_;
    std::string inputs[1] = {"-"};
    EXPECT_EXIT(
        {
            if (!std::freopen(input_.c_str(), "r", stdin)) std::exit(2);
            open_output_file(settings, inputs, 1);
        },
        ::testing::ExitedWithCode(1), "is also an input file\n");
    EXPECT_EQ(read_text(input_), kGenome);
}

TEST_F(OutputFile, RefusesAnInputUnderAnySpelling) {
    ASSERT_EQ(symlink(input_.c_str(), (dir_ + "/link.fa").c_str()), 0);
    // A hard link shares the file itself but not its path, so comparing resolved names would not
    // find it.
    ASSERT_EQ(link(input_.c_str(), (dir_ + "/hard.fa").c_str()), 0);
    std::string other = dir_ + "/other.fa";
    std::ofstream(other) << kGenome;
    struct Case {
        std::string output;
        std::vector<std::string> inputs;
    } cases[] = {
        {input_, {input_}},
        {"./genome.fa", {input_}},
        {input_, {other, "genome.fa"}},
        {"link.fa", {other, input_}},
        {dir_ + "/hard.fa", {"./link.fa"}},
        {dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) + "/genome.fa", {"genome.fa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        settings.output_name = c.output;
        EXPECT_EXIT(open_output_file(settings, c.inputs.data(), static_cast<int>(c.inputs.size())),
                    ::testing::ExitedWithCode(1),
                    "^\\*\\* ERROR:\n  \"-o\" output file \"" + regex_escape(c.output) +
                        "\" is also an input file\n\\*  usage:\n");
        EXPECT_EQ(read_text(input_), kGenome);
    }
}

TEST_F(OutputFile, UncreatableFileIsAnError) {
    settings.output_name = dir_ + "/missing/dir/hits.txt";
    EXPECT_EXIT(open_output_file(settings, &input_, 1), ::testing::ExitedWithCode(1),
                "^\\*\\* ERROR:\n  Can't create file \"" + regex_escape(settings.output_name) + "\"\n\\*  usage:\n");
    // a missing input is not the output: the loader reports it later
    std::string missing = dir_ + "/absent.fa";
    // The name is valid again, and only the input is absent. Opening must succeed; TearDown
    // discards the result.
    settings.output_name = dir_ + "/hits.txt";
    open_output_file(settings, &missing, 1);
    EXPECT_NE(settings.output_file, nullptr);
}

}  // namespace
