// The filtering pass over a strand's alignment list.
#pragma once

#include <cstdint>

struct MA;
struct StrandAlignments;
struct TrinucCounts;

// 1 when `ma` is to be removed: a score at or below min_score, or too little
// trinucleotide entropy once measured (f's counters serve the measurement).
int filter_alignment(TrinucCounts* f, int min_score, MA* ma, const uint8_t* codes1, const uint8_t* codes2);
double trinucleotide_entropy(const int counts[64]);
double trinucleotide_mutual_information(int** pairs);
// Filters the whole strand list, releasing what it removes.
void filter_MA_list(StrandAlignments* list, TrinucCounts* f, int min_score, const uint8_t* codes1, const uint8_t* data2,
                    const int64_t* chunkstart2);
