// -M and -C: the costs they set, their warnings, and the table they rebuild.
#include <gtest/gtest.h>

#include "base/settings.h"
#include "cli_harness.h"

namespace {

constexpr int A = 0, C = 1, G = 2, T = 3, R = 4, Y = 5, N = 6, U = 7, a = 16, u = 23;

const char* const kMatchWarning = "* Warning : \"match costs are converted into positive value\" \n";
const char* const kMismatchWarning =
    "* Warning : \"mismatch costs (transition/transversion/other) are converted into negative values\" \n";

std::string parse_capturing(std::vector<std::string> args) {
    ::testing::internal::CaptureStderr();
    parse_all(std::move(args));
    return ::testing::internal::GetCapturedStderr();
}

int cell(int i, int j) { return settings.matrix[i][j]; }

TEST(MatrixOptions, FourCostsWarningsAndFillRules) {
    struct Case {
        std::vector<std::string> args;
        int match, transversion, transition, other;
        std::string warnings;
    } cases[] = {
        {{"-C", "2,-3"}, 2, -3, -3, -3, ""},
        {{"-C", "1"}, 1, -1, -1, -1, ""},
        {{"-C", "-2"}, 2, -2, -2, -2, kMatchWarning},
        {{"-C", "5,4"}, 5, -4, -4, -4, kMismatchWarning},
        {{"-C", "-5,4"}, 5, -4, -4, -4, std::string(kMatchWarning) + kMismatchWarning},
        {{"-C", "6,-5,-1"}, 6, -5, -1, -5, ""},
        {{"--Costs", "6,-5,-1,-7"}, 6, -5, -1, -7, ""},
        // the sign check also looks at the costs this option leaves alone
        {{"-C", "5,-4,-3,-4", "-C", "7,-1,2"}, 7, -1, -2, -1, kMismatchWarning},
        // each piece is a whole integer: leading blanks and a sign are part of it
        {{"-C", " 3, -2,+0"}, 3, -2, 0, -2, ""},
        // a later -M or -C wins
        {{"-M", "1", "-C", "3"}, 3, -3, -3, -3, ""},
        {{"-C", "3", "-M", "1"}, 2, -3, -2, -3, ""},
        {{"--Matrix", "2"}, 3, -3, -2, -3, ""},
        {{"-M", "0"}, 1, -3, -2, -3, ""},
        {{"-M", "4"}, 5, -4, -2, -4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        settings = Settings();
        std::string err = parse_capturing(c.args);
        EXPECT_EQ(err, c.warnings);
        EXPECT_EQ(settings.match_cost, c.match);
        EXPECT_EQ(settings.transversion_cost, c.transversion);
        EXPECT_EQ(settings.transition_cost, c.transition);
        EXPECT_EQ(settings.other_cost, c.other);
        EXPECT_FALSE(settings.full_matrix);
        // the table follows the costs
        EXPECT_EQ(cell(A, A), c.match);
        EXPECT_EQ(cell(a, A), c.match);
        EXPECT_EQ(cell(A, C), c.transversion);
        EXPECT_EQ(cell(C, T), c.transition);
        EXPECT_EQ(cell(U, T), c.match);
        EXPECT_EQ(cell(A, N), c.other);
    }
}

TEST(MatrixOptions, PredefinedRowSetsTheGapsAndCostsLeaveThem) {
    settings = Settings();
    parse_all({"-M", "1", "-C", "3"});
    EXPECT_EQ(settings.matrix_index, 1);
    EXPECT_EQ(settings.gap_open, -12);
    EXPECT_EQ(settings.gap_extend, -4);
    parse_all({"-G", "-20,-2", "-M", "0"});
    EXPECT_EQ(settings.gap_open, -8);
    EXPECT_EQ(settings.gap_extend, -2);
    // the largest cost ever stored stays
    EXPECT_EQ(settings.max_abs_cost, 5);
}

TEST(MatrixOptions, SixteenValuesGiveTheFullMatrix) {
    settings = Settings();
    // value 4a + b scores first-sequence letter a against second-sequence letter b
    std::string v = "10,-1,-2,-3,-4,9,-5,-6,-7,-8,8,-9,-11,-12,-13,7";
    std::string err = parse_capturing({"-C", v});
    EXPECT_EQ(err, "");  // no sign rules for a full matrix
    EXPECT_TRUE(settings.full_matrix);
    EXPECT_EQ(settings.match_cost, 10);
    EXPECT_EQ(settings.transversion_cost, -1);
    EXPECT_EQ(settings.transition_cost, -2);
    EXPECT_EQ(settings.other_cost, -3);
    EXPECT_EQ(cell(A, A), 10);
    EXPECT_EQ(cell(C, G), -5);
    EXPECT_EQ(cell(G, C), -8);
    EXPECT_EQ(cell(T, A), -11);
    EXPECT_EQ(cell(R, Y), -1);  // R as A, Y as C
    EXPECT_EQ(cell(A, N), -10);
    EXPECT_EQ(settings.max_abs_cost, 13);
    for (int j = 0; j < 32; ++j) EXPECT_EQ(cell(u, j), cell(T, j)) << j;
    // -M clears the flag and rebuilds from its four costs
    parse_all({"-M", "3"});
    EXPECT_FALSE(settings.full_matrix);
    EXPECT_EQ(cell(A, N), -4);
    // so does -C with four values or fewer
    parse_all({"-C", v, "-C", "4"});
    EXPECT_FALSE(settings.full_matrix);
    EXPECT_EQ(cell(A, C), -4);
}

}  // namespace
