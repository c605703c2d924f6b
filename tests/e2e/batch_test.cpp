// Many query sequences searched in batches write what the same run searching
// them one at a time writes: alignments and report alike (times aside).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace {

const std::string kGolden = data_path("golden") + "/";

std::vector<std::string> sequences_of(const std::string& fasta) {
    std::vector<std::string> seqs;
    for (const std::string& line : lines_of(fasta)) {
        if (line.empty()) continue;
        if (line[0] == '>')
            seqs.emplace_back();
        else if (!seqs.empty())
            seqs.back() += line;
    }
    return seqs;
}

// The golden query cut into pieces of uneven lengths (some longer than the small
// batches below, so those are searched alone between batches), plus a piece of
// the target, so that some pieces share hits.
std::string pieces_file() {
    static const std::string path = [] {
        const int lengths[] = {180, 400, 1200, 2600, 60, 900, 333, 1500};
        std::string fasta;
        int n = 0;
        for (const std::string& s : sequences_of(read_file(kGolden + "query.fa"))) {
            for (size_t at = 0, i = 0; at < s.size(); ++i) {
                const size_t len = static_cast<size_t>(lengths[(i + static_cast<size_t>(n)) % 8]);
                fasta += ">piece_" + std::to_string(++n) + " cut at " + std::to_string(at) + "\n" +
                         s.substr(at, len) + "\n";
                at += len;
            }
        }
        const std::string t = sequences_of(read_file(kGolden + "target.fa"))[0];
        fasta += ">target_piece\n" + t.substr(1000, 3000) + "\n";
        const std::string p = scratch_dir() + "/pieces.fa";
        write_file(p, fasta);
        return p;
    }();
    return path;
}

struct BatchCase {
    const char* what;
    std::string args;  // after the pieces file
};

class Batches : public ::testing::TestWithParam<BatchCase> {};

TEST_P(Batches, WriteWhatTheSearchOfOneSequenceAtATimeWrites) {
    const BatchCase& c = GetParam();
    const std::string args = pieces_file() + " " + c.args;
    const RunResult alone = run_trevo(args, "TREVO_BATCH_BASES=0 ");
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_FALSE(alone.out.empty()) << c.what;
    // several small batches with long pieces alone between them, one batch of
    // everything, and the default, on every processor and on one
    for (const char* prefix : {"TREVO_BATCH_BASES=3000 ", "TREVO_BATCH_BASES=1000000 ", "",
                               "TREVO_BATCH_BASES=3000 TREVO_THREADS=1 ", "TREVO_THREADS=1 "}) {
        const RunResult batched = run_trevo(args, prefix);
        ASSERT_EQ(batched.status, 0) << batched.err;
        EXPECT_TRUE(batched.out == alone.out) << c.what << " with '" << prefix << "': the alignments differ";
        EXPECT_EQ(without_times(batched.err), without_times(alone.err)) << c.what << " with '" << prefix << "'";
    }
}

// With both strands the two strands' warnings interleave as they happen, so the
// -O rows search one strand.
INSTANTIATE_TEST_SUITE_P(
    Runs, Batches,
    ::testing::Values(BatchCase{"both strands, full text", kGolden + "target.fa -d 1"},
                      BatchCase{"single-hit criterion, sorted by second file", kGolden + "target.fa -c 1 -s 25 -d 2"},
                      BatchCase{"the -O limit reached inside batches", kGolden + "target.fa -O 2 -r 0 -d 0"},
                      BatchCase{"the -O limit on the reverse strand", kGolden + "target.fa -O 5 -r 1 -d 5"},
                      BatchCase{"pieces against each other", "-d 2 -E 1"},
                      BatchCase{"over-represented keys removed per piece", kGolden + "target.fa -t 1 -d 3"},
                      BatchCase{"SAM for the pieces as reads", kGolden + "target.fa --format sam -l"}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return "case" + std::to_string(info.index); });

TEST(BatchSetting, RefusesWhatIsNotACountOfBases) {
    expect_setting_refused(pieces_file() + " " + kGolden + "target.fa", "TREVO_BATCH_BASES", "bases",
                           {"-1", "many", "4k", ""});
}

}  // namespace
