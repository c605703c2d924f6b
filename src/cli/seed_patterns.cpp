#include "cli/seed_patterns.h"

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "base/settings.h"
#include "cli/usage.h"
#include "seeds/seed_set.h"

void parse_seed_patterns(Settings& s, const char* opt, const char* value) {
    if (!std::strpbrk(value, "#@"))
        cmdline_error(s, std::string(" pattern \"") + value + "\"  doesn't have any \"#\" or \"@\" symbol");

    // Built aside, so that an error shows the usage screen with the seeds as
    // they were before this argument.
    std::vector<std::string> motif;

    for (const char* p = value;;) {
        const char* comma = std::strchr(p, ',');
        motif.emplace_back(p, comma ? static_cast<size_t>(comma - p) : std::strlen(p));
        if (!comma) break;
        if (motif.size() == static_cast<size_t>(kMaxSeeds))
            cmdline_error(s, std::string(" pattern \"") + opt + "\" has too many seeds");
        p = comma + 1;
    }

    for (std::string& m : motif) {
        if (m.empty()) cmdline_error(s, std::string(" pattern \"") + value + "\" has an empty seed");
        // Spans are ints; the kernel caps an argument far below this anyway.
        if (m.size() > static_cast<size_t>(INT_MAX))
            cmdline_error(s, std::string(" pattern \"") + opt + "\" has a seed longer than 2147483647 characters");
        const long long w = pattern_weight(m);
        if (w > kMaxSeedWeight)
            cmdline_error(s, strprintf("\"%s\" seed \"", opt) + m +
                                 strprintf("\" has a weight of %lld bits, more than the %d bits the key index can hold "
                                           "(it keeps two tables of 2^weight ints, 1 GiB each at %d bits)",
                                           w, kMaxSeedWeight, kMaxSeedWeight));
        for (char& c : m)
            if (pattern_letter_bits(c) == 0) c = '-';
    }

    // Exchange ordering by span; not stable, and which seed ends first matters
    // (seed 0 sets the chaining distance), so it is kept exactly as is.
    for (size_t j = 1; j < motif.size(); ++j)
        for (size_t k = 0; k < j; ++k)
            if (motif[k].size() > motif[j].size()) std::swap(motif[k], motif[j]);

    s.seed_patterns = std::move(motif);
}
