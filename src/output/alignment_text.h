// The 80-column alignment text of output format 1.
#pragma once

#include <cstdint>

struct MA;

void display_alignment(const uint8_t* codes1, const uint8_t* codes2, const MA* ma);

// The pieces of the text. Positions are those of the offset code buffers; the
// left region is given by its right end (the first segment's start). chunk1 and
// reverse convert first-file positions for the ruler.
void display_tuple(int chunk1, int reverse, const uint8_t* codes1, int start1, const uint8_t* codes2, int start2,
                   int size);
void display_left_alignment_SG_Border_noflush(int chunk1, int reverse, const uint8_t* codes1, int pos1, int len1,
                                              const uint8_t* codes2, int pos2, int len2);
void display_alignment_SG_Border_noflush(int chunk1, int reverse, const uint8_t* codes1, int pos1, int len1,
                                         const uint8_t* codes2, int pos2, int len2);
void display_right_alignment_SG_Border_noflush(int chunk1, int reverse, const uint8_t* codes1, int pos1, int len1,
                                               const uint8_t* codes2, int pos2, int len2);

// Appends one column to the process-wide line buffer (main thread only); the
// positions (1-based) only serve the ruler labels. A full block is written out.
void display_column(char letter1, long pos1, char symbol, char letter2, long pos2);
// Writes out the buffered block, if any, and empties the buffer.
void display_flush();
