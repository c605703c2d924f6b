// The filtering pass over a strand's alignment list.
#pragma once

#include <cstdint>

struct MA;
struct RunRecord;
struct StrandAlignments;
struct TrinucCounts;

// 1 when `ma` is to be removed: a score at or below min_score, or too little
// trinucleotide entropy once measured (f's counters serve the measurement).
int filter_alignment(const RunRecord& run, TrinucCounts* f, int min_score, MA* ma, const uint8_t* codes1,
                     const uint8_t* codes2);
double trinucleotide_entropy(const int counts[64]);
// `chance`: the run's chance probabilities of trinucleotide pairs.
double trinucleotide_mutual_information(int** pairs, double** chance);
// Filters the whole strand list (query codes1 against the run's second file),
// releasing what it removes.
void filter_MA_list(const RunRecord& run, StrandAlignments* list, TrinucCounts* f, int min_score,
                    const uint8_t* codes1);
