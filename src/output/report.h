// The report on standard error at the end of a run.
#pragma once

struct SeedSet;
struct StrandCounters;

void display_parameters(const SeedSet& seeds);
void display_statistics(const StrandCounters* forward, const StrandCounters* reverse, long seconds);
