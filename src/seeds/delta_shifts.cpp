/*
 * Lists diagonal offsets by growing distance from zero.
 */
#include "seeds/delta_shifts.h"

#include <cstddef>

std::vector<int> delta_shifts(int delta) {
    const size_t n = 2 * static_cast<size_t>(delta < 0 ? 0 : delta) + 1;
    std::vector<int> shifts(n, 0);
    for (size_t i = 1; i < n; ++i) {
        const int sign = (i % 2) ? -1 : 1;
        // For i = 3, -4 / 2 is -2; for i = 4, 5 / 2 truncates to 2.
        shifts[i] = static_cast<int>((static_cast<long long>(i) + 1) * sign / 2);
    }
    return shifts;
}
