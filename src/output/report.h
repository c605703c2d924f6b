// The report on standard error at the end of a run.
#pragma once

struct StrandCounters;

void display_parameters();
void display_statistics(const StrandCounters* forward, const StrandCounters* reverse, long seconds);
