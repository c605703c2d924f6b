// Rebuilding an alignment region by region and measuring it.
#pragma once

#include <cstdint>

#include "align/region_path.h"

struct MA;
struct Settings;

// What a strand record measures with: the trinucleotide counters of one
// measurement (each sequence's trinucleotides, those of runs of identities, and
// the pairs facing each other, 64 x 64, int_directtable, owned by the strand
// record) and the buffers its region paths are rebuilt in.
struct TrinucCounts {
    int trinuc1[64] = {};
    int trinuc2[64] = {};
    int trinuc_match[64] = {};
    int** trinuc_pairs = nullptr;
    RegionScratch region_scratch;
};

// Adds the statistics of `ma` to its fields and to f's trinucleotide counters.
void measure_alignment(const Settings& s, const uint8_t* codes1, const uint8_t* codes2, MA* ma, TrinucCounts* f);

// A trinucleotide key: the last three 2-bit values pushed, with the bits of
// 0xFC000000 still set until three bases have been pushed since it was emptied.
constexpr uint32_t kKeyEmpty = 0xFC000000u;

// The pieces of a measurement. The three keys run on from one piece to the next.
// Positions are those of the caller's arrays; the left region is given by its
// right end and covers the len1/len2 positions before it.
void tuple_stats(const uint8_t* codes1, int pos1, const uint8_t* codes2, int pos2, int size, uint32_t& key1,
                 uint32_t& key2, uint32_t& key_match, MA* ma, TrinucCounts* f);
void alignment_SG_stats_Border_noflush(const Settings& s, const uint8_t* codes1, int pos1, int len1,
                                       const uint8_t* codes2, int pos2, int len2, uint32_t& key1, uint32_t& key2,
                                       uint32_t& key_match, MA* ma, TrinucCounts* f);
void right_alignment_SG_stats_Border(const Settings& s, const uint8_t* codes1, int pos1, int len1,
                                     const uint8_t* codes2, int pos2, int len2, uint32_t& key1, uint32_t& key2,
                                     uint32_t& key_match, MA* ma, TrinucCounts* f);
void left_alignment_SG_stats_Border(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2,
                                    int pos2, int len2, uint32_t& key1, uint32_t& key2, uint32_t& key_match, MA* ma,
                                    TrinucCounts* f);
