// The option parser on arbitrary argument vectors: the input split at NUL bytes
// is argv[1..]. Each accepted command line must leave settings the later stages
// can rely on, and the chaining distances derived from it must follow or fail
// with a message.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/settings.h"
#include "cli/options.h"
#include "output/format_table.h"
#include "process_end.h"
#include "records/sort_keys.h"
#include "seeds/seed_set.h"
#include "stats/models.h"

namespace {

void check_settings(const Settings& s) {
    FUZZ_CHECK(s.format >= 0 && s.format < format_count());
    FUZZ_CHECK(s.strand_mode >= 0 && s.strand_mode <= 2);
    FUZZ_CHECK(s.sort_code >= 0 && s.sort_code <= 89 && s.sort_code % 10 != 9);
    FUZZ_CHECK(select_sort_keys(s.sort_code, nullptr, nullptr).criterion != nullptr);
    FUZZ_CHECK(s.max_output >= 1);
    FUZZ_CHECK(s.xdrop >= 0 && s.xdrop <= 100);
    FUZZ_CHECK(s.gap_open <= 0 && s.gap_extend <= 0);
    FUZZ_CHECK(s.full_matrix ||
               (s.match_cost >= 0 && s.transversion_cost <= 0 && s.transition_cost <= 0 && s.other_cost <= 0));
    FUZZ_CHECK(s.evalue >= 1e-100 && s.evalue <= 1e10);
    FUZZ_CHECK(s.min_entropy >= 0 && s.min_entropy <= 6);
    FUZZ_CHECK(!s.seed_patterns.empty() && s.seed_patterns.size() <= static_cast<size_t>(kMaxSeeds));
    const SeedSet seeds = seed_set_of(s.seed_patterns);
    int lo = 1 << 30, hi = 0;
    for (int i = 0; i < seeds.count(); ++i) {
        FUZZ_CHECK(seeds[i].span == static_cast<int>(s.seed_patterns[static_cast<size_t>(i)].size()));
        FUZZ_CHECK(seeds[i].span >= 1);
        FUZZ_CHECK(seeds[i].weight <= 28);
        int w = 0;
        for (char c : seeds[i].motif) {
            FUZZ_CHECK(c == '#' || c == '@' || c == '-');
            w += c == '#' ? 2 : c == '@' ? 1 : 0;
        }
        FUZZ_CHECK(w == seeds[i].weight);
        if (i) FUZZ_CHECK(seeds[i - 1].span <= seeds[i].span);
        lo = std::min(lo, seeds[i].span);
        hi = std::max(hi, seeds[i].span);
    }
    FUZZ_CHECK(seeds.min_span == lo && seeds.max_span == hi);
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) FUZZ_CHECK(std::abs(s.matrix[i][j]) <= s.max_abs_cost);
}

}  // namespace

// The hook must be in place before the first input, because the test relies on catching ProcessEnd
// when the parser ends the run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    install_process_end_hook();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::vector<std::string> args{"trevo"};
    std::string piece;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(piece);
            piece.clear();
        } else {
            piece += static_cast<char>(data[i]);
        }
    }
    // The last piece has no NUL after it. Empty input therefore still gives one empty argument,
    // which the loop below skips because its first character is the terminator.
    args.push_back(piece);
    // Pointers are taken only once args is complete, since a growing vector could move its strings
    // and leave them dangling.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // argc is taken from args and so leaves out this closing null, as in a real main.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());

    Settings settings;
    try {
        // as the driver reads the command line: anything not starting with '-' is a file
        for (int i = 1; i < argc; ++i)
            if (argv[i][0] == '-') parse_option(settings, argc, argv.data(), i);
        check_settings(settings);
        // Runs after check_settings, which has established that there is at least one pattern, so
        // element 0 exists.
        compute_chaining_distances(settings, seed_set_of(settings.seed_patterns)[0].weight);
        FUZZ_CHECK(settings.rho >= 1 && settings.rho <= kMaxRho);
        FUZZ_CHECK(settings.delta >= 0 && settings.delta <= settings.rho);
        // For example, rho 10 and delta 4 must give a reach of 15.
        FUZZ_CHECK(settings.chain_reach == settings.rho + settings.delta + 1);
    } catch (const ProcessEnd& e) {
        // -h and -v end with 0, everything else with 1
        FUZZ_CHECK(e.status == 0 || e.status == 1);
    }
    return 0;
}
