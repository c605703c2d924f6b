// The filtering pass over a strand's alignment list.
#pragma once

#include <cstdint>

struct MA;
struct feature;

int filter_alignment(feature* f, MA* ma, const uint8_t* codes1, const uint8_t* codes2);
double trinucleotide_entropy(const int counts[64]);
double trinucleotide_mutual_information(int** pairs);
void filter_MA_list(feature* f, const uint8_t* codes1, const uint8_t* data2, const int64_t* chunkstart2);
