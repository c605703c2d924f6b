// The Snakemake workflow of a split run (workflow/Snakefile) on one machine: its
// merged output is the whole run's, a rerun redoes only what is missing, and a
// failed part fails the workflow. Skipped when snakemake is not installed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "run_binary.h"

namespace {

const std::string kGolden = data_path("golden") + "/";
const std::string kSnakefile = std::string(TREVO_EXAMPLES) + "/../workflow/Snakefile";

bool have_snakemake() { return std::system("command -v snakemake >/dev/null 2>&1") == 0; }

// A status of -1 remains when the shell could not be started or did not exit normally.
struct Workflow {
    int status = -1;
    std::string log;
};

// snakemake --cores 2 in `dir` with the config values `config` (shell words).
Workflow run_workflow(const std::string& dir, const std::string& config) {
    const std::string log = dir + "/snakemake.txt";
    // The config words stay unquoted so that the shell splits them into separate key=value
    // arguments; a value with spaces, such as the options, needs quotes from the caller. They come
    // last so that --config takes them all.
    const std::string cmd = "snakemake -s '" + kSnakefile + "' --cores 2 --directory '" + dir + "' --config trevo='" +
                            std::string(TREVO_BINARY) + "' " + config + " >'" + log + "' 2>&1";
    const int raw = std::system(cmd.c_str());
    Workflow w;
    if (raw != -1 && WIFEXITED(raw)) w.status = WEXITSTATUS(raw);
    // Both output streams went to this file, so the log holds error messages as well as the rule
    // lines that the tests count.
    w.log = read_file(log);
    return w;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Nanoseconds since the epoch, so that a file rewritten within the same second still shows a new
// time; -1 if the file cannot be examined.
long modified(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_mtim.tv_nsec + st.st_mtim.tv_sec * 1000000000L)
                                        : -1;
}

TEST(Workflow, PartsAndMergeOnOneMachineWriteTheWholeRunsOutput) {
    if (!have_snakemake()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake): workflow not tested";
    // Each test works in a directory of its own, so parts left by one cannot satisfy another's
    // workflow.
    const std::string dir = scratch_dir() + "/workflow";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    const std::string config = "query='" + kGolden + "query.fa' target='" + kGolden +
                               "target.fa' parts=3 output=hits.tsv 'options=-d 2 -s 25'";
    // The options must match those in the config above, or the merged output would have nothing
    // equal to be compared with.
    const RunResult whole = run_trevo(kGolden + "query.fa " + kGolden + "target.fa -d 2 -s 25");
    ASSERT_EQ(whole.status, 0);

    const Workflow first = run_workflow(dir, config);
    ASSERT_EQ(first.status, 0) << first.log;
    EXPECT_TRUE(read_file(dir + "/hits.tsv") == whole.out);
    EXPECT_EQ(count_of(first.log, "rule part:"), 3) << first.log;

    // a lost part and output: only that part is searched again
    const std::string kept = dir + "/trevo_parts/part_1_of_3.trevo-part";
    const long kept_time = modified(kept);
    // Asserting the removal also proves that the first run left a part under this name.
    ASSERT_EQ(std::remove((dir + "/trevo_parts/part_2_of_3.trevo-part").c_str()), 0);
    ASSERT_EQ(std::remove((dir + "/hits.tsv").c_str()), 0);
    const Workflow rerun = run_workflow(dir, config);
    ASSERT_EQ(rerun.status, 0) << rerun.log;
    EXPECT_EQ(count_of(rerun.log, "rule part:"), 1) << rerun.log;
    // An unchanged time shows that the kept part was not written again, which the rule count alone
    // does not say about this particular file.
    EXPECT_EQ(modified(kept), kept_time);
    EXPECT_TRUE(read_file(dir + "/hits.tsv") == whole.out);
}

TEST(Workflow, OneSequenceAgainstOneRunsOnePartAndSaysSo) {
    if (!have_snakemake()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake): workflow not tested";
    const std::string dir = scratch_dir() + "/workflow_single";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    const std::string target = read_file(kGolden + "target.fa");
    // Searching from position 1 skips the first header's own '>' and finds the second one, so a.fa
    // gets the first sequence and b.fa the rest. The target file must hold two sequences for the
    // message expected below.
    write_file(dir + "/a.fa", target.substr(0, target.find('>', 1)));
    write_file(dir + "/b.fa", target.substr(target.find('>', 1)));
    // The relative names resolve inside the directory passed to snakemake, where both files were
    // just written.
    const Workflow w = run_workflow(dir, "query=a.fa target=b.fa parts=4 output=hits.tsv 'options=-d 2'");
    ASSERT_EQ(w.status, 0) << w.log;
    EXPECT_EQ(count_of(w.log, "rule part:"), 1) << w.log;
    EXPECT_EQ(count_of(w.log, "trevo workflow: 1 query sequence(s) against 1 second-file sequence(s) fill only 1 of "
                              "the 4 parts: running 1 part(s)"),
              1)
        << w.log;
    EXPECT_TRUE(read_file(dir + "/hits.tsv") == run_trevo(dir + "/a.fa " + dir + "/b.fa -d 2").out);
}

TEST(Workflow, AFailedPartFailsTheWorkflow) {
    if (!have_snakemake()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake): workflow not tested";
    const std::string dir = scratch_dir() + "/workflow_failing";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    // The 8-base sequence is appended last, after the golden sequences, and the part expected to
    // be missing below is the second of two.
    write_file(dir + "/query.fa", read_file(kGolden + "query.fa") + ">tiny\nACGTACGT\n");
    const Workflow w = run_workflow(dir, "query=query.fa target='" + kGolden + "target.fa' parts=2 output=hits.tsv");
    EXPECT_NE(w.status, 0) << w.log;
    EXPECT_NE(w.log.find("Error in rule part"), std::string::npos) << w.log;
    // A failed run must leave neither a merged output nor a file for the failed part, since a
    // rerun would take such a file as finished work.
    EXPECT_FALSE(std::ifstream(dir + "/hits.tsv").good());
    EXPECT_FALSE(std::ifstream(dir + "/trevo_parts/part_2_of_2.trevo-part").good());
}

}  // namespace
