// --calibrate: the gapped lambda and K of the run's own scoring, measured by
// searching random sequences of the run's composition with the same engine.
#pragma once

#include "records/run_record.h"

// Sets the run's gapped_lambda, gapped_K and what the report says of them, from
// the cached sample of this scoring or from a new search (then cached). Call it
// once the statistics of the run are prepared and before its search.
void calibrate_statistics(RunRecord& run);
