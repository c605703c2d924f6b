// The pieces of the --format writers that have rules of their own: BLAST's
// number printing, the CIGAR text, picture names, first-word ids.
#include <gtest/gtest.h>

#include <string>

#include "output/alignment_columns.h"
#include "output/dotplot.h"
#include "output/format_writers.h"
#include "output/sequence_id.h"
#include "sequence/fasta_loader.h"

namespace {

TEST(BlastNumbers, EvalueFollowsBlastTabularBands) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},          {1e-181, "0.0"},      {4.73689e-173, "4.74e-173"}, {2.5e-124, "2.50e-124"},
        {1.234e-5, "1.23e-05"}, {0.00089, "8.90e-04"}, {0.0009, "0.001"},          {0.0456, "0.046"},
        {0.1, "0.10"},         {0.987, "0.99"},      {1.0, "1.0"},                {9.94, "9.9"},
        {10.0, "10"},          {123.6, "124"},
    };
    for (const Case& c : cases) {
        char buf[32];
        format_blast_evalue(buf, sizeof buf, c.value);
        EXPECT_STREQ(buf, c.text) << c.value;
    }
}

TEST(BlastNumbers, BitScoreOneDecimalThenTruncatedThenScientific) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {9.54, "9.5"}, {51.94, "51.9"}, {99.9, "99.9"}, {99.95, "99"}, {595.01, "595"},
        {9747.9, "9747"}, {99999.0, "99999"}, {123456.0, "1.235e+05"},
    };
    for (const Case& c : cases) {
        char buf[32];
        format_blast_bitscore(buf, sizeof buf, c.value);
        EXPECT_STREQ(buf, c.text) << c.value;
    }
}

TEST(CigarText, MergesPairsIntoMOrKeepsEqualsAndX) {
    AlignmentColumns cols;
    cols.runs = {{ColumnOp::match, 5}, {ColumnOp::mismatch, 1}, {ColumnOp::match, 3}, {ColumnOp::insertion, 2},
                 {ColumnOp::match, 4}, {ColumnOp::deletion, 1}, {ColumnOp::mismatch, 2}};
    EXPECT_EQ(cigar_text(cols, false), "9M2I4M1D2M");
    EXPECT_EQ(cigar_text(cols, true), "5=1X3=2I4=1D2X");
    EXPECT_EQ(cigar_text(AlignmentColumns{}, true), "");
}

TEST(SequenceMatch, OnlyIdenticalAcgtMatchAsSamCountsThem) {
    // codes: A0 C1 G2 T3 N6 U7, lowercase +16
    EXPECT_TRUE(is_sequence_match(0, 0));
    EXPECT_TRUE(is_sequence_match(0, 16));   // case does not matter
    EXPECT_TRUE(is_sequence_match(3, 7));    // U reads as T
    EXPECT_FALSE(is_sequence_match(6, 6));   // N against N is a mismatch
    EXPECT_FALSE(is_sequence_match(4, 4));   // so is any ambiguity code
    EXPECT_FALSE(is_sequence_match(0, 2));
}

TEST(DotplotKind, ByTheEndingInAnyCase) {
    EXPECT_EQ(dotplot_kind("a.png"), DotplotKind::png);
    EXPECT_EQ(dotplot_kind("dir/plot.PNG"), DotplotKind::png);
    EXPECT_EQ(dotplot_kind("x.svg"), DotplotKind::svg);
    EXPECT_EQ(dotplot_kind(".png"), DotplotKind::none);
    EXPECT_EQ(dotplot_kind("plot.jpg"), DotplotKind::none);
    EXPECT_EQ(dotplot_kind("png"), DotplotKind::none);
}

TEST(SequenceId, FirstWordOfEachHeader) {
    const std::string text = ">chr1 first part\nACGT\n>  lead\tand tab\nACGT\n>\nACGT\n>solo\nAC\n";
    SeqFile f;
    CreateDataFromBuffer("in.fa", reinterpret_cast<const uint8_t*>(text.data()), text.size(), f);
    ASSERT_EQ(f.chunk_count, 4);
    EXPECT_EQ(f.chunkname[0], "chr1_first_part");  // the specified names keep every word
    EXPECT_EQ(sequence_id(f, 0), "chr1");
    EXPECT_EQ(sequence_id(f, 1), "lead");
    EXPECT_EQ(sequence_id(f, 2), "");
    EXPECT_EQ(sequence_id(f, 3), "solo");

    SeqFile no_header;
    const std::string bare = "ACGTACGT\n";
    CreateDataFromBuffer("my reads.fa", reinterpret_cast<const uint8_t*>(bare.data()), bare.size(), no_header);
    EXPECT_EQ(sequence_id(no_header, 0), "my reads.fa");  // named by its file, as the specified formats do

    SeqFile by_hand;  // no ids recorded: the whole name
    by_hand.chunkname = {"c0"};
    EXPECT_EQ(sequence_id(by_hand, 0), "c0");
}

}  // namespace
