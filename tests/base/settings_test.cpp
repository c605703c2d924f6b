// Defaults and the two substitution table builders.
#include "base/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// The settings every case of this file starts from.
static Settings settings;

namespace {

constexpr int A = 0, C = 1, G = 2, T = 3, R = 4, Y = 5, N = 6, U = 7, K = 8, B = 15;
constexpr int a = 16, t = 19, r = 20, y = 21, n = 22, u = 23, b = 31;

int cell(int i, int j) { return settings.matrix[i][j]; }

bool core(int code) { return (code & 15) < 6; }

// U and u must score exactly as T, as rows and as columns.
void expect_u_as_t() {
    for (int j = 0; j < 32; ++j) {
        EXPECT_EQ(cell(U, j), cell(T, j)) << j;
        EXPECT_EQ(cell(u, j), cell(T, j)) << j;
        EXPECT_EQ(cell(j, U), cell(j, T)) << j;
        EXPECT_EQ(cell(j, u), cell(j, T)) << j;
    }
}

TEST(Settings, DefaultsAndTheTableOfRow3) {
    settings = Settings();
    const Settings& s = settings;
    EXPECT_EQ(s.strand_mode, 2);
    EXPECT_EQ(s.sort_code, 70);
    EXPECT_EQ(s.matrix_index, 3);
    EXPECT_EQ(s.gap_open, -16);
    EXPECT_EQ(s.gap_extend, -4);
    EXPECT_EQ(s.xdrop, 25);
    EXPECT_EQ(s.lambda, -1);
    EXPECT_EQ(s.K, -1);
    EXPECT_FALSE(s.full_matrix);
    EXPECT_TRUE(s.output_name.empty());
    EXPECT_EQ(s.seed_patterns, (std::vector<std::string>{"###-#@-##@##", "###--#-#--#-###"}));

    EXPECT_EQ(cell(A, A), 5);
    EXPECT_EQ(cell(A, G), -3);
    EXPECT_EQ(cell(A, C), -4);
    EXPECT_EQ(cell(A, N), -4);
    EXPECT_EQ(cell(a, A), 5);
    EXPECT_EQ(cell(U, T), 5);
    EXPECT_EQ(cell(U, A), -4);
    EXPECT_EQ(cell(R, G), -3);  // R is even: a purine, as A and G
    EXPECT_EQ(cell(R, a), -3);
    EXPECT_EQ(cell(R, r), 5);
    EXPECT_EQ(cell(Y, t), -3);
    EXPECT_EQ(cell(y, A), -4);
    EXPECT_EQ(cell(N, N), -4);  // not a core code: no match for unknown letters
    EXPECT_EQ(cell(K, K), -4);
    EXPECT_EQ(s.max_abs_cost, 5);
    expect_u_as_t();
}

TEST(Settings, TableFromFourCostsFollowsTheClasses) {
    settings = Settings();
    settings.match_cost = 7;
    settings.transversion_cost = -2;
    settings.transition_cost = -1;
    settings.other_cost = -6;
    build_matrix_from_costs(settings);
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            if (i == U || i == u || j == U || j == u) continue;
            int want = !core(i) || !core(j)        ? -6
                       : (i & 15) == (j & 15)      ? 7
                       : (i % 2) == (j % 2)        ? -1
                                                   : -2;
            EXPECT_EQ(cell(i, j), want) << i << "," << j;
        }
    expect_u_as_t();
    EXPECT_EQ(cell(u, U), 7);
    EXPECT_EQ(cell(U, t), 7);
    EXPECT_EQ(settings.max_abs_cost, 7);
}

TEST(Settings, LargestCostNeverDecreases) {
    settings = Settings();
    // the costs of -M 0
    settings.match_cost = 1;
    settings.transversion_cost = -3;
    settings.transition_cost = -2;
    settings.other_cost = -3;
    build_matrix_from_costs(settings);
    EXPECT_EQ(cell(A, A), 1);
    EXPECT_EQ(settings.max_abs_cost, 5);
    // ... and the unknown letters of a later full matrix score with that maximum
    int small[16];
    std::fill(small, small + 16, 1);
    build_matrix_from_values(settings, small);
    EXPECT_EQ(cell(A, N), -5);
    EXPECT_EQ(cell(b, B), -5);
    EXPECT_EQ(settings.max_abs_cost, 5);
    // defaults start again from nothing
    settings = Settings();
    EXPECT_EQ(settings.max_abs_cost, 5);
}

TEST(Settings, TableFromSixteenValuesWithTheRunningMaximum) {
    settings = Settings();
    settings.max_abs_cost = 0;
    // value 4x + y scores letter x of the first sequence against letter y of the second
    const int v[16] = {10, -1, -2, -3,  //
                       -4, 20, -5, -6,  //
                       -7, -8, 30, -9,  //
                       -11, -12, -13, 40};
    build_matrix_from_values(settings, v);
    const int letters[4] = {A, C, G, T};
    for (int x = 0; x < 4; ++x)
        for (int y2 = 0; y2 < 4; ++y2) {
            EXPECT_EQ(cell(letters[x], letters[y2]), v[4 * x + y2]);
            EXPECT_EQ(cell(letters[x] + 16, letters[y2]), v[4 * x + y2]);
            EXPECT_EQ(cell(letters[x], letters[y2] + 16), v[4 * x + y2]);
        }
    // R and r score as A, Y and y as C
    EXPECT_EQ(cell(R, Y), v[1]);
    EXPECT_EQ(cell(y, r), v[4]);
    EXPECT_EQ(cell(Y, Y), v[5]);
    EXPECT_EQ(cell(R, T), v[3]);
    // the unknown-letter cells see the maximum of the cells visited before them
    EXPECT_EQ(cell(A, N), -10);
    EXPECT_EQ(cell(A, b), -10);
    EXPECT_EQ(cell(C, N), -20);
    EXPECT_EQ(cell(G, K), -30);
    EXPECT_EQ(cell(T, N), -40);
    EXPECT_EQ(cell(R, N), -40);
    EXPECT_EQ(cell(N, A), -40);
    EXPECT_EQ(cell(a, n), -40);
    EXPECT_EQ(settings.max_abs_cost, 40);
    expect_u_as_t();
    EXPECT_EQ(cell(u, A), v[12]);
    EXPECT_EQ(cell(G, u), v[11]);
    EXPECT_EQ(cell(U, u), v[15]);
}

TEST(Settings, SixteenValuesAfterALargerEarlierMaximum) {
    settings = Settings();
    settings.max_abs_cost = 0;
    int v[16];
    for (int i = 0; i < 16; ++i) v[i] = i % 5 == 0 ? 3 : -(i % 4) - 1;
    v[15] = -50;  // the last value is also the largest
    build_matrix_from_values(settings, v);
    EXPECT_EQ(cell(A, N), -4);   // values 0 to 3 and the earlier R, Y columns: 3, -2, -3, -4
    EXPECT_EQ(cell(C, N), -4);
    EXPECT_EQ(cell(T, N), -50);  // row T has seen all sixteen values
    EXPECT_EQ(cell(T, T), -50);
    EXPECT_EQ(cell(u, N), -50);
    // a second build starts from the maximum the first left
    std::fill(v, v + 16, 1);
    build_matrix_from_values(settings, v);
    EXPECT_EQ(cell(A, N), -50);
    EXPECT_EQ(cell(A, A), 1);
}

}  // namespace
