// Runs under a virtual memory limit: whichever allocation or thread creation fails
// (in the main thread, a strand thread, a chaining sub-thread or the work pool),
// or when the memory plan refuses the run at the start as too large for the limit,
// the run ends with its message and status 1, never a signal, and leaves the
// earlier -o file as it was; or it completes with the whole result.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "../support/random_dna.h"
#include "run_binary.h"

namespace {

TEST(ResourceLimits, EveryMemoryLimitGivesACompleteRunOrAMessage) {
#ifdef TREVO_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
    const std::string dir = scratch_dir() + "/limits";
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/hits.txt";
    const std::string args =
        data_path("golden/query.fa") + " " + data_path("golden/target.fa") + " -d 2 -o " + out;
    const RunResult whole = run_trevo(args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string expected = read_file(out);
    const std::regex failure(
        R"re(\* Allocation Error :".+", function ".+\(\)"$|^please use mono-threaded trevo$|)re"
        R"re(^\* Error : the search of query sequence ".+" needs about .+ give --memory [0-9]+M or more.*$)re");
    int failed = 0, completed = 0;
    // from a limit the first tables exceed to one every run fits in, through the
    // limits at which the threads' stacks and tables run out in turn
    for (int kb = 100000; kb <= 600000; kb += 12500) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kb));
        write_file(out, "earlier\n");
        const RunResult r = run_trevo(args, "ulimit -v " + std::to_string(kb) + "; TREVO_THREADS=3 ");
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.err.substr(0, 1000);
        if (r.status == 0) {
            ++completed;
            EXPECT_EQ(read_file(out), expected);
            EXPECT_NE(r.err.find("real-time spent = "), std::string::npos);
        } else {
            ++failed;
            const std::vector<std::string> lines = lines_of(r.err);
            ASSERT_FALSE(lines.empty());
            EXPECT_TRUE(std::regex_search(lines.back(), failure)) << lines.back();
            EXPECT_EQ(read_file(out), "earlier\n");
        }
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
        EXPECT_EQ(files, 1) << "a temporary file was left beside the output";
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(completed, 0);
}

// The lightest seed hits a quarter of all position pairs: its hits, and so its
// memory, stay within the bound the README gives them (56 bytes a hit of the
// positions in reach, 4 000 x 4 000 / 4 hits here: 224 MB), with room for the
// program itself.
TEST(ResourceLimits, LightSeedsStayWithinTheirStatedBound) {
#ifdef TREVO_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
    const std::string dir = scratch_dir() + "/light_seed";
    std::filesystem::create_directories(dir);
    write_file(dir + "/a.fa", ">a\n" + random_dna(4000, 11) + "\n");
    write_file(dir + "/b.fa", ">b\n" + random_dna(4000, 12) + "\n");
    const std::string args = "-p '#' " + dir + "/a.fa " + dir + "/b.fa -d 2";
    const RunResult whole = run_trevo(args, "TREVO_THREADS=1 ");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const RunResult bounded = run_trevo(args, "ulimit -v " + std::to_string(224 * 1024 + 128 * 1024) + "; TREVO_THREADS=1 ");
    ASSERT_EQ(bounded.status, 0) << bounded.err.substr(0, 1000);
    EXPECT_EQ(bounded.out, whole.out);
}

}  // namespace
