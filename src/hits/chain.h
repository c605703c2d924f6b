// Turning closed chains of tuples into candidate alignments.
#pragma once

#include <cstdint>

struct TupleList;
struct tuple;
struct feature;

void align_chain(TupleList* node, const uint8_t* seq1, int Lq, const uint8_t* seq2, int Ls, feature* f);
void RESOLVE_OVERLAPS(tuple* X, tuple* Y, const feature* f);
void check_O_limit(feature* f, int score);
