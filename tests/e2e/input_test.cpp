// Inputs as users give them: pipes, process substitution, gzip and bgzip files,
// and an -o that must never overwrite an input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "run_binary.h"

namespace {

const std::string kQuery = data_path("planted_query.fa");
const std::string kTarget = data_path("planted_target.fa");

// The report names the files it read; compare everything else.
std::string report_without_names(const std::string& err, const std::string& name) {
    std::string s = without_times(err);
    for (size_t p; (p = s.find(name)) != std::string::npos;) s.replace(p, name.size(), "<query>");
    return s;
}

TEST(Inputs, EveryWayOfGivingTheQueryGivesTheSameResult) {
    std::string dir = scratch_dir();
    std::string gz = dir + "/q.fa.gz", multi = dir + "/q.multi.gz";
    ASSERT_EQ(std::system(("gzip -c " + kQuery + " > " + gz).c_str()), 0);
    // two gzip members: the first half of the lines, then the rest
    ASSERT_EQ(std::system(("head -n 17 " + kQuery + " | gzip -c > " + multi + " && tail -n +18 " + kQuery +
                           " | gzip -c >> " + multi).c_str()), 0);
    RunResult plain = run_trevo("-d 2 " + kQuery + " " + kTarget);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_NE(plain.out.find("query_seq"), std::string::npos);
    std::string expected_report = report_without_names(plain.err, kQuery);

    struct Way {
        std::string label, args, prefix, name;
    };
    std::vector<Way> ways = {
        {"pipe", "-d 2 /dev/stdin " + kTarget, "cat " + kQuery + " | ", "/dev/stdin"},
        {"process substitution", "-d 2 <(cat " + kQuery + ") " + kTarget, "", ""},
        {"gzip", "-d 2 " + gz + " " + kTarget, "", gz},
        {"multi-member gzip", "-d 2 " + multi + " " + kTarget, "", multi},
    };
    // written by the fixture script in the block layout bgzip uses
    std::string bgz = data_path("planted_query.fa.bgz");
    ways.push_back({"bgzip", "-d 2 " + bgz + " " + kTarget, "", bgz});
    for (const Way& w : ways) {
        RunResult r = run_trevo(w.args, w.prefix);
        EXPECT_EQ(r.status, 0) << w.label << ": " << r.err;
        EXPECT_EQ(r.out, plain.out) << w.label;
        if (!w.name.empty()) {
            EXPECT_EQ(report_without_names(r.err, w.name), expected_report) << w.label;
        }
    }
}

TEST(Inputs, TruncatedGzipFailsClearly) {
    std::string gz = scratch_dir() + "/t.fa.gz";
    ASSERT_EQ(std::system(("gzip -c " + kTarget + " | head -c 600 > " + gz).c_str()), 0);
    RunResult r = run_trevo("-d 2 " + kQuery + " " + gz);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("* Error : "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(gz), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("query_seq"), std::string::npos);
}

TEST(Inputs, OutputNamingAnInputIsRefusedAndTheInputIsKept) {
    std::string dir = scratch_dir();
    std::string genome = dir + "/genome.fa";
    write_file(genome, read_file(kQuery));
    std::string link = dir + "/genome_link.fa";
    symlink(genome.c_str(), link.c_str());
    const std::string before = read_file(genome);
    const std::string cases[] = {
        genome + " -o " + genome,
        "-o " + genome + " " + genome,
        genome + " " + kTarget + " -o " + link,
        "-o " + dir + "/./genome.fa " + kTarget + " " + genome,
    };
    for (const std::string& args : cases) {
        RunResult r = run_trevo(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err.rfind("** ERROR:\n  ", 0), 0u) << args << r.err;
        EXPECT_EQ(read_file(genome), before) << args;
    }
}

TEST(Inputs, OutputFileHoldsTheAlignmentsOnly) {
    std::string out = scratch_dir() + "/hits.tsv";
    RunResult r = run_trevo("-d 2 -o " + out + " " + kQuery + " " + kTarget);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(read_file(out), run_trevo("-d 2 " + kQuery + " " + kTarget).out);
}

}  // namespace
