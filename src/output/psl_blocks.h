// The four block columns of a PSL line.
#pragma once

#include <cstdint>

struct MA;

enum class PslMode { block_count, block_sizes, first_starts, second_starts };

void display_PSL_blocks(const uint8_t* codes1, const uint8_t* codes2, const MA* ma, PslMode mode);
