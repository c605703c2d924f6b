// Every output format of the same run describes the same alignments, each in its
// own coordinate convention, and the alignment text and PSL blocks are consistent
// with the sequences they claim to align.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "run_binary.h"

namespace {

// Runs one query and target pair once for each output format, -d 0 to -d 5, and checks the results
// against each other. The fixture keeps the six outputs and turns the light tabular one (-d 3)
// into a list of alignments, which the other formats must reproduce in the same order. Further
// tests rebuild the aligned sequences from the alignment text and check the PSL block lists by
// arithmetic. The FormatsEdges tests make their own runs for an empty result, a limited output,
// the effect of options on the report, and reading by bedtools.
const std::string kQuery = data_path("planted_query.fa");
const std::string kTarget = data_path("planted_target.fa");
const std::string kPair = "-E 1e-5 " + kQuery + " " + kTarget;

using Row = std::vector<std::string>;

std::vector<Row> records(const std::string& out) { return tabular_records(out); }

Row split(const std::string& line, char sep) { return split_fields(line, sep); }

// Joins the letters of all records with no separator, so a position taken from an alignment
// indexes the result correctly only if it counts from the start of the first record.
std::string fasta_sequence(const std::string& path) {
    std::string seq;
    for (const std::string& l : lines_of(read_file(path)))
        if (!l.empty() && l[0] != '>') seq += l;
    return seq;
}

// Reverses through the reverse iterators, then complements letter by letter: "AACG" becomes
// "GCAA", then "CGTT". Letters other than upper-case A, C, G and T stay as they are.
std::string reverse_complement(const std::string& s) {
    std::string r(s.rbegin(), s.rend());
    for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : c;
    return r;
}

std::vector<long> numbers(const std::string& list) {  // "12,34," -> {12, 34}
    std::vector<long> v;
    // The comma that ends a PSL list can leave an empty last field. std::stol throws on an empty
    // string, so such fields are skipped.
    for (const std::string& x : split(list, ','))
        if (!x.empty()) v.push_back(std::stol(x));
    return v;
}

// Starts do not exceed ends on either strand, and the strand is held by reverse alone. The tests
// derive the swapped or 0-based forms of the other formats from this one.
struct Alignment {  // light tabular: 1-based inclusive, forward coordinates
    long qs, qe, ss, se;
    bool reverse;
};

// SetUpTestSuite runs once, before the first test of the suite, so the tests share its six runs
// through the static members and must only read them. A failed ASSERT there returns at once and
// leaves the later outputs and the alignment list unfilled.
class Formats : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (int d = 0; d <= 5; ++d) {
            RunResult r = run_trevo("-d " + std::to_string(d) + " " + kPair);
            ASSERT_EQ(r.status, 0) << r.err;
            out_[d] = r.out;
        }
        // Format 3 serves as the reference. The column count is asserted first because the line
        // after it indexes up to c[6], where "r" marks the reverse strand.
        for (const Row& c : records(out_[3])) {
            ASSERT_EQ(c.size(), 9u);
            alignments_.push_back({std::stol(c[0]), std::stol(c[1]), std::stol(c[2]), std::stol(c[3]), c[6] == "r"});
        }
    }
    static std::string out_[6];
    static std::vector<Alignment> alignments_;
};
std::string Formats::out_[6];
std::vector<Alignment> Formats::alignments_;

// The other tests branch on the strand, and one of their branches would never run if the pair had
// hits on a single strand only.
TEST_F(Formats, PlantedPairHasBothStrands) {
    ASSERT_GE(alignments_.size(), 2u);
    EXPECT_TRUE(std::any_of(alignments_.begin(), alignments_.end(), [](auto& a) { return a.reverse; }));
    EXPECT_TRUE(std::any_of(alignments_.begin(), alignments_.end(), [](auto& a) { return !a.reverse; }));
}

TEST_F(Formats, EveryFormatWritesTheSameRecordsInItsOwnConvention) {
    std::vector<std::string> f0 = lines_of(out_[0]);
    std::vector<std::string> f1;
    // Format 1 opens each record with the line that format 0 writes alone, so keeping only the
    // "*(" lines must give the format 0 output exactly.
    for (const std::string& l : lines_of(out_[1]))
        if (l.rfind("*(", 0) == 0) f1.push_back(l);
    std::vector<Row> f2 = records(out_[2]), f4 = records(out_[4]), f5 = records(out_[5]);
    // These must be ASSERTs: the loop below uses one index for all the lists and would read past
    // the end of a shorter one.
    ASSERT_EQ(f0.size(), alignments_.size());
    ASSERT_EQ(f1, f0);
    ASSERT_EQ(f2.size(), alignments_.size());
    ASSERT_EQ(f4.size(), alignments_.size());
    ASSERT_EQ(f5.size(), alignments_.size());
    for (size_t i = 0; i < alignments_.size(); ++i) {
        const Alignment& a = alignments_[i];
        // Format 0 shows the reverse strand by swapping the query ends. A reverse record with
        // query 10 to 50 and target 100 to 140 starts with "*(50-10)(100-140)".
        std::string q0 = a.reverse ? std::to_string(a.qe) + "-" + std::to_string(a.qs)
                                   : std::to_string(a.qs) + "-" + std::to_string(a.qe);
        EXPECT_EQ(f0[i].rfind("*(" + q0 + ")(" + std::to_string(a.ss) + "-" + std::to_string(a.se) + ")", 0), 0u)
            << f0[i];
        EXPECT_EQ(f0[i].back(), a.reverse ? 'r' : 'f');

        // Format 2 leaves the query ends in order and swaps the target ends instead, so the same
        // reverse record reads 10, 50, 140, 100.
        EXPECT_EQ(f2[i][6], std::to_string(a.qs));
        EXPECT_EQ(f2[i][7], std::to_string(a.qe));
        EXPECT_EQ(f2[i][8], std::to_string(a.reverse ? a.se : a.ss));
        EXPECT_EQ(f2[i][9], std::to_string(a.reverse ? a.ss : a.se));

        // Format 4 counts from 0 and excludes the end, so only the starts drop by one: 10 to 50
        // becomes 9 and 50, and 50 - 9 gives the length 41. The strand has its own column and no
        // ends are swapped.
        EXPECT_EQ(f4[i][1], std::to_string(a.qs - 1));
        EXPECT_EQ(f4[i][2], std::to_string(a.qe));
        EXPECT_EQ(f4[i][3], a.reverse ? "-" : "+");
        EXPECT_EQ(f4[i][4], std::to_string(a.ss - 1));
        EXPECT_EQ(f4[i][5], std::to_string(a.se));
        // Compared as text, so both formats must also round the identity in the same way.
        EXPECT_EQ(f4[i][8], f2[i][2]) << "identity";

        ASSERT_EQ(f5[i].size(), 21u);
        EXPECT_EQ(f5[i][8], a.reverse ? "-" : "+");
        // PSL uses the same 0-based, end-exclusive ranges, and these columns stay in forward
        // coordinates even when the strand is "-".
        EXPECT_EQ(f5[i][11], std::to_string(a.qs - 1));
        EXPECT_EQ(f5[i][12], std::to_string(a.qe));
        EXPECT_EQ(f5[i][15], std::to_string(a.ss - 1));
        EXPECT_EQ(f5[i][16], std::to_string(a.se));
    }
}

TEST_F(Formats, PslBlocksAreValid) {
    for (const Row& c : records(out_[5])) {
        long matches = std::stol(c[0]), mismatches = std::stol(c[1]);
        long q_size = std::stol(c[10]), q_start = std::stol(c[11]), q_end = std::stol(c[12]);
        long t_start = std::stol(c[15]), t_end = std::stol(c[16]);
        std::vector<long> sizes = numbers(c[18]), qs = numbers(c[19]), ts = numbers(c[20]);
        // The three lists must have the declared length before the loop indexes them with the same
        // b.
        ASSERT_EQ(static_cast<long>(sizes.size()), std::stol(c[17]));
        ASSERT_EQ(qs.size(), sizes.size());
        ASSERT_EQ(ts.size(), sizes.size());
        long total = 0;
        for (size_t b = 0; b < sizes.size(); ++b) {
            EXPECT_GT(sizes[b], 0);
            total += sizes[b];
            // Blocks must be in ascending order without overlap. Equality is allowed because a gap
            // in one sequence leaves the blocks touching in the other. The last block has no
            // successor to compare with.
            if (b + 1 < sizes.size()) {
                EXPECT_LE(qs[b] + sizes[b], qs[b + 1]);
                EXPECT_LE(ts[b] + sizes[b], ts[b + 1]);
            }
        }
        // Gaps lie between blocks, so each column inside a block is either a match or a mismatch.
        EXPECT_EQ(total, matches + mismatches);
        // qStarts count along the strand of the record
        long first_q = c[8] == "-" ? q_size - q_end : q_start;
        // On "-" the forward range is mirrored. With q_size 100, q_start 9 and q_end 50, the
        // blocks start at 100 - 50 = 50 and may reach 100 - 9 = 91.
        long last_q = c[8] == "-" ? q_size - q_start : q_end;
        EXPECT_EQ(qs.front(), first_q);
        EXPECT_EQ(ts.front(), t_start);
        EXPECT_LE(qs.back() + sizes.back(), last_q);
        EXPECT_LE(ts.back() + sizes.back(), t_end);
        // Columns 4 and 6 count the gaps in the query and in the target. With none in either,
        // nothing can split the alignment into blocks.
        if (std::stol(c[4]) + std::stol(c[6]) == 0) {
            EXPECT_EQ(sizes.size(), 1u) << "gap-free alignment";
        }
    }
}

TEST_F(Formats, AlignmentTextSpellsTheAlignedSequences) {
    const std::string query = fasta_sequence(kQuery), target = fasta_sequence(kTarget);
    std::vector<std::string> text = lines_of(out_[1]);
    size_t record = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i].rfind("*(", 0) != 0) continue;
        // at() throws if the text holds more records than format 3 does, and the count after the
        // loop catches fewer.
        const Alignment& a = alignments_.at(record++);
        std::string row1, row2;
        size_t j = i + 5;  // position line, three statistics lines, blank line
        // Each slice of the alignment takes six lines, with the query row at j + 1, the symbols at
        // j + 2 and the target row at j + 3. The bound on j + 4 keeps these reads inside the text.
        // The steps of six must land exactly on the next "*(" line for the loop to stop there.
        while (j + 4 < text.size() && text[j].rfind("*(", 0) != 0) {
            row1 += text[j + 1];
            std::string symbols = text[j + 2];
            row2 += text[j + 3];
            ASSERT_EQ(text[j + 1].size(), text[j + 3].size());
            for (size_t k = 0; k < symbols.size(); ++k) {
                char x = static_cast<char>(toupper(text[j + 1][k])), y = static_cast<char>(toupper(text[j + 3][k]));
                if (x == '-' || y == '-') {
                    EXPECT_EQ(symbols[k], ' ');
                } else if (x == y) {
                    EXPECT_EQ(symbols[k], '|');
                }
            }
            j += 6;
        }
        row1.erase(std::remove(row1.begin(), row1.end(), '-'), row1.end());
        row2.erase(std::remove(row2.begin(), row2.end(), '-'), row2.end());
        // Turns the 1-based inclusive range into an offset and a length: 10 to 50 is offset 9,
        // length 41. On the reverse strand the query row shows the complementary strand, while the
        // target row is always forward.
        std::string q = query.substr(a.qs - 1, a.qe - a.qs + 1);
        EXPECT_EQ(row1, a.reverse ? reverse_complement(q) : q);
        EXPECT_EQ(row2, target.substr(a.ss - 1, a.se - a.ss + 1));
    }
    EXPECT_EQ(record, alignments_.size());
}

TEST(FormatsEdges, EmptyListWritesOnlyTheHeaderLines) {
    std::string unrelated = "-E 1e-5 " + data_path("unrelated_a.fa") + " " + data_path("unrelated_b.fa");
    // Indexed by the -d value. Formats 2, 3 and 4 write their column header even when no alignment
    // is found, and the run still ends with 0.
    const std::string expected[6] = {
        "", "",
        "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap openings, q. start, q. end, "
        "s. start, s. end, e-value, bit score\n",
        "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit score\te-value\n",
        "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit score\te-value\t%identity\n", ""};
    for (int d = 0; d <= 5; ++d) {
        RunResult r = run_trevo("-d " + std::to_string(d) + " " + unrelated);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, expected[d]) << "-d " << d;
    }
}

TEST(FormatsEdges, MaxOutputWritesOneRecordAndTracksFollowQuerySequences) {
    RunResult one = run_trevo("-O 1 -d 4 " + kPair);
    ASSERT_EQ(one.status, 0);
    EXPECT_EQ(records(one.out).size(), 1u);
    std::vector<std::string> l = lines_of(one.out);
    // The column header comes first, then the track line, then the single record.
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[1], "track name=\"query_seq\" description=\"empty\"");
}

TEST(FormatsEdges, ReportStructureFollowsTheOptions) {
    RunResult c2 = run_trevo("-d 0 " + kPair);
    // With -c 1 the report gains the single hit counts, and its time label changes from "chain."
    // to "ch./h.".
    RunResult c1 = run_trevo("-d 0 -c 1 " + kPair);
    RunResult fwd = run_trevo("-d 0 -r 0 " + kPair);
    EXPECT_EQ(c2.err.find("# single hit tests"), std::string::npos);
    EXPECT_NE(c2.err.find("  chain.(+) cpu-time"), std::string::npos);
    EXPECT_NE(c1.err.find("  # single hit tests =   f:"), std::string::npos);
    EXPECT_NE(c1.err.find("  ch./h.(+) cpu-time"), std::string::npos);
    // With -r 0 the reverse strand is not searched, so each counter line of the report must show
    // zero for it, and no format 0 line may end in "r".
    for (const std::string& line : lines_of(fwd.err))
        if (line.rfind("  # ", 0) == 0) {
            EXPECT_NE(line.find("r:        0"), std::string::npos) << line;
        }
    EXPECT_EQ(fwd.out.find(" r\n"), std::string::npos);
}

TEST(FormatsEdges, BedOutputReadsWithBedtools) {
    // command -v fails when the shell finds no such program, and the test is then skipped instead
    // of failing.
    if (std::system("command -v bedtools >/dev/null 2>&1") != 0) GTEST_SKIP() << "bedtools not installed";
    std::string bed = scratch_dir() + "/hits.bed";
    RunResult r = run_trevo("-d 4 -o " + bed + " " + kPair);
    ASSERT_EQ(r.status, 0);
    std::string sorted = scratch_dir() + "/sorted.bed";
    // Standard error goes into the same file as the sorted records, so a failure can print what
    // bedtools said.
    EXPECT_EQ(std::system(("bedtools sort -i " + bed + " > " + sorted + " 2>&1").c_str()), 0) << read_file(sorted);
    EXPECT_EQ(records(read_file(sorted)).size(), records(read_file(bed)).size());
}

}  // namespace
