// The 80-column alignment text of output format 1.
#pragma once

#include <cstdint>
#include <cstdio>

#include "align/region_path.h"
#include "base/settings.h"

struct MA;

// The text of one alignment while it is written: the block of five rows of 80
// columns being filled, the stream it goes to and what the ruler needs.
struct TextBlock {
    static constexpr int kColumns = 80;
    static constexpr int kRows = 5;

    TextBlock(FILE* out, const Settings& settings, int reverse, long n1)
        : out(out), settings(settings), reverse(reverse), n1(n1) {}

    FILE* out;
    const Settings& settings;  // the region paths' scoring
    int reverse;               // reverse positions count down from n1, the first-file sequence length
    long n1;
    char rows[kRows][kColumns + 1] = {};
    int count = 0;
    RegionScratch scratch;  // where its regions are rebuilt
};

// The whole text of `ma` (codes1 in the record's orientation, its first-file
// sequence n1 bases long), then the last block.
void display_alignment(FILE* out, const Settings& settings, const uint8_t* codes1, const uint8_t* codes2, const MA* ma,
                       long n1);

// The pieces of the text. Positions are those of the offset code buffers; the
// left region is given by its right end (the first segment's start).
void display_tuple(TextBlock& t, const uint8_t* codes1, int start1, const uint8_t* codes2, int start2, int size);
void display_left_alignment_SG_Border_noflush(TextBlock& t, const uint8_t* codes1, int pos1, int len1,
                                              const uint8_t* codes2, int pos2, int len2);
void display_alignment_SG_Border_noflush(TextBlock& t, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2,
                                         int pos2, int len2);
void display_right_alignment_SG_Border_noflush(TextBlock& t, const uint8_t* codes1, int pos1, int len1,
                                               const uint8_t* codes2, int pos2, int len2);

// Appends one column to the block; the positions (1-based) only serve the ruler
// labels. A full block is written out.
void display_column(TextBlock& t, char letter1, long pos1, char symbol, char letter2, long pos2);
// Writes out the block, if any, and empties it.
void display_flush(TextBlock& t);
