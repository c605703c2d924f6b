// The report on standard error at the end of a run.
#pragma once

struct feature;

void display_parameters();
void display_statistics(const feature* forward, const feature* reverse, long seconds);
