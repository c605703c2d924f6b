// What one strand counts and times for the final report; every stage adds to the
// counters of the strand it runs on.
#pragma once

#include <cstdint>

struct StrandCounters {
    int64_t keys_removed = 0, single_hits = 0, single_hit_tests = 0, single_hit_exts = 0, align_tested = 0,
            chains_built = 0, align_detected = 0, grouping_tests = 0, align_postpros = 0, align_linked = 0;

    // processor time per phase, in microseconds, and the stamp of the last phase change
    int64_t clock_stamp = 0;
    int64_t time_preproc = 0, time_chain = 0, time_align = 0, time_postpro = 0;

    // candidate alignments by bit length of their score (the -O limit), never reset
    int MAcount[32] = {};
};

// The ten counters and the four times, in the order of the report.
inline constexpr int64_t StrandCounters::*kStrandCounts[] = {
    &StrandCounters::keys_removed,    &StrandCounters::single_hits,    &StrandCounters::single_hit_tests,
    &StrandCounters::single_hit_exts, &StrandCounters::align_tested,   &StrandCounters::chains_built,
    &StrandCounters::align_detected,  &StrandCounters::grouping_tests, &StrandCounters::align_postpros,
    &StrandCounters::align_linked,    &StrandCounters::time_preproc,   &StrandCounters::time_chain,
    &StrandCounters::time_align,      &StrandCounters::time_postpro};

// Processor time of the whole process, in microseconds.
int64_t processor_clock();

// Adds the counters, times and -O counts of `from` to `into`.
void add_counts(StrandCounters& into, const StrandCounters& from);
