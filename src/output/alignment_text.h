// The 80-column alignment text of output format 1.
#pragma once

#include <cstdint>

struct MA;

void display_alignment(const uint8_t* codes1, const uint8_t* codes2, const MA* ma);
