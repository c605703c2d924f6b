/*
 * Runs group_alignments on small hand-built lists and checks which MAs get joined, with what
 * score, ends and tuple chain, and how many sweeps and link tests that took. The fixture holds a
 * run, its settings and one strand, which is passed as both of the function's strand arguments.
 * Tests that loop over cases reuse that strand, so they empty its list and reset the counters they
 * check first. The id in an MA's transitions field tells which of the joined MAs survived.
 */
#include "records/grouping.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <memory>
#include <vector>

#include "base/settings.h"
#include "../support/ma_builder.h"
#include "records/run_record.h"
#include "sequence/seqfile.h"

namespace {

class Grouping : public ::testing::Test {
protected:
    void SetUp() override {
        settings.delta = 3;
        auto second = std::make_unique<SeqFile>();
        second->total = 100000;
        second->chunk_count = 2;
        // The run takes over the second file and the first stays null, so grouping has to manage
        // without a first file here.
        run.own_files(nullptr, std::move(second));
    }
    void TearDown() override { release_list(f.ma_head, f.ma_tail); }

    // For an empty list `last` is null, so the tail must be null too. A tail left on an absorbed
    // MA would send the next append to the wrong place.
    void expect_tail_is_last() {
        const MA* last = f.ma_head;
        while (last && last->next) last = last->next;
        EXPECT_EQ(f.ma_tail, last);
    }

    // Declared before `settings`, a reference into it, because members are initialised in
    // declaration order.
    RunRecord run;
    Settings& settings = run.settings;
    Strand f;
};

struct kept_ma {
    int id, score, right1, right2, tuples;
};

// `postpros` adds up the MAs visited in each sweep: two MAs kept apart through three sweeps give
// 6, while a join in the first sweep gives 2 + 1 + 1 = 4.
struct join_case {
    const char* name;
    std::vector<ma_spec> mas;
    int gap_extend;
    std::vector<kept_ma> kept;
    int64_t postpros, tests, linked;
};

int count_tuples(const MA* m) {
    int n = 0;
    for (const tuple* t = m->tuples; t; t = t->next) ++n;
    return n;
}

TEST_F(Grouping, JoinsOnlyNeighboursWorthALink) {
    // The expected scores charge 5 per position between two MAs, so another default stops the test
    // here instead of showing up as wrong scores.
    ASSERT_EQ(settings.max_abs_cost, 5);
    const join_case cases[] = {
        // t = 100 + 100 - 16 - 5 * 10 = 134
        {"same diagonal 10 apart", {{0, 0, 20, 20, 100}, {30, 30, 50, 50, 100}}, -4, {{1, 134, 50, 50, 2}}, 4, 6, 1},
        // t = 200 - 16 - 5 * 40 = -16
        {"same diagonal 40 apart",
         {{0, 0, 20, 20, 100}, {60, 60, 80, 80, 100}},
         -4,
         {{1, 100, 20, 20, 1}, {2, 100, 80, 80, 1}},
         6,
         9,
         0},
        {"different second-file sequences",
         {{0, 0, 20, 20, 100, 0}, {30, 30, 50, 50, 100, 1}},
         -4,
         {{1, 100, 20, 20, 1}, {2, 100, 50, 50, 1}},
         6,
         6,
         0},
        // Diagonals 1000 apart: out of reach with the default extension cost
        // (reach 29), every entry is within reach without one.
        {"far diagonal, default extension",
         {{0, 0, 20, 20, 100}, {1030, 30, 1050, 50, 100}},
         -4,
         {{1, 100, 20, 20, 1}, {2, 100, 1050, 50, 1}},
         6,
         6,
         0},
        {"far diagonal, no extension cost", {{0, 0, 20, 20, 100}, {1030, 30, 1050, 50, 100}}, 0, {{1, 134, 1050, 50, 2}}, 4, 6, 1},
    };
    for (const join_case& c : cases) {
        SCOPED_TRACE(c.name);
        release_list(f.ma_head, f.ma_tail);
        f.align_postpros = f.grouping_tests = f.align_linked = 0;
        settings.gap_extend = c.gap_extend;
        fill_strand(f, c.mas);
        group_alignments(run, &f, &f);
        std::vector<int> ids = list_ids(f.ma_head);
        // Must stop the test on a mismatch, since the loop below steps `m` once per expected MA
        // and would run off a shorter list.
        ASSERT_EQ(ids.size(), c.kept.size());
        const MA* m = f.ma_head;
        for (const kept_ma& k : c.kept) {
            EXPECT_EQ(m->transitions, k.id);
            EXPECT_EQ(m->score, k.score);
            EXPECT_EQ(m->right1, k.right1);
            EXPECT_EQ(m->right2, k.right2);
            EXPECT_EQ(count_tuples(m), k.tuples);
            m = m->next;
        }
        expect_tail_is_last();
        EXPECT_EQ(f.align_postpros, c.postpros);
        EXPECT_EQ(f.grouping_tests, c.tests);
        EXPECT_EQ(f.align_linked, c.linked);
    }
}

TEST_F(Grouping, CoefficientOfOneOrLessLeavesListAlone) {
    // Windows follow w * coef + 1, which creeps up by one for 1.0 and sticks at 1 for 0.0; both
    // values must mean no sweep.
    for (double coef : {1.0, 0.0}) {
        release_list(f.ma_head, f.ma_tail);
        settings.window_coef = coef;
        fill_strand(f, {{0, 0, 20, 20, 100}, {30, 30, 50, 50, 100}});
        group_alignments(run, &f, &f);
        EXPECT_EQ(list_ids(f.ma_head), (std::vector<int>{1, 2}));
        EXPECT_EQ(f.ma_head->score, 100);
        expect_tail_is_last();
        EXPECT_EQ(f.align_postpros, 0);
        EXPECT_EQ(f.grouping_tests, 0);
        EXPECT_EQ(f.align_linked, 0);
    }
}

TEST_F(Grouping, WindowSeriesEndsAtWindowMax) {
    struct series_case {
        int min, max;
        double coef;
        int sweeps;
        int last_window;
    };
    // In the first row 16401 * 16 + 1 = 262417 passes 65536 and ends the series; in the second,
    // 16401 is already above 16400. The rows with 1e16 have a next window too large for an int, so
    // the end must be found before it is narrowed.
    const series_case cases[] = {
        {64, 65536, 16, 3, 16401},  // 64, 1025, 16401
        {64, 16400, 16, 2, 1025},
        {0, 65536, 16, 5, 4369},  // 0, 1, 17, 273, 4369
        {100, 50, 16, 0, 0},      // empty range: no sweep at all
        {0, INT_MAX, 1e16, 2, 1},  // 0, 1; the next would be 1e16 + 1
        {INT_MAX, INT_MAX, 1e16, 1, INT_MAX},
    };
    for (const series_case& c : cases) {
        SCOPED_TRACE(c.min);
        SCOPED_TRACE(c.max);
        release_list(f.ma_head, f.ma_tail);
        f.align_postpros = 0;
        settings.window_min = c.min;
        settings.window_max = c.max;
        settings.window_coef = c.coef;
        fill_strand(f, {{0, 0, 20, 20, 100}});
        const int last_window = group_alignments(run, &f, &f);
        // With a single MA in the list, each sweep adds exactly one to the counter.
        EXPECT_EQ(f.align_postpros, c.sweeps);
        EXPECT_EQ(last_window, c.last_window);
        EXPECT_EQ(list_ids(f.ma_head), std::vector<int>{1});
        EXPECT_EQ(f.ma_tail, f.ma_head);
    }
}

// A absorbs B when it leaves the window; the joined A is then the best successor
// of C, which started before A and ends just after it, so C absorbs the run's
// first MA.
TEST_F(Grouping, FirstMaOfRunCanBeAbsorbed) {
    // Ids follow list order: A is 1, B is 2 and C is 3, so the list head is the MA that
    // disappears.
    fill_strand(f, {{100, 100, 160, 160, 250}, {170, 170, 300, 300, 600}, {0, 0, 165, 165, 800}});
    // A trailing run of another sequence must stay linked after the first run.
    append_ma(f.ma_head, f.ma_tail, tagged_ma({0, 0, 20, 20, 100, 1}, 4));
    group_alignments(run, &f, &f);
    ASSERT_EQ(list_ids(f.ma_head), (std::vector<int>{3, 4}));
    const MA* c = f.ma_head;
    // A + B = 250 + 600 - 16 - 50 = 784; C + (A + B) = 800 + 784 - 16 - 325 = 1243.
    EXPECT_EQ(c->score, 1243);
    EXPECT_EQ(c->left1, 0);
    EXPECT_EQ(c->left2, 0);
    EXPECT_EQ(c->right1, 300);
    EXPECT_EQ(c->right2, 300);
    std::vector<std::array<int, 3>> chain;
    for (const tuple* t = c->tuples; t; t = t->next) chain.push_back({t->right2, t->diag, t->size});
    // C's own tuple and B's remain. A's tuple, 100 to 160, lies wholly inside C's 0 to 165 and is
    // not in the chain.
    EXPECT_EQ(chain, (std::vector<std::array<int, 3>>{{165, 0, 165}, {300, 0, 130}}));
    EXPECT_EQ(f.align_linked, 2);
    expect_tail_is_last();
}

}  // namespace
