// FASTQ text as the loader receives it (already decompressed): reads become
// chunks under the FASTA rules, quality is skipped by length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequence_test_util.h"

using seqtest::chunk_letters;
using seqtest::literal;
using seqtest::load_text;

namespace {

// One table row shared by two tests. ReadsBecomeChunks fills `reads` with the letters expected in
// each chunk; QualitiesAreKeptOnePerLetterWhenAskedFor puts the expected quality strings there
// instead and leaves `names` empty, since it never compares them.
struct ReadCase {
    const char* what;
    std::string text;
    std::vector<std::string> names;
    std::vector<std::string> reads;
};

TEST(FastqReader, ReadsBecomeChunks) {
    // Longer than the 1024 characters a title keeps, so the case using it shows the cut as well as
    // the read that follows it.
    const std::string long_title(1500, 'q');
    const ReadCase cases[] = {
        {"four-line records", "@r1\nACGT\n+\nIIII\n@r2\nGGC\n+r2\n#!I\n", {"r1", "r2"}, {"ACGT", "GGC"}},
        {"quality lines starting with @ and +", "@a\nACG\n+\n@II\n@b\nTT\n+\n+@\n", {"a", "b"}, {"ACG", "TT"}},
        {"wrapped sequence and quality", "@w\nAC\nGT\nA\n+\nII\nIII\n@x\nC\n+\nI", {"w", "x"}, {"ACGTA", "C"}},
        {"CRLF line ends", "@c d\r\nACGT\r\n+\r\nIIII\r\n", {"c_d"}, {"ACGT"}},
        {"titles keep the FASTA rules", "@" + long_title + "\nA\n+\nI\n@ a\tb\nC\n+\nI\n",
         {long_title.substr(0, 1024), "_a_b"}, {"A", "C"}},
        {"an empty read is dropped", "@e\n\n+\n\n@f\nAC\n+\nII\n", {"f"}, {"AC"}},
        {"blank lines between records", "@g\nA\n+\nI\n\n\n@h\nC\n+\nI\n\n", {"g", "h"}, {"A", "C"}},
        {"case and ambiguity codes kept, blanks skipped", "@k\nacgN R\n+\nIIIIII\n", {"k"}, {"acgNR"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        SeqFile f = load_text("reads.fq", c.text);
        // Nothing may be reported for any of these cases, so the blank inside "acgN R" has to be
        // dropped silently, unlike the bad bytes of the next test.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Fatal on purpose: the loop below indexes names and reads by chunk, and a larger count
        // would run past their ends. A dropped empty read takes no place in the count.
        ASSERT_EQ(f.chunk_count, static_cast<int>(c.names.size()));
        int64_t total = 0;
        for (int i = 0; i < f.chunk_count; ++i) {
            EXPECT_EQ(f.chunkname[i], c.names[i]);
            EXPECT_EQ(chunk_letters(f, i), c.reads[i]);
            total += f.chunksize[i];
        }
        EXPECT_EQ(f.total, total);  // no quality letter is counted
    }
}

TEST(FastqReader, BadSequenceBytesAreWarnedWithTheirFastqPosition) {
    testing::internal::CaptureStderr();
    SeqFile f = load_text("r.fq", "@a\nAC.T\n+\nIIII\n@b\r\nG>.-\r\n+\r\nIIII\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "* Warning : file \"r.fq\" : invalid character '.' (\"0x2E\") on line 2, column 3 (ignored and not "
              "reported anymore on this file)\n"
              "* Warning : file \"r.fq\" : invalid character '>' (\"0x3E\") on line 6, column 2 (ignored and not "
              "reported anymore on this file)\n"
              "* Warning : file \"r.fq\" : invalid character '-' (\"0x2D\") on line 6, column 4 (ignored and not "
              "reported anymore on this file)\n");
    ASSERT_EQ(f.chunk_count, 2);
    EXPECT_EQ(chunk_letters(f, 0), "ACT");
    EXPECT_EQ(chunk_letters(f, 1), "G");
}

TEST(FastqReaderDeathTest, MalformedRecordsNameTheirFirstLine) {
    struct Case {
        std::string text, message;
    } cases[] = {
        {"@a\nACGT\n+\nIIII\nACGT\n", "FASTQ record on line 5 does not start with '@'"},
        {"@a\nAC\n+\nII\n@b\nACGT\n", "FASTQ record on line 5 has no '+' line"},
        {"@a\nAC\n+\nII\n@b", "FASTQ record on line 5 has no '+' line"},
        {"@a\nACGT\n+\nII\n", "FASTQ record on line 1 has a quality shorter than its sequence"},
        {"@a\nACGT\n+\nII\nII\n@b\nA\n+\n", "FASTQ record on line 6 has a quality shorter than its sequence"},
        {"@a\nACGT\n+\nIIIII\n", "FASTQ record on line 1 has a quality longer than its sequence"},
        {"@a\r\nAC\r\n+\r\nII\r\n@b\r\nAC\r\n+\r\nIII\r\n", "FASTQ record on line 5 has a quality longer than its sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each load exits in a child process, so the loop can go on. The anchors require the
        // message to be the whole of stderr.
        EXPECT_EXIT(load_text("in.fq", c.text), testing::ExitedWithCode(1),
                    "^" + literal("* Error : file \"in.fq\" : " + c.message + "\n") + "$");
    }
    // reads with no letter at all leave an empty file
    EXPECT_EXIT(load_text("in.fq", "@a\n\n+\n\n@b\n..--\n+\nIIII\n"), testing::ExitedWithCode(1),
                "\\* Error : empty file \"in\\.fq\"\n$");
}

}  // namespace

// Kept for SAM's QUAL: one quality byte per kept letter, in the chunk's place;
// the quality of a skipped byte (a blank, a bad character) goes with it.
TEST(FastqReader, QualitiesAreKeptOnePerLetterWhenAskedFor) {
    // In "ac N.R" with quality "123456" the blank takes '3' and the '.' takes '5' along, leaving
    // "1246" for the letters acNR.
    const ReadCase cases[] = {
        {"four-line records", "@r1\nACGT\n+\nABCD\n@r2\nGGC\n+r2\n#!I\n", {}, {"ABCD", "#!I"}},
        {"wrapped, qualities starting with @ and +", "@w\nAC\nGT\nA\n+\n@B\n+DE\n", {}, {"@B+DE"}},
        {"an empty read has none", "@e\n\n+\n\n@f\nAC\n+\nXY\n", {}, {"XY"}},
        {"blanks and bad bytes take their quality along", "@k\nac N.R\n+\n123456\n", {}, {"1246"}},
        {"CRLF line ends", "@c\r\nAC\r\nG\r\n+\r\nxy\r\nz\r\n", {}, {"xyz"}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        SeqFile f;
        // Must be set before the load, which is why this test fills its own SeqFile instead of
        // calling load_text.
        f.keep_quality = true;
        CreateDataFromBuffer("reads.fq", reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), f);
        // Captured only to keep the output quiet: the case with a '.' does warn, and the text of
        // warnings is checked elsewhere.
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(f.chunk_count, static_cast<int>(c.reads.size()));
        for (int i = 0; i < f.chunk_count; ++i)
            EXPECT_EQ(std::string(f.quality.begin() + f.quality_start[i],
                                  f.quality.begin() + f.quality_start[i] + f.chunksize[i]),
                      c.reads[i]);
    }
    // not asked for: none kept
    const SeqFile plain = load_text("reads.fq", "@r\nACGT\n+\nIIII\n");
    // Dropping the qualities does not lose the fact that the input was FASTQ.
    EXPECT_TRUE(plain.quality.empty());
    EXPECT_TRUE(plain.from_fastq);
}
