/*
 * Checks how FASTA text becomes a SeqFile: one buffer of letter codes, parallel chunk arrays of
 * names, starts and sizes, and letter and trinucleotide counts. Texts go in through load_text, or
 * directly through CreateDataFromBuffer where the SeqFile must hold values beforehand. Bad bytes
 * inside sequences only cause warnings on standard error, while input without letters or a
 * misplaced header mark ends the process, which the death tests observe.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequence/fasta_loader.h"
#include "sequence_test_util.h"

using seqtest::chunk_letters;
using seqtest::literal;
using seqtest::load_text;

namespace {

struct ChunkCase {
    const char* what;
    std::string text;
    // Can exceed the sum of the chunk sizes: "GGGG" before the first header still counts, so that
    // case has total 6 with a single chunk of 2 letters.
    int64_t total;
    std::vector<std::string> names;
    std::vector<std::string> chunks;  // letters of each chunk
    std::vector<int64_t> starts;
};

TEST(FastaLoader, ChunkRules) {
    const std::string long_name(2000, 'x');
    const ChunkCase cases[] = {
        {"no header: one chunk named by the file", "ACGT\nacgt\n", 8, {"reads.fa"}, {"ACGTacgt"}, {0}},
        {"two headers in a row: the second takes the slot", ">a\n>b\nACG\n", 3, {"b"}, {"ACG"}, {0}},
        {"header at the end dropped", ">a\nAC\n>b\n", 2, {"a"}, {"AC"}, {0}},
        {"empty chunk in the middle reused", ">a\nAC\n>b\n>c\nG\n", 3, {"a", "c"}, {"AC", "G"}, {0, 2}},
        {"letters before the first header overwritten", "GGGG\n>a\nAC\n", 6, {"a"}, {"AC"}, {0}},
        {"header followed by nothing after letters", "ACGT\n>a\n", 4, {"reads.fa"}, {"ACGT"}, {0}},
        {"blanks become underscores", "> seq 1\nA\n>a\tb\nC", 2, {"_seq_1", "a_b"}, {"A", "C"}, {0, 1}},
        {"all three header marks, name kept whole", "#a>b\nAA\n:c:d\nC\n", 3, {"a>b", "c:d"}, {"AA", "C"}, {0, 2}},
        {"name cut to 1024 characters", ">" + long_name + "\nA\n", 1, {long_name.substr(0, 1024)}, {"A"}, {0}},
        {"CRLF lines, header without final line end", ">a b\r\nAC\r\nG\r\n>z", 3, {"a_b"}, {"ACG"}, {0}},
        {"lowercase and ambiguity codes kept", ">s\nacgtRYNUKWSMVHDBrynukwsmvhdb\n", 28, {"s"},
         {"acgtRYNUKWSMVHDBrynukwsmvhdb"}, {0}},
        {"blanks and bad bytes skipped inside a chunk", ">s\nAC GT\t1A-*\n", 5, {"s"}, {"ACGTA"}, {0}},
    };
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The case with bad bytes prints warnings; they are swallowed here because their wording
        // has its own test.
        testing::internal::CaptureStderr();
        SeqFile f = load_text("reads.fa", c.text);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.file_name, "reads.fa");
        EXPECT_EQ(f.total, c.total);
        EXPECT_EQ(f.data.size(), static_cast<size_t>(c.total));
        // Fatal on mismatch, since the loop below indexes the expected vectors by chunk_count.
        ASSERT_EQ(f.chunk_count, static_cast<int>(c.names.size()));
        ASSERT_EQ(f.chunkname.size(), c.names.size());
        for (int i = 0; i < f.chunk_count; ++i) {
            EXPECT_EQ(f.chunkname[i], c.names[i]) << "chunk " << i;
            EXPECT_EQ(f.chunkstart[i], c.starts[i]) << "chunk " << i;
            EXPECT_EQ(f.chunksize[i], static_cast<int>(c.chunks[i].size())) << "chunk " << i;
            EXPECT_EQ(chunk_letters(f, i), c.chunks[i]) << "chunk " << i;
        }
        // Runs over the whole buffer rather than chunk by chunk, so the 4 bytes past chunk "a" in
        // the overwritten case are checked too.
        for (uint8_t code : f.data) EXPECT_LT(code, 32) << "every stored byte is a code";
    }
}

TEST(FastaLoader, BadBytesWarnedOncePerValueWithLineAndColumn) {
    struct Case {
        const char* text;
        std::string expected;
    } cases[] = {
        {">s\nAC1G\n2T1\n",
         "* Warning : file \"in.fa\" : invalid character '1' (\"0x31\") on line 2, column 3 (ignored and not "
         "reported anymore on this file)\n"
         "* Warning : file \"in.fa\" : invalid character '2' (\"0x32\") on line 3, column 1 (ignored and not "
         "reported anymore on this file)\n"},
        // carriage return and line feed are two line ends
        {"AC\r\nG*T\r\n-", "* Warning : file \"in.fa\" : invalid character '*' (\"0x2A\") on line 3, column 2 (ignored "
                           "and not reported anymore on this file)\n"
                           "* Warning : file \"in.fa\" : invalid character '-' (\"0x2D\") on line 5, column 1 (ignored "
                           "and not reported anymore on this file)\n"},
        // header lines count as lines; their own bytes are never warned about
        {">a 1*\n>b\n\x01" "A", "* Warning : file \"in.fa\" : invalid character '\x01' (\"0x 1\") on line 3, column 1 "
                                "(ignored and not reported anymore on this file)\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        load_text("in.fa", c.text);
        // Comparing the complete output also proves the order of the warnings and that no further
        // one was printed.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.text;
    }
}

// A trinucleotide's index is 16 * first + 4 * second + third with A, C, G, T as 0 to 3. ACNGT
// counts ACG = 0 + 4 + 2 = 6 and CGT = 16 + 8 + 3 = 27, since N neither enters nor empties the
// window.
TEST(FastaLoader, CountsNucleotidesAndTrinucleotides) {
    struct Case {
        const char* text;
        uint64_t base[4];
        std::vector<std::pair<int, uint64_t>> trinucs;  // index, count; all others 0
    } cases[] = {
        // ambiguity letters are stored but skipped by the window
        {">s\nACNGT\n", {1, 1, 1, 1}, {{0 * 16 + 1 * 4 + 2, 1}, {1 * 16 + 2 * 4 + 3, 1}}},
        // bad bytes and line ends are skipped too
        {">s\nAC\nGxT\n", {1, 1, 1, 1}, {{6, 1}, {27, 1}}},
        // a header empties the window; U and lowercase count as their letters
        {">a\nAC\n>b\nGT\n>c\nuuu", {1, 1, 1, 4}, {{63, 1}}},
        // letters before the first header are counted although overwritten
        {"CCC\n>a\nA", {1, 3, 0, 0}, {{21, 1}}},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        SeqFile f = load_text("in.fa", c.text);
        testing::internal::GetCapturedStderr();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(f.base_count[i], c.base[i]) << c.text << " base " << i;
        // Starts at zero everywhere, so a trinucleotide counted by mistake, for example across a
        // header, fails as well.
        uint64_t expected[64] = {};
        for (auto [index, count] : c.trinucs) expected[index] = count;
        for (int i = 0; i < 64; ++i) EXPECT_EQ(f.trinuc_count[i], expected[i]) << c.text << " trinuc " << i;
    }
}

// The loader does not reset the counters it is given. "AAAA" adds 4 letters and 2 overlapping
// windows: 10 + 4 = 14 and 7 + 2 = 9.
TEST(FastaLoader, CountersAreAddedTo) {
    SeqFile f;
    f.base_count[0] = 10;
    f.trinuc_count[0] = 7;
    CreateDataFromBuffer("in.fa", reinterpret_cast<const uint8_t*>("AAAA"), 4, f);
    EXPECT_EQ(f.base_count[0], 14u);
    EXPECT_EQ(f.trinuc_count[0], 9u);
}

TEST(FastaLoaderDeathTest, InputErrors) {
    struct Case {
        const char* text;
        std::string message;
    } cases[] = {
        {"", "* Error : empty file \"in.fa\"\n"},
        {">a\n>b c\n\n  \t\n", "* Error : empty file \"in.fa\"\n"},
        {"ACGT\n >x\nACGT\n", "* Error : file \"in.fa\" : invalid header char '>' on line 2, column 2\n"},
        {"A\r\nAC#x\n", "* Error : file \"in.fa\" : invalid header char '#' on line 3, column 3\n"},
    };
    for (const Case& c : cases) {
        // EXPECT_EXIT runs the load in a child process, so its exit does not stop the tests. The
        // anchors demand that nothing but the message is printed.
        EXPECT_EXIT(load_text("in.fa", c.text), testing::ExitedWithCode(1), "^" + literal(c.message) + "$")
            << c.text;
    }
}

}  // namespace
