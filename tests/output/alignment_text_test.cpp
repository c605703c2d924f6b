// The alignment text: rows, match symbols, ruler labels and their cutting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/settings.h"
#include "output/alignment_text.h"
#include "records/records.h"
#include "sequence/codes.h"
#include "sequence/seqfile.h"

#include "../support/codes.h"
#include "../support/ma_builder.h"
#include "../support/output_capture.h"

namespace {

// The settings every case of this file starts from.
Settings settings;

class AlignmentText : public ::testing::Test {
protected:
    void SetUp() override { settings.delta = 6; }
    // n1: the first-file sequence's length, which reverse positions count down from
    std::string draw(const std::string& s1, const std::string& s2, MA* ma, long n1 = 0) {
        std::vector<uint8_t> c1 = codes(s1), c2 = codes(s2);
        Capture cap(settings);
        display_alignment(settings.output_file, settings, c1.data(), c2.data(), ma, n1);
        release_MA(ma);
        return cap.text();
    }
};

TEST_F(AlignmentText, BlockWithGapRulersAndSymbols) {
    // First column: first-file position 8 over second-file position 1008. The T at
    // first-file position 15 faces a gap (a region of lengths 1 and 0).
    std::string s1 = std::string(7, 'A') + "ACGTACGTACG";
    std::string s2 = std::string(1007, 'A') + "ACATAGGACG";
    MA* ma = make_ma(7, 1007, 18, 1017, {{7, 1007, 7}, {15, 1014, 3}});
    EXPECT_EQ(draw(s1, s2, ma),
              "  |10      \n"
              "ACGTACGTACG\n"
              "||:||.| |||\n"
              "ACATAGG-ACG\n"
              "  |1010    \n"
              "\n");
}

TEST_F(AlignmentText, LettersCaseAndMatchSymbols) {
    // Lowercase matches uppercase, U matches T, A/G is a transition, A/C is not,
    // and R over N differ by an exclusive-or of 2.
    MA* ma = make_ma(0, 0, 8, 8, {{0, 0, 8}});
    EXPECT_EQ(draw("acgUuAAR", "ACGTTGCN", ma),
              "        \n"
              "acgUuAAR\n"
              "|||||:.:\n"
              "ACGTTGCN\n"
              "        \n"
              "\n");
}

TEST_F(AlignmentText, RealignedGapTakesTheRegionStart) {
    // TT over T between two tuples: the traceback puts the gap first.
    MA* ma = make_ma(0, 0, 6, 5, {{0, 0, 2}, {4, 3, 2}});
    EXPECT_EQ(draw("ACTTGA", "ACTGA", ma),
              "      \n"
              "ACTTGA\n"
              "|| |||\n"
              "AC-TGA\n"
              "      \n"
              "\n");
}

TEST_F(AlignmentText, LabelsThatDoNotFitAreDropped) {
    // 90 columns: a full block, whose label 80 cannot fit in column 79, then a
    // block of 10 columns whose labels 90 and 190 would run past its end.
    MA* ma = make_ma(0, 100, 90, 190, {{0, 100, 90}});
    std::string a80(80, 'A'), a10(10, 'A'), m80(80, '|'), m10(10, '|');
    EXPECT_EQ(draw(std::string(90, 'A'), std::string(190, 'A'), ma),
              "         |10       |20       |30       |40       |50       |60       |70        \n" + a80 + "\n" +
                  m80 + "\n" + a80 + "\n" +
                  "         |110      |120      |130      |140      |150      |160      |170       \n"
                  "\n"
                  "        \n" +
                  a10 + "\n" + m10 + "\n" + a10 + "\n" +
                  "        \n"
                  "\n");
}

TEST_F(AlignmentText, ReverseRecordPositionsFall) {
    // Reverse strand, sequence length 30: positions 3..14 of the reverse
    // complement are forward positions 27 down to 16; 20 is labelled.
    MA* ma = make_ma(3, 0, 15, 12, {{3, 0, 12}});
    ma->reverse = 1;
    std::string text = draw("GGG" + std::string(12, 'C') + std::string(15, 'T'), std::string(12, 'C'), ma, 30);
    EXPECT_EQ(text,
              "       |20  \n"
              "CCCCCCCCCCCC\n"
              "||||||||||||\n"
              "CCCCCCCCCCCC\n"
              "         |10\n"
              "\n");
}

TEST_F(AlignmentText, BufferEmptiesBetweenAlignments) {
    // Exactly 80 columns end with a full block; the final flush writes nothing and
    // the next alignment starts a fresh buffer.
    std::string s(80, 'G');
    std::vector<uint8_t> c = codes(s);
    Capture cap(settings);
    MA* a = make_ma(0, 0, 80, 80, {{0, 0, 80}});
    MA* b = make_ma(0, 0, 3, 3, {{0, 0, 3}});
    display_alignment(settings.output_file, settings, c.data(), c.data(), a, 0);
    std::string first = cap.text();
    display_alignment(settings.output_file, settings, c.data(), c.data(), b, 0);
    std::string both = cap.text();
    release_MA(a);
    release_MA(b);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 6);
    EXPECT_EQ(both.substr(first.size()), "   \nGGG\n|||\nGGG\n   \n\n");
}

}  // namespace
