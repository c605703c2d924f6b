// Repeats make the -O limit raise the threshold while chains are aligned side
// by side: every processor writes what the sequential run writes, alignments
// and report alike (times aside). The fixture (tests/data/make_repeats.py) has
// enough repeat copies that a launch period closes hundreds of chains, so they
// are aligned ahead of the -O counts and replayed in turn.
#include <gtest/gtest.h>

#include <string>

#include "run_binary.h"

namespace {

const std::string kRepeats = data_path("repeats_a.fa") + " " + data_path("repeats_b.fa") + " ";

struct RepeatCase {
    const char* what;
    std::string args;
    const char* prefix;
};

class OLimitWithRepeats : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(OLimitWithRepeats, EveryProcessorWritesWhatTheSequentialRunWrites) {
    const RepeatCase& c = GetParam();
    const RunResult one = run_trevo(kRepeats + c.args + " --threads 1");
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_NE(one.err.find("-O limit reached"), std::string::npos) << c.what << ": the limit is never reached";
    for (const char* threads : {" --threads 4", ""}) {
        const RunResult many = run_trevo(kRepeats + c.args + threads, c.prefix);
        ASSERT_EQ(many.status, 0) << many.err;
        EXPECT_TRUE(many.out == one.out) << c.what << threads << ": the alignments differ";
        EXPECT_EQ(without_times(many.err), without_times(one.err)) << c.what << threads;
    }
}

// One strand each: with both, the strands' warnings interleave as they happen.
INSTANTIATE_TEST_SUITE_P(
    Runs, OLimitWithRepeats,
    ::testing::Values(RepeatCase{"two raises, forward", "-r 0 -O 50 -d 2", ""},
                      RepeatCase{"one raise, reverse, full text", "-r 1 -O 300 -d 1", ""},
                      RepeatCase{"raises in a split scan", "-r 0 -O 100 -d 2", "TREVO_SCAN_SEGMENT=10000 "},
                      RepeatCase{"single hits and raises", "-r 0 -O 20 -c 1 -d 2", ""}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return "case" + std::to_string(info.index); });

// The first repeat sequence cut into twenty query sequences of 3 kb, each of
// which meets the -O limit (written to the scratch directory).
std::string repeat_pieces() {
    const std::string text = read_file(data_path("repeats_a.fa"));
    std::string bases;
    for (size_t at = text.find('\n') + 1; at < text.size(); ++at)
        if (text[at] != '\n') bases += text[at];
    std::string fasta;
    for (size_t k = 0; k < 20; ++k) fasta += ">q" + std::to_string(k) + "\n" + bases.substr(k * 3000, 3000) + "\n";
    const std::string pieces = scratch_dir() + "/o_limit_pieces.fa";
    write_file(pieces, fasta);
    return pieces;
}

// The pieces searched beside each other, alone or in batches, each ahead of the
// -O counts of those before it, take their turns with those counts: what the
// sequential run writes, and no piece searched twice. With -c 1 the single hits
// depend on the threshold, so a piece whose counts changed meanwhile is searched
// again (which shows the count counts).
TEST(OLimitWithRepeats, ManyQuerySequencesMeetingTheLimitWriteWhatTheSequentialRunWrites) {
    const std::string files = repeat_pieces() + " " + data_path("repeats_b.fa") + " ";
    struct Case {
        const char* args;
        bool same_messages;  // one strand: its messages come in one order
        bool searched_again;
    };
    for (const Case& c : {Case{"-r 0 -O 20 -d 2", true, false}, Case{"-r 1 -O 100 -d 2", true, false},
                          Case{"-r 0 -O 5 -d 0", true, false}, Case{"-O 30 -d 2", false, false},
                          Case{"-r 0 -O 40 -c 1 -d 1", true, true}}) {
        const RunResult one = run_trevo(files + c.args + " --threads 1");
        ASSERT_EQ(one.status, 0) << one.err;
        ASSERT_GT(lines_of(one.err).size(), 40u) << c.args << ": few raises";
        // the last: each piece alone, its scan split into segments that align their own chains
        for (const char* prefix : {"TREVO_BATCH_BASES=0 ", "", "TREVO_BATCH_BASES=0 TREVO_SCAN_SEGMENT=4096 "})
            for (const char* threads : {" --threads 4", " --threads 8", ""}) {
                const RunResult many =
                    run_trevo(files + c.args + threads, std::string("TREVO_COUNT_SEARCHED_AGAIN=1 ") + prefix);
                ASSERT_EQ(many.status, 0) << many.err;
                const std::string what = std::string(prefix) + c.args + threads;
                EXPECT_TRUE(many.out == one.out) << what << ": the alignments differ";
                const size_t at = many.err.find("query sequences searched again: ");
                ASSERT_NE(at, std::string::npos) << what;
                EXPECT_EQ(many.err.compare(at, 34, "query sequences searched again: 0\n") != 0, c.searched_again)
                    << what << ": " << many.err.substr(at);
                const std::string err = many.err.substr(0, at) + many.err.substr(many.err.find('\n', at) + 1);
                if (c.same_messages) {
                    EXPECT_EQ(without_times(err), without_times(one.err)) << what;
                }
            }
    }
}

}  // namespace
