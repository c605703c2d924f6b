// The first bytes of an input: its compression, and FASTQ against FASTA text.
#include "sequence/input_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool fastq(const std::string& text) {
    return looks_like_fastq(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(InputFormat, FastqIsAnAtTitleWhoseSequenceEndsAtAPlusLine) {
    EXPECT_TRUE(fastq("@r\nACGT\n+\nIIII\n"));
    EXPECT_TRUE(fastq("@r\r\nAC\r\nGT\r\n+r\r\n"));  // wrapped, CRLF, title repeated
    EXPECT_TRUE(fastq("@r\n\n+\n"));                // an empty read
    EXPECT_FALSE(fastq(">r\nACGT\n+\nIIII\n"));
    EXPECT_FALSE(fastq("@r\nACGT\n>s\n+\n"));  // a FASTA header comes first
    EXPECT_FALSE(fastq("@r\nACGT\n@s\n+\n"));
    EXPECT_FALSE(fastq("@r\nACGT\n"));
    EXPECT_FALSE(fastq(" @r\nA\n+\nI\n"));
    EXPECT_FALSE(fastq(""));
}

TEST(InputFormat, CompressionMagicNumbers) {
    struct Case {
        std::string head;
        Compression expected;
    } cases[] = {
        {"\x1f\x8b\x08", Compression::gzip},
        {"BZh91AY&SY", Compression::bzip2},
        {"BZh0", Compression::none},  // no block size digit 0
        {std::string("\xfd" "7zXZ\0", 6), Compression::xz},
        {std::string("\xfd" "7zXZ", 5), Compression::none},
        {"\x28\xb5\x2f\xfd\x24", Compression::zstd},
        {"\x5a\x2a\x4d\x18", Compression::zstd},  // a skippable frame
        {">BZh9\n", Compression::none},
        {"\x1f", Compression::none},
        {"", Compression::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compression_of(reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size()), c.expected)
            << c.head;
    }
    EXPECT_STREQ(compression_name(Compression::zstd), "zstd");
    EXPECT_EQ(compression_name(Compression::none), nullptr);
}

}  // namespace
