// Hit detection: index the query chunk, scan the other sequence, chain hits and
// hand closed chains to align_chain.
#pragma once

#include <cstdint>

#include "sequence/seqfile.h"

struct feature;

void Assemble(const uint8_t* seq1, int L1, const SeqFile& second, feature* f);
void Assemble_self_rev(const uint8_t* seq1, const uint8_t* fwd, int L, feature* f);
void Assemble_self_fwd(const uint8_t* seq1, int L, feature* f);
