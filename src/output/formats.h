// The six alignment list formats.
#pragma once

#include <cstdint>

struct MA;

void display_MA_list(MA* list);
int count_lowercase(const uint8_t* codes, int pos, int count);
int count_N(const uint8_t* codes, int pos, int count);
long double triplet_probability(int c0, int c1, int c2);
