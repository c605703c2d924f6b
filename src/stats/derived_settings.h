// The one step that derives a search's values from what the user set, at its
// start, for the command line and the library alike.
#pragma once

#include "base/settings.h"

// What the step reads beside the user's settings: the first seed and the files'
// composition.
struct DerivationInputs {
    int first_seed_weight = 0;     // the weight of seed 0, the first of the table
    double** pair_freq = nullptr;  // the 4 x 4 pair frequencies of the two files
};

// The derived record of `user` (left as it is) and `inputs`: the rates
// as fractions and the chaining distances; the searched table, the given one
// corrected for the pair frequencies unless given cell by cell (a warning says
// when that changed it); lambda and K, those of -L, else the searched table's
// over those frequencies. The calibration's values are left empty: --calibrate
// measures them later, on searches that read these (driver/calibration.h).
DerivedSettings derive_settings(const UserSettings& user, const DerivationInputs& inputs);
