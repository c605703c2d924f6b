// The warnings of plainly mistaken runs (reads given as the second file, -t
// typed for threads), one table: each case says whether each warning appears;
// the runs still complete as given.
#include <gtest/gtest.h>

#include <string>

#include "run_binary.h"

namespace {

const std::string kReadsWarning = "* Warning : \"the second file holds reads: trevo takes the query first\" \n";
const std::string kTrimWarning = "* Warning : \"-t is the trim of over-represented seeds; threads are --threads\" \n";

// Reads cut from the planted target, as FASTQ.
std::string reads_file() {
    static const std::string path = [] {
        std::string target;
        for (const std::string& l : lines_of(read_file(data_path("planted_target.fa"))))
            if (!l.empty() && l[0] != '>') target += l;
        std::string fq;
        for (int i = 0; i < 4; ++i)
            fq += "@read" + std::to_string(i) + "\n" + target.substr(400 * i, 300) + "\n+\n" + std::string(300, 'I') + "\n";
        const std::string p = scratch_dir() + "/warn_reads.fq";
        write_file(p, fq);
        return p;
    }();
    return path;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(MistakenRunWarnings, EachWarningOnceWhereTheRunIsPlainlyMistakenAndNowhereElse) {
    const std::string genome = data_path("planted_target.fa"), query = data_path("planted_query.fa");
    const std::string reads = reads_file();
    struct Case {
        std::string args;
        bool reads_warning, trim_warning;
    } cases[] = {
        {genome + " " + reads, true, false},         // the reads as the reference
        {genome + " - < " + reads, true, false},     // the same, piped
        {reads + " " + genome, false, false},        // the right order
        {reads + " " + reads, false, false},         // reads against reads: no order to get wrong
        {reads, false, false},                       // reads against themselves
        {query + " " + genome + " -t 8", false, true},
        {query + " " + genome + " -t 1", false, true},
        {query + " " + genome + " --trim=2", false, true},
        {query + " " + genome + " -t 0.5", false, false},
        {query + " " + genome + " -t 0", false, false},
        {query + " " + genome + " --threads 8", false, false},
        {genome + " " + reads + " -t 4", true, true},
    };
    for (const Case& c : cases) {
        const RunResult r = run_trevo(c.args + " -d 2");
        EXPECT_EQ(r.status, 0) << c.args << "\n" << r.err;
        EXPECT_EQ(count(r.err, kReadsWarning), c.reads_warning ? 1u : 0u) << c.args << "\n" << r.err;
        EXPECT_EQ(count(r.err, kTrimWarning), c.trim_warning ? 1u : 0u) << c.args << "\n" << r.err;
    }
}

}  // namespace
