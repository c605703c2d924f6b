// The report on standard error at the end of a run.
#pragma once

struct RunRecord;
struct StrandCounters;

void display_parameters(const RunRecord& run);
void display_statistics(const RunRecord& run, const StrandCounters* forward, const StrandCounters* reverse,
                        long seconds);
