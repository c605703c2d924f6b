/*
 * Checks that CreateDataReverseComplement reverses and complements each chunk within its own place
 * in the buffer, keeping letter case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequence/composition.h"
#include "sequence_test_util.h"

using seqtest::letters;
using seqtest::load_text;

namespace {

TEST(ReverseComplement, EachChunkAtItsOwnOffsets) {
    struct Case {
        const char* text;
        std::vector<std::string> reversed;  // per chunk
    } cases[] = {
        {">a\nACGTN\n>b\nacgU\n>c\nKWkw\n", {"NACGT", "Acgt", "wmWM"}},
        {">a\nACG\n>b\nTTGCA\n", {"CGT", "TGCAA"}},
        {">a\nRYSVHDBu\n", {"aVHDBSRY"}},
    };
    // Chunk offsets stay valid for the result: ACG and TTGCA become CGT at 0 and TGCAA at 3,
    // whereas reversing the whole buffer would put TGCAA first.
    for (const Case& c : cases) {
        SeqFile f = load_text("rc.fa", c.text);
        std::vector<uint8_t> rev = CreateDataReverseComplement(f);
        ASSERT_EQ(rev.size(), static_cast<size_t>(f.total));
        ASSERT_EQ(f.chunk_count, static_cast<int>(c.reversed.size()));
        for (int i = 0; i < f.chunk_count; ++i)
            EXPECT_EQ(letters(rev.data(), f.chunkstart[i], f.chunksize[i]), c.reversed[i]) << c.text << " chunk " << i;
    }
}

}  // namespace
