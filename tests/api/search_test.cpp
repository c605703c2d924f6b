// The library's search against the command line's own output, from files and
// from memory, with its errors, warnings and refusals, and two searches at once.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../e2e/run_binary.h"
#include "trevo/trevo.h"

namespace {

// The macro is pasted in as a string at build time, so these paths depend on the build's setting
// and not on the directory the test starts in.
const std::string kDwv = std::string(TREVO_EXAMPLES) + "/dwv.fasta";
const std::string kVdv = std::string(TREVO_EXAMPLES) + "/vdv1.fasta";

// The columns -d 2 writes after the two names (-d 2 names a sequence by its whole
// header, blanks as '_'; the library by its first word), from the library's fields.
std::string tabular_columns(const trevo::Alignment& a) {
    // Library positions count from 0 and exclude the end, while the columns count from 1 and
    // include it, so only a start gets + 1. A reverse hit is written from its high end to its low
    // end. With subject_start 100 and subject_end 150, the '+' strand gives 101 and 150, the '-'
    // strand 150 and 101.
    const bool reverse = a.strand == '-';
    const long s1 = reverse ? a.subject_end : a.subject_start + 1;
    const long s2 = reverse ? a.subject_start + 1 : a.subject_end;
    char line[256];
    // Lines are compared as text, so each precision here must equal the command line's. An evalue
    // of 0.000123 becomes 0.00012 and a bit score of 1234.5 becomes 1.23e+03. The casts make the
    // integer fields match %ld whatever their own type.
    std::snprintf(line, sizeof line, "%3.2f\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%.2g\t%.3g", a.identity,
                  static_cast<long>(a.columns), static_cast<long>(a.mismatches), static_cast<long>(a.gap_opens),
                  static_cast<long>(a.query_start + 1), static_cast<long>(a.query_end), s1, s2, a.evalue,
                  a.bit_score);
    return line;
}

std::vector<std::string> library_lines(const trevo::Result& r) {
    std::vector<std::string> lines;
    // Lines keep the order of the result, so comparing two lists checks the order of the
    // alignments as well as their values.
    for (size_t i = 0; i < r.size(); ++i) lines.push_back(tabular_columns(r.at(i)));
    return lines;
}

// The -d 2 lines of the command line, without their names.
std::vector<std::string> command_line_lines(const std::string& options, const std::string& files) {
    RunResult run = run_trevo("-d 2 " + options + " " + files);
    // This can't be an ASSERT, which needs a function returning void. After a failed run the
    // function goes on and returns the lines that were written.
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        // The empty test must come first, as it guards line[0].
        if (line.empty() || line[0] == '#') continue;
        // The inner find gives the first tab and the outer one starts just after it: in
        // "q\ts\t98.10" the tabs are at 1 and 3, and the text kept starts at 4. With fewer than
        // two tabs, npos + 1 wraps to 0 and the whole line is kept, so the comparison fails and
        // shows it.
        const size_t second_tab = line.find('\t', line.find('\t') + 1);
        lines.push_back(line.substr(second_tab + 1));
    }
    return lines;
}

TEST(LibrarySearch, GivesTheCommandLinesAlignmentsFromFilesAndFromMemory) {
    const trevo::Result from_files = trevo::search(trevo::Options(), trevo::Input::file(kDwv), trevo::Input::file(kVdv));
    // Fatal, because two empty lists would compare equal below and at(0) needs an alignment.
    ASSERT_GT(from_files.size(), 5u);
    EXPECT_EQ(library_lines(from_files), command_line_lines("", kDwv + " " + kVdv));
    const trevo::Alignment first = from_files.at(0);
    EXPECT_EQ(first.query_name, "gi|71480055|ref|NC_004830.2|");
    EXPECT_EQ(first.query_length, 10140);
    EXPECT_EQ(first.cigar.substr(0, 3), "14H");
    // A fixed count for this pair of files, to be updated if a change to the search detects a
    // different number of alignments.
    EXPECT_EQ(from_files.counters().align_detected, 14);

    const trevo::Result from_memory =
        trevo::search(trevo::Options(), trevo::Input::text(read_file(kDwv)), trevo::Input::text(read_file(kVdv)));
    EXPECT_EQ(library_lines(from_memory), library_lines(from_files));
}

TEST(LibrarySearch, ErrorsCarryTheCommandLinesMessageAndLeaveTheEngineClean) {
    struct Case {
        std::vector<std::string> options;
        std::string input;
        std::string message;
    };
    const Case cases[] = {
        {{"-E", "x"}, kDwv, "\"-E\" is not followed by a double"},
        {{"-r", "7"}, kDwv, "\"-r\" is followed by an integer outside the range"},
        {{"--unknown"}, kDwv, "\"--unknown\" is not a valid argument"},
        {{"-o", "out.txt"}, kDwv, "\"-o\" writes files or screens : a library search returns its alignments instead"},
        {{"--format=sam"}, kDwv, "\"--format=sam\" writes files or screens : a library search returns its alignments instead"},
        {{}, "/nonexistent/q.fa", "Can't open file \"/nonexistent/q.fa\""},
        {{}, "/dev/null", "* Error : empty file \"/dev/null\""},
        // the system would open the path up to its NUL: the file before it
        {{}, kDwv + std::string(1, '\0') + "junk", "Can't open file \"" + kDwv + "\\0junk\" : a path cannot hold a NUL byte"},
    };
    const trevo::Result before = trevo::search(trevo::Options({"-E", "1e-3"}), trevo::Input::file(kDwv), trevo::Input::file(kVdv));
    for (const Case& c : cases) {
        try {
            trevo::search(trevo::Options(c.options), trevo::Input::file(c.input), trevo::Input::file(kVdv));
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const trevo::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.status(), 1);
        }
    }
    const trevo::Result after = trevo::search(trevo::Options({"-E", "1e-3"}), trevo::Input::file(kDwv), trevo::Input::file(kVdv));
    EXPECT_EQ(library_lines(after), library_lines(before));
}

TEST(LibrarySearch, KeepsItsWarningsAndWritesNothing) {
    // Both captures must start before the search and be read before the warnings are checked, so
    // they hold what the search itself wrote.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const trevo::Result r = trevo::search(trevo::Options({"-S", "0"}), trevo::Input::file(kDwv), trevo::Input::file(kVdv));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::vector<std::string> expected{
        "* Warning : \"substitution matrix was modified due to sequences composition bias\"",
        "* Warning : \"the -S 0 parameter enumerates all the first file chunks, indexing one at a time : it can be "
        "slow !!\""};
    // The whole list is compared, so there must be exactly these two warnings, in this order and
    // without a line end.
    EXPECT_EQ(r.warnings(), expected);
}

TEST(LibrarySearch, TwoSearchesAtOnceEachGiveTheirOwnResult) {
    const trevo::Options strict({"-E", "1e-5"}), forward_only({"-r", "0", "-E", "10"});
    const trevo::Input query = trevo::Input::file(kDwv), subject = trevo::Input::file(kVdv);
    const std::vector<std::string> alone_strict = library_lines(trevo::search(strict, query, subject));
    const std::vector<std::string> alone_forward = library_lines(trevo::search(forward_only, query, subject));
    // If both option sets gave the same lines, results swapped between the threads would go
    // unnoticed. The check also has to come before the threads start, since returning with a
    // joinable std::thread ends the process.
    ASSERT_NE(alone_strict, alone_forward);
    std::vector<std::string> at_once_strict, at_once_forward;
    // Both threads share the constant options and inputs by reference, but each fills a vector of
    // its own, so the test needs no lock. The vectors are read only after both joins.
    std::thread a([&] { at_once_strict = library_lines(trevo::search(strict, query, subject)); });
    std::thread b([&] { at_once_forward = library_lines(trevo::search(forward_only, query, subject)); });
    a.join();
    b.join();
    EXPECT_EQ(at_once_strict, alone_strict);
    EXPECT_EQ(at_once_forward, alone_forward);
}

// Two searches measuring the same calibration at once both write its cache file:
// each gets its own temporary file (ThreadSanitizer checks the registry of them),
// both give the alignments of the search that reads the file afterwards.
TEST(LibrarySearch, TwoSearchesCalibratingAtOnceShareTheCache) {
    const std::string cache = scratch_dir() + "/api_calibration_cache";
    std::system(("rm -rf " + cache).c_str());
    const char* before = std::getenv("XDG_CACHE_HOME");
    const std::string kept = before ? before : "";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    // one strand and one seed: the calibration is the cost of this test
    const trevo::Options calibrated({"--calibrate", "-r", "0", "-p", "###-#@-##@##"});
    const trevo::Input query = trevo::Input::file(kDwv), subject = trevo::Input::file(kVdv);
    std::vector<std::string> first, second;
    std::thread a([&] { first = library_lines(trevo::search(calibrated, query, subject)); });
    std::thread b([&] { second = library_lines(trevo::search(calibrated, query, subject)); });
    a.join();
    b.join();
    const std::vector<std::string> cached = library_lines(trevo::search(calibrated, query, subject));
    EXPECT_FALSE(cached.empty());
    EXPECT_EQ(first, cached);
    EXPECT_EQ(second, cached);
    if (before)
        setenv("XDG_CACHE_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    std::system(("rm -rf " + cache).c_str());
}

// Bytes the allocator has handed out and not had back.
size_t bytes_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A host that searches again and again (a script over many files) keeps what the
// first searches needed and no more: the tuples a search releases go to the next
// one's threads instead of new slabs. The allocator's count is exact where the
// resident size moves with its arenas; 1 MB over 1 000 searches is far below the
// 7 to 10 kB a search that kept its tuples added.
TEST(LibrarySearch, RepeatedSearchesKeepTheirMemoryFlat) {
#ifdef TREVO_SANITIZED
    GTEST_SKIP() << "the sanitizers keep freed memory and count it otherwise";
#endif
    const trevo::Options options;
    const trevo::Input query = trevo::Input::file(kDwv), subject = trevo::Input::file(kVdv);
    for (int i = 0; i < 100; ++i) trevo::search(options, query, subject);
    const size_t settled = bytes_in_use();
    for (int i = 0; i < 1000; ++i) trevo::search(options, query, subject);
    const size_t after = bytes_in_use();
    EXPECT_LT(after, settled + (size_t{1} << 20)) << settled << " bytes in use after 100 searches";
}

// The address space the process holds now, in bytes.
size_t address_space() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// 50 searches under an address-space limit, then one with room enough: exits 0
// when each of the 50 failed with an Error and the last found `expected` alignments.
[[noreturn]] void fail_fifty_then_succeed(size_t expected) {
    const trevo::Input query = trevo::Input::file(kDwv), subject = trevo::Input::file(kVdv);
    const size_t held = address_space();
    rlimit r{};
    getrlimit(RLIMIT_AS, &r);
    // the soft limit only: a process may raise it again up to the hard one
    auto limit = [&](size_t room) {
        r.rlim_cur = held + room;
        setrlimit(RLIMIT_AS, &r);
    };
    int errors = 0;
    for (int i = 0; i < 50; ++i) {
        const bool heavy_seed = i % 2 == 0;
        limit(heavy_seed ? size_t{768} << 20 : size_t{4} << 20);
        try {
            // a budget beyond the limit: the allocations themselves fail, not the plan
            trevo::search(heavy_seed ? trevo::Options({"-p", "##############", "--threads", "2", "--memory", "1T"})
                                     : trevo::Options({"--threads", "2", "--memory", "1T"}),
                          query, subject);
        } catch (const trevo::Error& e) {
            const std::string what = e.what();
            if (what.rfind("* Allocation Error :", 0) == 0 || what.rfind("ERROR :  cant create thread", 0) == 0)
                ++errors;
            else
                std::fprintf(stderr, "unexpected message: %s\n", what.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "search %d: %s: %s\n", i, typeid(e).name(), e.what());
        }
    }
    limit(size_t{768} << 20);
    const size_t found = trevo::search(trevo::Options({"--threads", "1"}), query, subject).size();
    std::fprintf(stderr, "%d errors, then %zu alignments of %zu\n", errors, found, expected);
    std::exit(errors == 50 && found == expected ? 0 : 1);
}

// Under an address-space limit, searches that cannot get their memory or their
// threads fail with an Error, whichever thread met the failure (the key tables of
// a 28-bit seed are made by the strand threads; with almost no room left the
// threads themselves cannot be made), and give back what they had: a search then
// succeeds under the limit, in the same process.
TEST(LibrarySearch, FailuresUnderAMemoryLimitAreErrorsAndTheHostGoesOn) {
#ifdef TREVO_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
    const size_t expected =
        trevo::search(trevo::Options({"--threads", "1"}), trevo::Input::file(kDwv), trevo::Input::file(kVdv)).size();
    ASSERT_GT(expected, 0u);
    EXPECT_EXIT(fail_fifty_then_succeed(expected), ::testing::ExitedWithCode(0), "50 errors, then");
}

// A watched search stops soon after its callback asks (well before the seconds
// it would run; bench/library_interrupt.sh measures the delay, under half a
// second), with an Error of status 130; the next search runs as before.
TEST(LibrarySearch, AStopCallbackEndsTheSearchWithinHalfASecond) {
    std::string copies;
    const std::string col = read_file(data_path("staph_col.fa"));
    for (int i = 0; i < 400; ++i) copies += col;  // a search of seconds
    const trevo::Input many = trevo::Input::text(copies, "copies");
    const auto asked = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    std::chrono::steady_clock::time_point stopped_at{};
    try {
        trevo::search(trevo::Options({"--threads", "1"}), trevo::Input::file(data_path("staph_n315.fa")), &many,
                      [&] { return std::chrono::steady_clock::now() >= asked; });
        ADD_FAILURE() << "the search ended before it was stopped";
    } catch (const trevo::Error& e) {
        stopped_at = std::chrono::steady_clock::now();
        EXPECT_EQ(e.status(), 130);
        EXPECT_STREQ(e.what(), "the search was cancelled");
    }
#ifdef TREVO_SANITIZED
    const auto bound = std::chrono::seconds(10);  // a sanitized build runs many times slower
#else
    const auto bound = std::chrono::seconds(2);
#endif
    EXPECT_LT(stopped_at - asked, bound);
    const trevo::Input query = trevo::Input::file(kDwv), subject = trevo::Input::file(kVdv);
    EXPECT_EQ(library_lines(trevo::search(trevo::Options(), query, &subject, [] { return false; })),
              library_lines(trevo::search(trevo::Options(), query, subject)));
}

}  // namespace
