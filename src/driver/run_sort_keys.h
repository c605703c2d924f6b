// Transitional: the run's order of alignments (-s), chosen once at start-up by
// run_trevo (driver/run.cpp). The run record passed to every stage replaces it;
// until then a stage reads it once at its top and passes it down.
#pragma once

#include "records/sort_keys.h"

const SortKeys& run_sort_keys();
