#include "../support/codes.h"
#include "../support/random_dna.h"
#include "hits/chain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "align/work_buffer.h"
#include "base/settings.h"
#include "hits/feature.h"
#include "records/records.h"
#include "records/run_record.h"
#include "sequence/codes.h"

namespace {

// The run every case of this file chains for, and its settings.
RunRecord g_run;
Settings& settings = g_run.settings;

constexpr int kOff = 1000;  // the strand's diagonal bias while tuples sit in a chain

struct Stretch {
    int b1, b2, size;  // starts on both sequences, length
};

struct Want {
    int left1, left2, right1, right2, score;
    std::vector<int> diags;  // true diagonals of the MA's tuples, in order
};

class Chain : public ::testing::Test {
protected:
    void SetUp() override {
        initialise_aligment(1 << 16, &f);
        f.run = &g_run;
        f.diag_offset = kOff;
        reset();
    }
    void TearDown() override {
        release();
        std::free(f.buffer01);
    }
    void release() {
        for (MA* m = f.ma_head; m;) {
            MA* n = m->next;
            release_MA(m);
            m = n;
        }
        f.ma_head = f.ma_tail = nullptr;
        release_tuple_list(node);
        node = nullptr;
    }
    // A fresh strand and the default settings, between the cases of one test.
    void reset() {
        release();
        settings = Settings();
        settings.delta = 2;
        settings.rho = 30;
        settings.chain_reach = settings.rho + settings.delta + 1;
        for (int& c : f.MAcount) c = 0;
        f.min_score = 0;
        f.align_detected = 0;
    }
    static void all_pairs_match() {
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j) settings.score_matrix[i][j] = 5;
        settings.max_abs_cost = 5;
    }

    static tuple* make(const Stretch& s) { return CreateTuple(s.b2 + s.size, s.b2 - s.b1 + kOff, s.size); }

    void run(const std::string& s1, const std::string& s2, const std::vector<Stretch>& chain) {
        a = codes(s1), b = codes(s2);
        node = CreateTupleList();
        tuple** link = &node->tuples;
        for (const Stretch& s : chain) {
            *link = make(s);
            link = &(*link)->next;
        }
        align_chain(node, a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), &f);
    }

    void expect_mas(const std::vector<Want>& want, const char* name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(node->tuples, nullptr);
        size_t i = 0;
        for (MA* m = f.ma_head; m; m = m->next, ++i) {
            ASSERT_LT(i, want.size());
            const Want& w = want[i];
            EXPECT_EQ(m->left1, w.left1);
            EXPECT_EQ(m->left2, w.left2);
            EXPECT_EQ(m->right1, w.right1);
            EXPECT_EQ(m->right2, w.right2);
            EXPECT_EQ(m->score, w.score);
            std::vector<int> diags;
            for (tuple* t = m->tuples; t; t = t->next) diags.push_back(t->diag);
            EXPECT_EQ(diags, w.diags);
            if (!m->next) {
                EXPECT_EQ(f.ma_tail, m);
            }
        }
        EXPECT_EQ(i, want.size());
    }

    feature f;
    TupleList* node = nullptr;
    std::vector<uint8_t> a, b;
};

const std::string R = xorshift_dna(200, 2463534242u);
// A region of 40 positions where A faces C: every pair in it scores -4.
const std::string kPolyA = R.substr(0, 80) + std::string(40, 'A') + R.substr(120);
const std::string kPolyC = R.substr(0, 80) + std::string(40, 'C') + R.substr(120);

// The test uses the greedy estimates (left 30 positions, right 31); the record the
// banded extensions over the full room of 33.
TEST_F(Chain, OneTupleBecomesAnAlignment) {
    run(R, R, {{100, 100, 20}});
    expect_mas({{67, 67, 153, 153, 100 + 165 + 165, {0}}}, "one tuple");
    EXPECT_EQ(f.MAcount[9], 1);  // test score 100 + 150 + 155 = 405
    EXPECT_EQ(f.align_detected, 1);
}

TEST_F(Chain, TestScoreMustExceedTheThreshold) {
    for (int threshold : {404, 405}) {
        reset();
        f.min_score = threshold;
        run(R, R, {{100, 100, 20}});
        EXPECT_EQ(f.ma_head != nullptr, threshold == 404) << threshold;
        EXPECT_EQ(node->tuples, nullptr) << threshold;
    }
}

TEST_F(Chain, TwoTuplesJoinAcrossAnInsertion) {
    // GT inserted on seq2 at 110; the link from (110, 110) to (110, 112) is a gap of 2: -20
    run(R, R.substr(0, 110) + "GT" + R.substr(110), {{90, 90, 20}, {110, 112, 20}});
    expect_mas({{57, 57, 163, 165, 100 - 20 + 100 + 165 + 165, {0, 2}}}, "join");
}

TEST_F(Chain, RunsSeparatedByADeadLinkAreEmittedApart) {
    struct Case {
        const char* name;
        int min_score, rho;
        std::vector<Stretch> chain;
        std::vector<Want> want;
    } cases[] = {
        // equal tuples: the run A is finished, then B is the last run
        {"finish run", 0, 30, {{60, 60, 20}, {120, 120, 20}},
         {{27, 27, 80, 80, 100 + 165, {0}}, {120, 120, 173, 173, 100 + 165, {0}}}},
        // a weaker B is emitted on its own first, unlinked from A
        {"weak B", 0, 30, {{50, 50, 30}, {120, 120, 20}},
         {{120, 120, 173, 173, 100 + 165, {0}}, {17, 17, 80, 80, 150 + 165, {0}}}},
        // a weak B at or below the threshold is released
        {"weak B released", 100, 30, {{50, 50, 30}, {120, 120, 20}}, {{17, 17, 80, 80, 150 + 165, {0}}}},
        // a junk B in the region (-16) sets the threshold of the link A->C to 9: the band empties
        // at once and the link is -9, so A and C join round B; the room is now 53 on each side
        {"drop B at B's threshold", 0, 50, {{60, 60, 20}, {95, 95, 4}, {120, 120, 20}},
         {{7, 7, 193, 193, 100 - 9 + 100 + 265 + 265, {0, 0}}}},
    };
    for (const Case& c : cases) {
        reset();
        f.min_score = c.min_score;
        settings.rho = c.rho;
        settings.chain_reach = c.rho + settings.delta + 1;
        run(kPolyA, kPolyC, c.chain);
        expect_mas(c.want, c.name);
    }
}

// With every pair scoring +5, links are plain gap arithmetic and each branch can be
// set up by geometry alone.
TEST_F(Chain, BranchesKeepTheChainLinked) {
    struct Case {
        const char* name;
        std::vector<Stretch> chain;
        std::vector<Want> want;
    } cases[] = {
        // A->B joins (10 - 24), but C is better reached directly (50 against 6 - 19): B is cut
        {"look-ahead", {{60, 60, 20}, {82, 85, 4}, {90, 90, 20}}, {{27, 27, 143, 143, 250 + 330, {0, 0}}}},
        // C overlaps A by 2 (-26 + 100 against -14 + 20 - 83 + 100): B is cut, A and C lose
        // the overlap, and C scores 90 as the next tuple, not the 100 it scored before
        {"look-ahead onto an overlap", {{60, 60, 20}, {82, 85, 4}, {78, 78, 20}},
         {{27, 27, 131, 131, 100 + 10 + 90 + 330, {0, 0}}}},
        // the look-ahead passes over a weaker tuple before finding C; both are cut
        {"look-ahead over two", {{60, 60, 20}, {82, 85, 4}, {84, 84, 2}, {90, 90, 20}},
         {{27, 27, 143, 143, 250 + 330, {0, 0}}}},
        // A->B costs an overlap of 2 on seq2 (-46); A->C pays 50: B is dropped
        {"drop B", {{60, 60, 20}, {85, 70, 4}, {90, 90, 20}}, {{27, 27, 143, 143, 250 + 330, {0, 0}}}},
        // P->A joins (10 - 32); A->B overlaps on seq2; P->B (75) beats the run: A is dropped
        {"drop A", {{60, 60, 20}, {82, 87, 10}, {95, 95, 8}}, {{27, 27, 136, 136, 215 + 330, {0, 0}}}},
    };
    for (const Case& c : cases) {
        reset();
        all_pairs_match();
        run(R, xorshift_dna(200, 88172645u), c.chain);
        expect_mas(c.want, c.name);
    }
}

TEST_F(Chain, LowComplexityStretchesAreRejected) {
    const std::string polyA(200, 'A');
    struct Case {
        const char* name;
        std::string s1, s2;
        size_t mas;
    } cases[] = {
        {"poly-A on seq1", polyA, R, 0},
        {"poly-A on seq2", R, polyA, 0},
        {"both complex", R, xorshift_dna(200, 88172645u), 1},
    };
    for (const Case& c : cases) {
        reset();
        all_pairs_match();
        run(c.s1, c.s2, {{100, 100, 20}});
        size_t n = 0;
        for (MA* m = f.ma_head; m; m = m->next) ++n;
        EXPECT_EQ(n, c.mas) << c.name;
        EXPECT_EQ(node->tuples, nullptr) << c.name;
        EXPECT_EQ(f.MAcount[9], 1) << c.name;  // tested and counted either way: 100 + 150 + 155
    }
}

TEST_F(Chain, ResolveOverlapsCutsBothTuples) {
    struct Case {
        const char* name;
        Stretch x, y;
        int x_right2, x_size, y_right2, y_size;
    } cases[] = {
        // overlap 3 on seq1 and 1 on seq2: both lose 3
        {"example", {10, 10, 10}, {17, 19, 10}, 17, 7, 29, 7},
        {"X emptied", {10, 10, 2}, {9, 11, 10}, 10, 0, 21, 7},
        {"Y emptied", {10, 10, 10}, {12, 12, 3}, 12, 2, 15, 0},
        {"disjoint", {10, 10, 5}, {15, 15, 5}, 15, 5, 20, 5},
    };
    for (const Case& c : cases) {
        tuple* x = make(c.x);
        tuple* y = make(c.y);
        RESOLVE_OVERLAPS(x, y, &f);
        EXPECT_EQ(x->right2, c.x_right2) << c.name;
        EXPECT_EQ(x->size, c.x_size) << c.name;
        EXPECT_EQ(y->right2, c.y_right2) << c.name;
        EXPECT_EQ(y->size, c.y_size) << c.name;
        EXPECT_EQ(x->diag, c.x.b2 - c.x.b1 + kOff) << c.name;
        if (std::string(c.name) == "example") {
            // gaps left between them: 3 on seq1, 5 on seq2
            EXPECT_EQ((y->right2 - y->size + kOff - y->diag) - (x->right2 + kOff - x->diag), 3);
            EXPECT_EQ((y->right2 - y->size) - x->right2, 5);
        }
        release_tuple(x);
        release_tuple(y);
    }
}

TEST_F(Chain, ResolveOverlapsWarnsWhenYEndsBeforeX) {
    tuple* x = make({10, 10, 10});
    tuple* y = make({0, 20, 5});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    RESOLVE_OVERLAPS(x, y, &f);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "* Warning : \"negative tuple size in RESOLVE_OVERLAPS\" \n");
    EXPECT_EQ(out,
              "\t tuple : [(     -990,     -980),(       10,       20)] \t diag :      1000 \t size :        10 \n"
              "\t tuple : [(    -1000,     -995),(       20,       25)] \t diag :      1020 \t size :         5 \n");
    EXPECT_EQ(x->right2, 20);
    EXPECT_EQ(x->size, 10);
    EXPECT_EQ(y->right2, 25);
    EXPECT_EQ(y->size, 5);
    release_tuple(x);
    release_tuple(y);
}

TEST_F(Chain, OutputLimitRaisesTheThreshold) {
    settings.max_output = 1;
    const std::string raised =
        "\n* Warning : \"-O limit reached => increasing score threshold\" \nthe score threshold is now = ";
    struct Step {
        int score;
        int min_score;
        std::string err;
    } steps[] = {
        {16, 0, ""},
        {31, 31, raised + "31\n"},  // second score of bit length 5
        {20, 31, ""},               // already at 31
        {0, 31, ""},
        {-5, 31, ""},  // a second in class 0, whose bound 0 is below the threshold
        {40, 31, ""},
        {63, 63, raised + "63\n"},
    };
    for (const Step& s : steps) {
        testing::internal::CaptureStderr();
        check_O_limit(&f, s.score);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), s.err) << s.score;
        EXPECT_EQ(f.min_score.load(), s.min_score) << s.score;
    }
    EXPECT_EQ(f.MAcount[0], 2);
    EXPECT_EQ(f.MAcount[5], 3);
    EXPECT_EQ(f.MAcount[6], 2);
}

}  // namespace
