// The small bitmap font of the dot plot's raster pictures.
#pragma once

#include <cstdint>

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;  // a blank column between characters

// The rows of a character (bit kGlyphWidth-1 is the leftmost pixel); '?' for a
// character outside printable ASCII.
const uint8_t* glyph_rows(char c);
