#include "cli/seed_patterns.h"

#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "base/messages.h"
#include "base/settings.h"
#include "cli/usage.h"

void parse_seed_patterns(Settings& s, const char* opt, const char* value) {
    if (!std::strpbrk(value, "#@"))
        cmdline_error(s, std::string(" pattern \"") + value + "\"  doesn't have any \"#\" or \"@\" symbol");

    // Built aside, so that an error shows the usage screen with the seeds as
    // they were before this argument.
    std::string motif[kMaxSeeds];
    long long weight[kMaxSeeds];
    long long span[kMaxSeeds];
    int count = 0;

    for (const char* p = value;;) {
        const char* comma = std::strchr(p, ',');
        motif[count++].assign(p, comma ? static_cast<size_t>(comma - p) : std::strlen(p));
        if (!comma) break;
        if (count == kMaxSeeds) cmdline_error(s, std::string(" pattern \"") + opt + "\" has too many seeds");
        p = comma + 1;
    }

    for (int i = 0; i < count; ++i) {
        std::string& m = motif[i];
        if (m.empty()) cmdline_error(s, std::string(" pattern \"") + value + "\" has an empty seed");
        // Spans are ints; the kernel caps an argument far below this anyway.
        if (m.size() > static_cast<size_t>(INT_MAX))
            cmdline_error(s, std::string(" pattern \"") + opt + "\" has a seed longer than 2147483647 characters");
        long long w = 0;
        for (char c : m) w += c == '#' ? 2 : c == '@' ? 1 : 0;
        if (w > kMaxSeedWeight)
            cmdline_error(s, strprintf("\"%s\" seed \"", opt) + m +
                          strprintf("\" has a weight of %lld bits, more than the %d bits the key index can hold "
                                    "(it keeps two tables of 2^weight ints, 1 GiB each at %d bits)",
                                    w, kMaxSeedWeight, kMaxSeedWeight));
        for (char& c : m)
            if (c != '#' && c != '@') c = '-';
        weight[i] = w;
        span[i] = static_cast<long long>(m.size());
    }

    // Exchange ordering by span; not stable, and which seed ends first matters
    // (seed 0 sets the chaining distance), so it is kept exactly as is.
    for (int j = 1; j < count; ++j)
        for (int k = 0; k < j; ++k)
            if (span[k] > span[j]) {
                std::swap(motif[k], motif[j]);
                std::swap(weight[k], weight[j]);
                std::swap(span[k], span[j]);
            }

    s.seed_count = count;
    for (int i = 0; i < count; ++i) {
        s.gp_motif[i] = std::move(motif[i]);
        s.seed_weight[i] = static_cast<int>(weight[i]);
        s.seed_span[i] = static_cast<int>(span[i]);
    }
    s.min_span = s.seed_span[0];
    s.max_span = s.seed_span[count - 1];
}
