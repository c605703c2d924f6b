/*
 * Reads process time and adds one strand's counts to another's.
 */
#include "base/strand_counters.h"

#include <ctime>

int64_t processor_clock() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void add_counts(StrandCounters& into, const StrandCounters& from) {
    // clock_stamp is not in the list, so `into` keeps its own.
    for (auto count : kStrandCounts) into.*count += from.*count;
    for (int i = 0; i < 32; ++i) into.MAcount[i] += from.MAcount[i];
}
