// A part file written and read back: the header, every chunk's threshold,
// counters and messages, and every field of every alignment and its tuples come
// back exactly; the same file with a byte changed on any line is refused.
#include "parts/part_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "parts/part_reader.h"
#include "records/records.h"
#include "sequence/seqfile.h"

#include "../support/ma_builder.h"
#include "part_file_harness.h"

namespace {

// Copies the bytes out with memcpy, the defined way to see a float's representation. Compared as
// integers, -0 differs from 0, which == calls equal, and a NaN can match itself.
uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Goes by kStrandCounts, the same list counters() fills from, so a member in that list is both set
// and checked. MAcount has its own loop, and the index in its message tells which entry differs.
void expect_same_counters(const StrandCounters& got, const StrandCounters& want) {
    for (auto count : kStrandCounts) EXPECT_EQ(got.*count, want.*count);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(got.MAcount[i], want.MAcount[i]) << "-O count " << i;
}

// Compares one alignment and its tuples, leaving the walk along the alignment list to the caller.
// An ASSERT in here returns from this function only, so the caller still goes on to the next
// alignment.
void expect_same_ma(const MA* got, const MA* want) {
    EXPECT_EQ(got->chunk1, want->chunk1);
    EXPECT_EQ(got->chunk2, want->chunk2);
    EXPECT_EQ(got->reverse, want->reverse);
    EXPECT_EQ(got->left1, want->left1);
    EXPECT_EQ(got->left2, want->left2);
    EXPECT_EQ(got->right1, want->right1);
    EXPECT_EQ(got->right2, want->right2);
    EXPECT_EQ(got->score, want->score);
    EXPECT_EQ(bits(got->entropy), bits(want->entropy));  // -0 and subnormals as they were
    EXPECT_EQ(bits(got->mutual_information), bits(want->mutual_information));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got->triplet_mutations[i], want->triplet_mutations[i]);
        EXPECT_EQ(got->triplet_mutations2[i], want->triplet_mutations2[i]);
    }
    EXPECT_EQ(got->transitions, want->transitions);
    EXPECT_EQ(got->transversions, want->transversions);
    EXPECT_EQ(got->gaps, want->gaps);
    EXPECT_EQ(got->insert_bases1, want->insert_bases1);
    EXPECT_EQ(got->insert_bases2, want->insert_bases2);
    EXPECT_EQ(got->inserts1, want->inserts1);
    EXPECT_EQ(got->inserts2, want->inserts2);
    const tuple* g = got->tuples;
    for (const tuple* w = want->tuples; w; w = w->next, g = g->next) {
        // Has to be fatal: the lines below read through g, which is null once the list read back
        // is shorter than the one written.
        ASSERT_NE(g, nullptr) << "a tuple lost";
        EXPECT_EQ(g->right2, w->right2);
        EXPECT_EQ(g->diag, w->diag);
        EXPECT_EQ(g->size, w->size);
    }
    // The loop ends with the wanted list, so a g still set here is a surplus tuple.
    EXPECT_EQ(g, nullptr) << "a tuple more";
}

// Counters that differ field by field, times and -O counts included.
StrandCounters counters(int64_t base) {
    StrandCounters c;
    int64_t v = base;
    // Consecutive values, so two counters swapped on their way through the file show up as a
    // mismatch.
    for (auto count : kStrandCounts) c.*count = v++;
    // The remainder keeps the entries small enough for an int: 2^40 is 1099511627776, so its
    // entries run from 776 to 807, while base 17 gives 17 to 48.
    for (int i = 0; i < 32; ++i) c.MAcount[i] = static_cast<int>(base % 1000) + i;
    return c;
}

// SetUp fills header_ and chunks_ and renders them into text_; a test then reads text_, damaged
// copies of it or a fresh rendering. chunks_ keeps its own alignment lists until TearDown, while a
// PartRead releases the lists it read, so the two can be compared side by side.
class PartFileRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // three query sequences, the part holding the first and the last; two targets, the part the second
        query_.chunk_count = 3;
        query_.chunksize = {60, 40, 50};
        target_.chunk_count = 2;
        target_.chunksize = {30, 90};

        header_.index = 2;
        header_.count = 3;
        // 5000000000 does not fit in 32 bits and the checksum has its top bit set, so a narrower
        // or signed parse would lose them. The count is not the 150 bases of query_, which
        // read_part lets pass because it accepts any header.
        header_.run.inputs = {{"queries/with blanks.fa", 5000000000, 3, 0xfedcba9876543210ull},
                              {"target.fa", 120, 2, 1}};
        header_.run.settings = {{"matrix", "91 -114 -31 -123 / -114 100 -125 -31"},
                                {"lambda", "0.17328679513998632"},
                                {"empty", ""}};
        // The records in chunks_ have to follow this list: the first is chunk 0, the second chunk
        // 2.
        header_.share = {0, 2};
        // A half-open range holding second-file sequence 1 alone, hence chunk2 = 1 in the
        // alignments below.
        header_.first2 = 1;
        header_.end2 = 2;

        ChunkRecord& a = chunks_[0];
        a.chunk = 0;
        a.threshold = -3;
        a.forward = counters(int64_t{1} << 40);
        a.reverse = counters(17);
        // A message may hold line breaks, lack a final one, be empty, or contain a line that looks
        // like the file's end record. Its text therefore has to be taken by the byte count in its
        // record, not by lines.
        a.messages = {{'e', "* Warning : a\n"}, {'o', "two\nlines, no end"}, {'e', ""}, {'o', "end line ahead\nend 1 0"}};
        // every statistic distinct, an empty tuple, both strands, floats -0 and subnormal
        append_ma(a.head, a.tail,
                  make_ma({.left1 = 5, .left2 = 10, .right1 = 45, .right2 = 52, .score = 123, .chunk2 = 1,
                           .chunk1 = 0, .reverse = 0, .segs = {{5, 10, 20}, {27, 33, 15}, {42, 50, 0}, {43, 50, 2}},
                           .transitions = 4, .transversions = 5, .gaps = 6, .insert_bases1 = 7, .insert_bases2 = 8,
                           .inserts1 = 9, .inserts2 = 10, .triplet = {1, 2, 3}, .triplet2 = {11, 12, 13},
                           .entropy = 1.0f / 3, .mutual_information = 1e-40f}));
        // Touches both ends of its sequences: it starts at 0 and ends at 60 and 90, the full
        // lengths, so an end equal to the length must be accepted. Its 150 gaps are the two spans
        // together, 60 + 90.
        append_ma(a.head, a.tail,
                  make_ma({.left1 = 0, .left2 = 0, .right1 = 60, .right2 = 90, .score = -7, .chunk2 = 1, .chunk1 = 0,
                           .reverse = 1, .segs = {{0, 0, 60}, {30, 60, 30}}, .gaps = 150, .entropy = -0.0f,
                           .mutual_information = 2.5f}));
        ChunkRecord& b = chunks_[1];
        b.chunk = 2;
        b.threshold = 2147483647;
        // Covers just the last base of each sequence, 49 to 50 of 50 and 89 to 90 of 90. Counters
        // and messages stay at their defaults, so a sparse record is read back too.
        append_ma(b.head, b.tail,
                  make_ma({.left1 = 49, .left2 = 89, .right1 = 50, .right2 = 90, .score = 1, .chunk2 = 1, .chunk1 = 2,
                           .segs = {{49, 89, 1}}}));
        // Comes last, since it renders header_ and chunks_ as they stand; a test that changes
        // either afterwards has to call written() again.
        text_ = written();
    }
    // The lists are released by hand here, which also happens when a failed ASSERT has ended the
    // test early.
    void TearDown() override {
        for (ChunkRecord& c : chunks_) release_list(c.head, c.tail);
    }

    std::string written() { return write_part(dir_.path() + "/written", header_, chunks_); }
    PartRead read(const std::string& text) {
        const std::string path = dir_.path() + "/part";
        write_text(path, text);
        // The 2 lets the reverse-strand alignment of the first record in; with 0, as the
        // part-reader tests pass, such a record is refused.
        return read_part(path, PartBounds{&query_, &target_, 2});
    }

    ScratchDir dir_;
    SeqFile query_, target_;
    PartHeader header_;
    // Sized from the start, so the references SetUp takes to both records stay valid while it
    // fills them.
    std::vector<ChunkRecord> chunks_ = std::vector<ChunkRecord>(2);
    std::string text_;
};

TEST_F(PartFileRoundTrip, EveryFieldComesBackExactly) {
    const PartRead o = read(text_);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const PartHeader& h = o.part.header;
    EXPECT_EQ(h.index, header_.index);
    EXPECT_EQ(h.count, header_.count);
    ASSERT_EQ(h.run.inputs.size(), header_.run.inputs.size());
    for (size_t k = 0; k < h.run.inputs.size(); ++k) {
        EXPECT_EQ(h.run.inputs[k].name, header_.run.inputs[k].name);
        EXPECT_EQ(h.run.inputs[k].bases, header_.run.inputs[k].bases);
        EXPECT_EQ(h.run.inputs[k].sequences, header_.run.inputs[k].sequences);
        EXPECT_EQ(h.run.inputs[k].checksum, header_.run.inputs[k].checksum);
    }
    EXPECT_EQ(h.run.settings, header_.run.settings);
    EXPECT_EQ(h.share, header_.share);
    EXPECT_EQ(h.first2, header_.first2);
    EXPECT_EQ(h.end2, header_.end2);

    ASSERT_EQ(o.part.chunks.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE("chunk record " + std::to_string(k));
        const ChunkRecord& got = o.part.chunks[k];
        const ChunkRecord& want = chunks_[k];
        EXPECT_EQ(got.chunk, want.chunk);
        EXPECT_EQ(got.threshold, want.threshold);
        expect_same_counters(got.forward, want.forward);
        expect_same_counters(got.reverse, want.reverse);
        EXPECT_EQ(got.messages, want.messages);
        const MA* g = got.head;
        for (const MA* w = want.head; w; w = w->next, g = g->next) {
            ASSERT_NE(g, nullptr) << "an alignment lost";
            expect_same_ma(g, w);
            // At the last wanted alignment the tail must be the very node the walk has reached,
            // not merely an equal one.
            if (!w->next) {
                EXPECT_EQ(got.tail, g);
            }
        }
        EXPECT_EQ(g, nullptr) << "an alignment more";
    }
}

// An input name cannot hold a line break: it is written on one line, the break
// replaced, and the rest of the file still reads.
TEST_F(PartFileRoundTrip, AnInputNameStaysOnItsLine) {
    header_.run.inputs[1].name = "two\nlines\r.fa";
    // text_ still has the old name, so the part is rendered anew. Each break character becomes one
    // question mark, which keeps the name at 13 characters.
    const PartRead o = read(written());
    ASSERT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(o.part.header.run.inputs.size(), 2u);
    EXPECT_EQ(o.part.header.run.inputs[1].name, "two?lines?.fa");
    EXPECT_EQ(o.part.chunks.size(), 2u);
}

// Whichever line a byte is changed in, and however, the file is refused with one
// message: the checksum catches what still parses, the reader what does not.
TEST_F(PartFileRoundTrip, AChangedByteIsRefusedOnEveryLine) {
    std::vector<size_t> places;  // each line's first byte, a middle one and its line break
    // For a line that starts at offset 10 and breaks at 20 this adds 10, 15 and 20. An empty line
    // gives one offset three times, which only repeats a check.
    for (size_t start = 0, end; (end = text_.find('\n', start)) != std::string::npos; start = end + 1)
        places.insert(places.end(), {start, (start + end) / 2, end});
    for (const size_t at : places) {
        // 0x01 turns a digit into its neighbour, '0' into '1', so the line may still parse and the
        // checksum has to tell. 0x80 sets the top bit, which takes an ASCII byte out of ASCII.
        for (const int flip : {0x01, 0x80}) {
            std::string damaged = text_;
            damaged[at] = static_cast<char>(static_cast<unsigned char>(damaged[at]) ^ flip);
            const PartRead o = read(damaged);
            EXPECT_EQ(o.status, 1) << "byte " << at << " ^ " << flip;
            // Searching backwards from position 0 can match only there, so this asks for a prefix.
            EXPECT_EQ(o.err.rfind("* Error : ", 0), 0u) << "byte " << at << " ^ " << flip << ": " << o.err;
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << "byte " << at << ": " << o.err;
        }
    }
}

}  // namespace
