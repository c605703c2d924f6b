// The -o file is never half-written: a run that fails or is interrupted leaves
// an earlier file of that name byte for byte as it was, and no temporary file;
// a complete run replaces it. Files that are not regular are written directly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "run_binary.h"

#include "../support/random_dna.h"

namespace {

namespace fs = std::filesystem;

const std::string kQuery = data_path("planted_query.fa");
const std::string kTarget = data_path("planted_target.fa");
const std::string kEarlier = "earlier results\n\tkept \xff byte for byte\n";

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// A fresh directory holding only `out.tsv` with the earlier contents.
std::string output_dir(const std::string& label) {
    static int n = 0;
    const std::string dir = scratch_dir() + "/safety" + std::to_string(n++);
    fs::remove_all(dir);
    fs::create_directory(dir);
    write_file(dir + "/out.tsv", kEarlier);
    (void)label;
    return dir;
}

// Random bases, one sequence: compared with itself, 3 Mb keep trevo busy for a
// few seconds (longer under the sanitizers), so a signal lands in the middle of a run.
std::string random_input(int length) {
    const std::string p = scratch_dir() + "/random_" + std::to_string(length) + ".fa";
    if (fs::exists(p)) return p;
    const std::string bases = xorshift_dna(length, 0x9E3779B9u);
    std::string text = ">random\n";
    for (size_t i = 0; i < bases.size(); i += 80) text += bases.substr(i, 80) + "\n";
    write_file(p, text);
    return p;
}

// Starts the binary with the signals it handles at their default action (as an
// interactive shell would), or with `ignored` ignored (as nohup does).
pid_t start_trevo(const std::vector<std::string>& args, const std::string& log, int ignored = 0) {
    std::vector<std::string> all{TREVO_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // the child says when its dispositions are set, so no signal can come first
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        for (int sig : {SIGHUP, SIGINT, SIGTERM}) signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (write(ready[1], "r", 1) != 1) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(ready[1]);
    char byte;
    const bool started = pid > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return started ? pid : -1;
}

// Waits until the run has created its temporary file beside `out.tsv`.
bool wait_for_temporary(const std::string& dir, pid_t pid) {
    for (int i = 0; i < 60000; ++i) {
        if (names_in(dir).size() > 1) return true;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(OutputSafety, AFailedRunLeavesTheEarlierFileAsItWas) {
    const std::string dir = scratch_dir();
    const std::string tiny = dir + "/tiny.fa";
    write_file(tiny, ">tiny\nACGTACGT\n");
    const std::string bad_header = dir + "/bad_header.fa";
    write_file(bad_header, ">s\nACGT >x\n");
    const std::string bz = dir + "/target.fa.bz2";
    write_file(bz, "BZh91AY&SY" + std::string(100, '\x5a'));
    const std::string examples = std::string(TREVO_EXAMPLES) + "/dwv.fasta " + TREVO_EXAMPLES + "/vdv1.fasta";
    struct Row {
        std::string label, args, prefix, message;
    } rows[] = {
        {"query too small to be indexed", tiny + " " + kTarget, "", "is too small to be indexed"},
        {"-S beyond the last sequence", "-S 2 " + kQuery + " " + kTarget, "", "selected fastachunk does not exist"},
        {"invalid second file", kQuery + " " + bad_header, "", "invalid header char"},
        {"bzip2 second file", kQuery + " " + bz, "", "bzip2-compressed data"},
        // the output outgrows a 4 KiB file size limit: the write fails (SIGXFSZ ignored)
        {"write error", "-d 1 " + examples, "ulimit -f 4; trap '' XFSZ; ", "* Error : cannot write the alignments"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string out_dir = output_dir(row.label);
        // the dot plot follows the same rule as the -o file
        write_file(out_dir + "/plot.png", "an earlier picture");
        RunResult r = run_trevo("-o " + out_dir + "/out.tsv --dotplot " + out_dir + "/plot.png " + row.args, row.prefix);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_EQ(read_file(out_dir + "/out.tsv"), kEarlier);
        EXPECT_EQ(read_file(out_dir + "/plot.png"), "an earlier picture");
        EXPECT_EQ(names_in(out_dir), (std::set<std::string>{"out.tsv", "plot.png"}));
    }
}

TEST(OutputSafety, AnInterruptedRunLeavesTheEarlierFileAsItWas) {
    const std::string input = random_input(3000000);
    std::random_device seed;
    std::mt19937 rng(seed());
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // a random point of the run: loading, indexing, the search or the output
        const int delay_ms = std::uniform_int_distribution<int>(0, 800)(rng);
        SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(delay_ms) + " ms");
        const std::string out_dir = output_dir("signal");
        // on one thread, so that the run outlasts the latest signal on a fast machine too
        const pid_t pid = start_trevo({"-d", "2", "--threads", "1", "-o", out_dir + "/out.tsv", input},
                                      scratch_dir() + "/signal.log");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for_temporary(out_dir, pid)) << read_file(scratch_dir() + "/signal.log");
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ASSERT_EQ(kill(pid, sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal; status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(read_file(out_dir + "/out.tsv"), kEarlier);
        EXPECT_EQ(names_in(out_dir), std::set<std::string>{"out.tsv"});
    }
}

TEST(OutputSafety, AnIgnoredHangupLetsTheRunComplete) {
    const std::string out_dir = output_dir("nohup");
    const std::string input = random_input(300000);
    const pid_t pid = start_trevo({"-d", "2", "-o", out_dir + "/out.tsv", input}, scratch_dir() + "/nohup.log",
                                  SIGHUP);
    ASSERT_GT(pid, 0);
    // once the run has set up its clean-up (unless it was even quicker)
    wait_for_temporary(out_dir, pid);
    kill(pid, SIGHUP);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(out_dir + "/out.tsv"), run_trevo("-d 2 " + input).out);
    EXPECT_EQ(names_in(out_dir), std::set<std::string>{"out.tsv"});
}

TEST(OutputSafety, ACompleteRunReplacesTheFileAndOtherFilesAreWrittenDirectly) {
    const std::string args = "-d 2 " + kQuery + " " + kTarget;
    const std::string expected = run_trevo(args).out;
    ASSERT_FALSE(expected.empty());

    const std::string out_dir = output_dir("replace");
    chmod((out_dir + "/out.tsv").c_str(), 0604);
    RunResult r = run_trevo("-o " + out_dir + "/out.tsv " + args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(read_file(out_dir + "/out.tsv"), expected);
    EXPECT_EQ(names_in(out_dir), std::set<std::string>{"out.tsv"});
    struct stat st {};
    ASSERT_EQ(stat((out_dir + "/out.tsv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    // /dev/stdout names the descriptor the shell opened on a regular file
    r = run_trevo("-o /dev/stdout " + args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);

    // "-" is standard output, as for the tools alignments are piped to: no file "-"
    r = run_trevo("-o - " + args, "cd " + out_dir + " && ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(names_in(out_dir), std::set<std::string>{"out.tsv"});

    // a FIFO is opened as it is, its reader getting the alignments
    const std::string fifo = out_dir + "/hits.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_file(fifo); });
    r = run_trevo("-o " + fifo + " " + args);
    // should the run not have opened it, the reader still sees an end
    const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) close(unblock);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, expected);
    EXPECT_EQ(names_in(out_dir), (std::set<std::string>{"hits.fifo", "out.tsv"}));
}

}  // namespace
