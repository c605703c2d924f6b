// Rebuilding an alignment region by region and measuring it.
#pragma once

#include <cstdint>

struct MA;
struct feature;

// Adds the statistics of `ma` to its fields and to f's trinucleotide counters.
void measure_alignment(const uint8_t* codes1, const uint8_t* codes2, MA* ma, feature* f);
