#include <cmath>

#include "stats/composition_bias.h"
#include "stats/scoring.h"

namespace {

constexpr double kLn16 = 2.772588722239781;

// A nearly certain pair makes ln(p + 0.01) vanish; keep the rescaled cost a
// representable int (the K computation later refuses such a spread of scores).
int clamp_to_cost(double v) {
    constexpr double kLimit = 1073741824.0;  // 2^30
    if (!(v > -kLimit)) return -static_cast<int>(kLimit);
    if (!(v < kLimit)) return static_cast<int>(kLimit);
    return static_cast<int>(v);  // truncation toward zero
}

}  // namespace

int correct_composition_bias(ScoreMatrix& m, double** pair_freq) {
    bool changed = false;
    constexpr int kBase[2] = {0, 16};  // uppercase and lowercase codes
    constexpr int kT = 3, kU = 7;
    for (int rb : kBase) {
        for (int cb : kBase) {
            for (int a = 0; a < 4; ++a) {
                for (int b = 0; b < 4; ++b) {
                    const double p = pair_freq[a][b];
                    const double q = std::fabs(std::log(p + 0.01));
                    int& cell = m[rb + a][cb + b];
                    const int updated = a == b ? clamp_to_cost(std::trunc(cell * q / kLn16 + 0.5))
                                               : clamp_to_cost(std::trunc(cell * kLn16 / q - 0.5));
                    if (updated != cell) changed = true;
                    cell = updated;
                }
                if (a == kT)
                    for (int b = 0; b < 4; ++b) m[rb + kU][cb + b] = m[rb + kT][cb + b];
                m[rb + a][cb + kU] = m[rb + a][cb + kT];
            }
            m[rb + kU][cb + kU] = m[rb + kT][cb + kT];
        }
    }
    return changed ? 1 : 0;
}
