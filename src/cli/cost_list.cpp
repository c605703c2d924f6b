#include "cli/cost_list.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/settings.h"
#include "cli/usage.h"

namespace {

void make_non_positive(int& v) { v = -std::abs(v); }

}  // namespace

void parse_cost_list(Settings& s, const char* opt, const char* value) {
    int* const costs[4] = {&s.match_cost, &s.transversion_cost, &s.transition_cost, &s.other_cost};
    int values[16];
    int n = 0;

    // Each piece, from its start up to the next comma, must be one whole integer.
    for (const char* p = value;;) {
        errno = 0;
        char* end;
        long v = std::strtol(p, &end, 10);
        const bool whole = end != p && (*end == ',' || *end == '\0');
        // A cost must fit an int and have an int opposite (costs change sign).
        if (!whole || errno == ERANGE || v > INT_MAX || v < -INT_MAX)
            cmdline_error(s, std::string("\"") + opt + "\" is not followed by a list of integers");
        values[n] = static_cast<int>(v);
        if (n < 4) *costs[n] = values[n];
        ++n;
        const char* comma = std::strchr(p, ',');
        if (!comma) break;
        if (n == 16) cmdline_error(s, std::string(" -\"") + opt + "\" has too many arguments");
        p = comma + 1;
    }

    if (n == 16) {
        build_matrix_from_values(s, values);
        s.full_matrix = true;
        return;
    }
    if (n > 4) cmdline_error(s, std::string(" -\"") + opt + "\" has an incorrect number of arguments");

    // The sign checks look at all four costs, given here or not.
    if (s.match_cost < 0) {
        warning("match costs are converted into positive value");
        s.match_cost = -s.match_cost;
    }
    if (s.transversion_cost > 0 || s.transition_cost > 0 || s.other_cost > 0) {
        warning("mismatch costs (transition/transversion/other) are converted into negative values");
        make_non_positive(s.transversion_cost);
        make_non_positive(s.transition_cost);
        make_non_positive(s.other_cost);
    }
    s.full_matrix = false;
    switch (n) {
        case 1:  // one value: every mismatch costs the match
            s.transversion_cost = s.transition_cost = s.other_cost = -s.match_cost;
            break;
        case 2:  // the second value is the general mismatch cost
            s.transition_cost = s.other_cost = s.transversion_cost;
            break;
        case 3:
            s.other_cost = s.transversion_cost;
            break;
        default:
            break;
    }
    build_matrix_from_costs(s);
}
