/*
 * Checks the score statistics stage by stage: base counts become frequencies, frequencies become
 * pair probabilities, these and the score matrix give lambda, and all of them give K. The
 * threshold, E-value and bit score tests take K and lambda as plain numbers, so they need no
 * matrix. The matrix lives in one static settings object that the helpers overwrite, so a test
 * that uses it first assigns a fresh Settings. Inputs that must end the program run as death
 * tests, in a child process, so the test itself goes on afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/directtable.h"
#include "base/settings.h"
#include "sequence/seqfile.h"
#include "stats/scoring.h"

// The settings every case of this file starts from.
static Settings settings;

namespace {

// Matches `text` literally, as the whole of standard error.
std::string exactly(const std::string& text) {
    // The anchors matter because a death test otherwise accepts a match anywhere in the output.
    std::string re = "^";
    for (char c : text) {
        if (std::string(".[]{}()\\*+?^$|").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    return re + "$";
}

// All 16 ordered pairs are equally likely and sum to 1. The caller releases the table with
// free_directtable.
double** uniform_pairs() {
    double** P = double_directtable(4, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) P[i][j] = 1.0 / 16;
    return P;
}

void use_values(int match, int mismatch) {
    int v[16];
    // The 16 values are the 4 by 4 matrix row by row, so i / 4 == i % 4 holds on the diagonal: 0,
    // 5, 10 and 15.
    for (int i = 0; i < 16; ++i) v[i] = (i / 4 == i % 4) ? match : mismatch;
    build_matrix_from_values(settings, v);
}

TEST(BackgroundFrequencies, CountsAndEmptyFiles) {
    settings = Settings();
    SeqFile a, b;
    a.base_count[0] = 1;
    a.base_count[1] = 3;
    double** f = compute_background_frequencies(a, b);
    const double want[2][4] = {{0.25, 0.75, 0, 0}, {0.25, 0.25, 0.25, 0.25}};
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(f[r][i], want[r][i]);
    EXPECT_EQ(b.base_count[2], 1u);  // the empty file's counters become 1
    double** P = compute_pair_frequencies(f);
    EXPECT_DOUBLE_EQ(P[1][3], 0.75 * 0.25);
    free_directtable(P);
    free_directtable(f);

    // one input file: both slots are the same object
    SeqFile only;
    // Filling the empty counters through one slot must not disturb the other: both rows are
    // uniform and the counters end at 1, not 2.
    f = compute_background_frequencies(only, only);
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(f[r][i], 0.25);
    EXPECT_EQ(only.base_count[0], 1u);
    free_directtable(f);
}

// With x = exp(lambda), a quarter matches and three quarters mismatches give x/4 + 3/(4x) = 1, so
// x is 1 or 3, and the useful root is ln 3.
TEST(Lambda, PlusMinusOneIsLn3) {
    settings = Settings();
    use_values(1, -1);
    double** P = uniform_pairs();
    EXPECT_NEAR(compute_lambda(P, settings.matrix), std::log(3.0), 1e-9);
    free_directtable(P);
}

TEST(Lambda, DefaultMatrixIsTheRootAndKIsPlausible) {
    settings = Settings();
    double** P = uniform_pairs();
    double l = compute_lambda(P, settings.matrix);
    double f = (4 * std::exp(5 * l) + 4 * std::exp(-3 * l) + 8 * std::exp(-4 * l)) / 16;
    EXPECT_NEAR(f, 1.0, 1e-6);
    // Lambda 0 also makes the sum above equal 1, so the sum alone would accept that trivial root.
    EXPECT_GT(l, 0);
    double K = computeK(P, settings.matrix, l);
    EXPECT_GT(K, 0);
    EXPECT_LT(K, 1);
    free_directtable(P);
}

// In the raw string the quotes and each \n are literal characters; the only real line break is the
// last one.
const char* const kLambdaText =
    R"(* Error : "Lambda value cannot be computed\n" " Most common reason is a strong AT/GC sequence bias ...\n" " Please fix it with the -L option, or change the scoring system with the -C parameter\n" " Example : -C 5,-4\n" )"
    "\n";

TEST(LambdaDeathTest, NoRootStopsTheRun) {
    double** P = uniform_pairs();
    settings = Settings();
    // The mean is (4 * 5 - 12 * 1) / 16 = 0.5, so the sum exceeds 1 for every positive lambda.
    use_values(5, -1);  // expected score positive
    EXPECT_EXIT(compute_lambda(P, settings.matrix), ::testing::ExitedWithCode(1), exactly(kLambdaText));
    use_values(0, 0);  // expected score zero
    EXPECT_EXIT(compute_lambda(P, settings.matrix), ::testing::ExitedWithCode(1), exactly(kLambdaText));
    use_values(-1, -2);  // nothing positive: f never reaches 1
    EXPECT_EXIT(compute_lambda(P, settings.matrix), ::testing::ExitedWithCode(1), "^\\* Error : .*no nucleotide pair.* \n$");
    // the only positive pair never occurs: no A in the first file
    use_values(1, -1);
    // Only matrix[0][0] stays positive, and zeroing row 0 of P removes its weight.
    settings.matrix[1][1] = settings.matrix[2][2] = settings.matrix[3][3] = -1;
    for (int j = 0; j < 4; ++j) P[0][j] = 0;
    EXPECT_EXIT(compute_lambda(P, settings.matrix), ::testing::ExitedWithCode(1), "no nucleotide pair");
    free_directtable(P);
}

TEST(KDeathTest, ScoresTooWideStopTheRun) {
    double** P = uniform_pairs();
    settings = Settings();
    settings.match_cost = 300000;
    build_matrix_from_costs(settings);
    EXPECT_EXIT(computeK(P, settings.matrix, 0.1), ::testing::ExitedWithCode(1),
                exactly(R"(* Error : "compute K is not possible, because the scores given (-C parameter) are too large\n" )"
                        "\n"));
    // 209 714 values still fit: size (209714 * 20 + 1) < 4 194 304
    settings.match_cost = 209714 - 5;
    build_matrix_from_costs(settings);
    // A death test needs its statement to end the process, so exit code 0 shows that computeK
    // returned. Lambda is 1e-4 because lambda times the top score is then about 21, while at 0.1
    // it would be near 20971, far beyond what exp can hold in a double.
    EXPECT_EXIT(
        {
            computeK(P, settings.matrix, 1e-4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    free_directtable(P);
}

TEST(Threshold, RoundsDownAndFollowsEAndN) {
    const struct {
        double K, lambda, n, m, E;
        int want;
    } cases[] = {
        {0.1, 1, 1000, 1000, 1, 11},       // ln 1e5 = 11.51
        {0.1, 1, 1000, 1000, 0.1, 13},     // + ln 10
        {0.1, 1, 1000, 1000, 0.01, 16},
        {0.1, 1, 1000, 1000, 10, 9},
        {0.1, 1, 500, 1000, 1, 10},        // - ln 2 when n halves
        {0.7, 0.2, 3e9, 3e9, 10, 204},     // K n m = 6.3e18
        {0.1, 1, 10, 10, 1e10, -21},       // -20.7: rounds toward minus infinity
    };
    for (const auto& c : cases) {
        // The expected value is ln(K n m / E) / lambda rounded down. In the last row truncation
        // toward zero would give -20, whose E-value is already below E.
        int b = score_threshold(c.K, c.lambda, c.n, c.m, c.E);
        EXPECT_EQ(b, c.want) << c.n << " " << c.E;
        // the bound separates E-values above and below E
        EXPECT_LT(evalue(c.K, c.lambda, c.n, c.m, b + 1), c.E);
        EXPECT_GE(evalue(c.K, c.lambda, c.n, c.m, b), c.E);
    }
}

TEST(Threshold, EValueAndBitScore) {
    EXPECT_NEAR(evalue(0.1, 1, 1000, 1000, 11), 1e5 * std::exp(-11.0), 1e-12);
    EXPECT_DOUBLE_EQ(bit_score(1, std::log(2.0), 10), 10);
    // Halving K adds one bit, since the score is (lambda * S - ln K) / ln 2.
    EXPECT_NEAR(bit_score(0.5, std::log(2.0), 10), 11, 1e-12);
}

}  // namespace
