// The four block columns of a PSL line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/settings.h"

struct MA;

enum class PslMode { block_count, block_sizes, first_starts, second_starts };

// The four columns of one record, from one walk of its path.
struct PslBlocks {
    std::string count, sizes, q_starts, t_starts;
};
PslBlocks psl_blocks(const Settings& settings, const uint8_t* codes1, const uint8_t* codes2, const MA* ma);

void display_PSL_blocks(FILE* out, const PslBlocks& blocks, PslMode mode);
