#include "base/strand_counters.h"

#include <ctime>

int64_t processor_clock() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void add_counts(StrandCounters& into, const StrandCounters& from) {
    into.keys_removed += from.keys_removed;
    into.single_hits += from.single_hits;
    into.single_hit_tests += from.single_hit_tests;
    into.single_hit_exts += from.single_hit_exts;
    into.align_tested += from.align_tested;
    into.chains_built += from.chains_built;
    into.align_detected += from.align_detected;
    into.grouping_tests += from.grouping_tests;
    into.align_postpros += from.align_postpros;
    into.align_linked += from.align_linked;
    into.time_preproc += from.time_preproc;
    into.time_chain += from.time_chain;
    into.time_align += from.time_align;
    into.time_postpro += from.time_postpro;
    for (int i = 0; i < 32; ++i) into.MAcount[i] += from.MAcount[i];
}
