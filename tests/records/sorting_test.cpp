/*
 * Checks the sorting of alignment lists, from single keys up to the chain used for a whole run:
 * sort each strand, merge the two strands, reorder blocks where the group asks for it, and fold
 * the chunk into the global result list. A sort code splits into a group (tens) and a unit (ones),
 * and select_sort_keys turns it into the key functions that the other calls take. The fixture
 * points the global file1 and file2 at its own small files and empties the result list around each
 * test. Expected orders are written as letters, one per MA.
 */
#include "records/sorting.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/settings.h"
#include "ma_builder.h"
#include "sequence/seqfile.h"

namespace {

// The sequence files and the result list are globals, so the old file pointers are saved and put
// back; otherwise later tests would see pointers into a destroyed fixture.
class Sorting : public ::testing::Test {
protected:
    void SetUp() override {
        set_default_settings();
        first.chunk_count = 2;
        // Both query sequences are 1000 long, which the query-end key needs: a forward MA ending
        // at 900 gets 1000 - 900 = 100.
        first.chunksize = {1000, 1000};
        second.chunk_count = 2;
        saved1 = file1;
        saved2 = file2;
        file1 = &first;
        file2 = &second;
        result_head = result_tail = nullptr;
    }
    void TearDown() override {
        release_list(result_head, result_tail);
        file1 = saved1;
        file2 = saved2;
    }

    SeqFile first, second;
    SeqFile* saved1 = nullptr;
    SeqFile* saved2 = nullptr;
};

// Id 1 becomes 'a', 2 becomes 'b' and so on, so an order reads as a short string.
std::string letters(const MA* head) {
    std::string s;
    for (const MA* m = head; m; m = m->next) s += static_cast<char>('a' + m->transitions - 1);
    return s;
}

TEST_F(Sorting, RadixSortIsDescendingAndStable) {
    const SortKeys keys = select_sort_keys(0);
    MA* head = nullptr;
    MA* tail = nullptr;
    // Equal scores test stability: the 5s have ids 1 and 3, the 3s ids 2 and 5, and each pair must
    // keep that order. The largest score equals the bound passed to the sort, so a key at the
    // bound itself has to be placed correctly.
    const int scores[] = {5, 3, 5, 7, 3, 0, 1 << 30};
    int id = 1;
    for (int s : scores) append_ma(head, tail, make_ma({0, 0, 1, 1, s}, id++));
    radix_sort_MA(head, tail, 1u << 30, keys);
    EXPECT_EQ(list_ids(head), (std::vector<int>{7, 4, 1, 3, 2, 5, 6}));
    EXPECT_EQ(tail->transitions, 6);
    EXPECT_EQ(tail->next, nullptr);
    release_list(head, tail);
}

// Seven alignments over two query sequences, two second-file sequences and both
// strands, run through the strand sort, the strand merge, the block reordering and
// the fold into the result list as the chunk loop does.
TEST_F(Sorting, EachSortGroupGivesItsOrder) {
    struct placed {
        int chunk1, reverse, chunk2, score, left1, right1, left2;
    };
    // a..g; in each query chunk, forward then reverse, in creation order.
    const placed mas[] = {
        {0, 0, 0, 50, 850, 900, 300},  // a
        {0, 0, 1, 90, 550, 600, 100},  // b
        {0, 1, 0, 70, 300, 350, 200},  // c
        {0, 1, 1, 50, 50, 100, 50},    // d
        {1, 0, 0, 80, 650, 700, 10},   // e
        {1, 0, 1, 95, 900, 950, 400},  // f
        {1, 1, 1, 50, 500, 550, 250},  // g
    };
    // For code 0 the scores give f 95, b 90, e 80, c 70 and then three at 50. Of these, d precedes
    // a because the reverse strand wins a tie in the strand merge, and g comes last because the
    // fold keeps earlier chunks ahead.
    const struct {
        int code;
        const char* order;
    } cases[] = {
        {0, "fbecdag"},  {4, "gbceadf"},  {5, "edbcgaf"},  {10, "bcdafeg"},
        {20, "ecafbdg"}, {30, "cabdefg"}, {40, "efgcabd"}, {50, "fbdcage"},
        {60, "efgcabd"}, {70, "bdcafge"}, {80, "fgbdeca"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        release_list(result_head, result_tail);
        const SortKeys keys = select_sort_keys(c.code);
        for (int chunk = 0; chunk < 2; ++chunk) {
            StrandAlignments forward, reverse;
            for (int i = 0; i < 7; ++i) {
                const placed& p = mas[i];
                if (p.chunk1 != chunk) continue;
                StrandAlignments& strand = p.reverse ? reverse : forward;
                // The right end in the second file is left2 + 50, matching the length of 50 in the
                // query, so each MA's tuple fits on one diagonal.
                append_ma(strand.ma_head, strand.ma_tail,
                          make_ma({p.left1, p.left2, p.right1, p.left2 + 50, p.score, p.chunk2, p.chunk1, p.reverse},
                                  i + 1));
            }
            sort_MA_list(&forward, keys);
            sort_MA_list(&reverse, keys);
            MA* head = nullptr;
            MA* tail = nullptr;
            merge_strand_lists(&forward, &reverse, head, tail, keys);
            // Groups above 4 have their blocks reordered within each chunk's list, before the
            // fold.
            if (keys.group > 4) reorder_blocks(head, tail, 1u << 30, keys);
            MergeSort_MALists(head, tail, keys);
        }
        int g = keys.group;
        // Groups 4, 6 and 8 need another pass over the complete result, since blocks from
        // different chunks meet only after the last fold. With code 40, the query sequence holding
        // f (95) moves ahead of the one holding b (90).
        if (g == 4 || g == 6 || g == 8) reorder_blocks(result_head, result_tail, 1u << 30, keys);
        EXPECT_EQ(letters(result_head), c.order);
        ASSERT_NE(result_tail, nullptr);
        EXPECT_EQ(result_tail->next, nullptr);
        EXPECT_EQ(result_tail->transitions, c.order[6] - 'a' + 1);
    }
}

TEST_F(Sorting, EmptyStrandLeavesTheOtherList) {
    const SortKeys keys = select_sort_keys(0);
    StrandAlignments forward, reverse;
    // The scores rise, 10 then 30, so an unchanged order shows that the merge hands the list over
    // as it is and does not sort it.
    fill_strand(reverse, {{0, 0, 10, 10, 10}, {0, 0, 10, 10, 30}});
    MA* head = nullptr;
    MA* tail = nullptr;
    // The merged list reuses the strand's MAs, so it is released once, through `head`.
    merge_strand_lists(&forward, &reverse, head, tail, keys);
    EXPECT_EQ(head, reverse.ma_head);
    EXPECT_EQ(tail, reverse.ma_tail);
    EXPECT_EQ(list_ids(head), (std::vector<int>{1, 2}));
    release_list(head, tail);
}

// Folding by query sequence when chunk lists arrive out of order: after the
// tail, before the head, or before the first later query sequence.
TEST_F(Sorting, ChunkOrderFoldPlacesWholeChunkList) {
    const SortKeys keys = select_sort_keys(70);
    const struct {
        std::vector<int> result_chunks;
        int chunk;
        const char* order;
    } cases[] = {
        {{0}, 1, "ab"},
        {{1}, 0, "ba"},
        {{0, 2}, 1, "acb"},
    };
    for (const auto& c : cases) {
        release_list(result_head, result_tail);
        int id = 1;
        for (int chunk1 : c.result_chunks) append_ma(result_head, result_tail, make_ma({0, 0, 1, 1, 5, 0, chunk1}, id++));
        MA* m = make_ma({0, 0, 1, 1, 5, 0, c.chunk}, id);
        // One MA serves as both head and tail of the chunk list. The result list owns it
        // afterwards, so it is released with that list.
        MergeSort_MALists(m, m, keys);
        EXPECT_EQ(letters(result_head), c.order);
        EXPECT_EQ(result_tail->next, nullptr);
    }
}

TEST_F(Sorting, CorruptChunkListIsReportedAndStillInserted) {
    const SortKeys keys = select_sort_keys(70);
    append_ma(result_head, result_tail, make_ma({0, 0, 1, 1, 5, 0, 1}, 1));
    MA* stray = make_ma({0, 0, 1, 1, 5, 0, 0}, 3);
    MA* m = make_ma({0, 0, 1, 1, 5, 0, 0}, 2);
    // The tail passed below is `m`, yet `m` still has a successor; that mismatch is what triggers
    // the warning.
    m->next = stray;
    testing::internal::CaptureStderr();
    MergeSort_MALists(m, m, keys);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "* Warning : \"MergeSort_MALists() : \\\"query chunk sorted\\\" list is corrupted\" \n");
    EXPECT_EQ(letters(result_head), "ba");
    // The fold cuts the stray MA off and links only `m`, so the result list will not release it.
    release_MA(stray);
}

TEST_F(Sorting, SelectSortKeysIsRepeatable) {
    MA m{};
    m.chunk1 = 1;
    m.chunk2 = 1;
    m.score = 9;
    const struct {
        // Code 70 appears twice in a row to show that a call leaves nothing behind that changes
        // the next one. Group 8 gives 3 for an MA with both sequence numbers 1, so its block key
        // is not just one of those numbers.
        int code, group, unit, block;  // block -1: no block key
    } cases[] = {{0, 0, 0, -1}, {46, 4, 6, 1}, {57, 5, 7, 1}, {70, 7, 0, 1}, {70, 7, 0, 1}, {88, 8, 8, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const SortKeys keys = select_sort_keys(c.code);
        EXPECT_EQ(keys.group, c.group);
        EXPECT_EQ(keys.unit, c.unit);
        ASSERT_NE(keys.key, nullptr);
        if (c.block < 0)
            EXPECT_EQ(keys.block, nullptr);
        else
            EXPECT_EQ(keys.block(&m), c.block);
    }
}

TEST_F(Sorting, CriteriaKeys) {
    struct key_case {
        const char* name;
        int unit;
        MA m;
        int key;
    };
    // Starts from a zeroed MA, so a row sets just the fields its key depends on and the rest count
    // as 0.
    auto ma = [](auto fill) {
        MA m{};
        fill(m);
        return m;
    };
    // Identities are in thousandths: 20 differences over (200 - 10) + 10 = 200 columns give 900,
    // and 20 over 400 give 950. The first-identity row has left1 above right1, so its length must
    // be taken without sign. An empty alignment gives 0 instead of a division by zero. Sorting is
    // descending, so INT_MAX - left2 puts smaller starts first.
    const key_case cases[] = {
        {"score", 0, ma([](MA& m) { m.score = 123; }), 123},
        // 2.3f is 2.29999995...: widened before the product, it truncates to 2299
        {"entropy", 1, ma([](MA& m) { m.entropy = 2.3f; }), 2299},
        {"mutual information", 2, ma([](MA& m) { m.mutual_information = 2.3f; }), 2299},
        {"score x entropy", 3, ma([](MA& m) { m.score = 1000; m.entropy = 2.3f; }), 2299},
        {"score x entropy saturates", 3, ma([](MA& m) { m.score = INT_MAX; m.entropy = 6.0f; }), INT_MAX},
        {"query end, forward", 4, ma([](MA& m) { m.chunk1 = 1; m.right1 = 900; }), 100},
        {"query end, reverse", 4, ma([](MA& m) { m.reverse = 1; m.left1 = 42; m.right1 = 900; }), 42},
        {"second start", 5, ma([](MA& m) { m.left2 = 100; }), INT_MAX - 100},
        {"alignment identity", 6,
         ma([](MA& m) { m.transitions = 10; m.transversions = 5; m.gaps = 5; m.left2 = 10; m.right2 = 200; m.insert_bases1 = 10; }),
         900},
        {"alignment identity, empty", 6, ma([](MA&) {}), 0},
        {"first identity", 7,
         ma([](MA& m) { m.transitions = 10; m.transversions = 5; m.insert_bases1 = 5; m.left1 = 300; m.right1 = 100; }),
         900},
        {"first identity, empty", 7, ma([](MA& m) { m.left1 = m.right1 = 7; }), 0},
        {"second identity", 8,
         ma([](MA& m) { m.transitions = 10; m.transversions = 5; m.insert_bases2 = 5; m.left2 = 0; m.right2 = 400; }),
         950},
        {"second identity, empty", 8, ma([](MA&) {}), 0},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(select_sort_keys(c.unit).key(&c.m), c.key);
    }
}

}  // namespace
