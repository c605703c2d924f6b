// Tandem repeats and low-complexity runs found by a probabilistic model: a hidden
// Markov model with a background state and one repeat state per period, where a
// letter in the repeat state of period i is drawn to match the letter i before it.
// A letter belongs to a tandem repeat when its posterior probability of not being
// in the background state is at least one half. The first unit of a repeat stays in
// the background (nothing before it to copy), so one copy of every unit keeps its seeds.
#pragma once

#include <cstdint>

struct TandemModel {
    int max_period = 100;         // the longest unit looked for
    double repeat_start = 0.005;  // probability of leaving the background at a letter
    double repeat_end = 0.05;     // probability of leaving a repeat at a letter
    double period_decay = 0.9;    // each longer period is this much less likely a priori
    double copy_identity = 0.75;  // probability that a repeated letter matches its copy
};

// Sets marks[j] to 1 for the letters of codes[0..length) (sequence codes, either
// case; letters other than ACGTU match nothing) that the model puts in a repeat;
// leaves the other marks as they are.
void mark_tandem_repeats(const uint8_t* codes, int64_t length, const TandemModel& model, uint8_t* marks);
