/*
 * Fills the 32 by 32 score matrix, from four costs by class of letter pair or from 16 given
 * values, tracks the largest absolute score, and last gives U the scores of T.
 */
#include "base/settings.h"

#include <cstdlib>

const int kMatrixTable[5][6] = {
    {1, -3, -2, -3, -8, -2},  {2, -3, -2, -3, -12, -4}, {3, -3, -2, -3, -16, -4},
    {5, -4, -3, -4, -16, -4}, {5, -4, -2, -4, -16, -4},
};

UserSettings::UserSettings() { build_matrix_from_costs(*this); }

// Codes 0 to 5 (A C G T R Y) and their lowercase forms are scored by class.
static bool is_core(int code) { return (code & 15) < 6; }

// U and u score as T.
static void copy_u_from_t(ScoreMatrix& m) {
    for (int i = 0; i < 32; ++i) {
        m[i][7] = m[i][3];
        m[i][23] = m[i][3];
    }
    // Row 3 already has its U columns filled by the loop above, so whole rows can be copied.
    for (int j = 0; j < 32; ++j) {
        m[7][j] = m[3][j];
        m[23][j] = m[3][j];
    }
    m[7][7] = m[7][23] = m[23][7] = m[23][23] = m[3][3];
}

static void note_cost(UserSettings& s, int v) {
    int a = std::abs(v);
    if (a > s.max_abs_cost) s.max_abs_cost = a;
}

void build_matrix_from_costs(UserSettings& s) {
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            // Codes of equal parity are A, G, R or C, T, Y: A (0) with G (2) is a transition, A
            // with C (1) a transversion.
            int v;
            if (!is_core(i) || !is_core(j))
                v = s.other_cost;
            else if ((i & 15) == (j & 15))
                v = s.match_cost;
            else if ((i % 2) == (j % 2))
                v = s.transition_cost;
            else
                v = s.transversion_cost;
            s.matrix[i][j] = v;
            note_cost(s, v);
        }
    copy_u_from_t(s.matrix);
}

void build_matrix_from_values(UserSettings& s, const int values[16]) {
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            // Modulo 4 folds R (4) onto A's values and Y (5) onto C's; G (2) with T (3) reads
            // values[11].
            int v;
            if (!is_core(i) || !is_core(j))
                v = -s.max_abs_cost;
            else
                v = values[4 * (i % 4) + (j % 4)];
            s.matrix[i][j] = v;
            note_cost(s, v);
        }
    copy_u_from_t(s.matrix);
}
