// Which alignments of a read are its primary one, supplementary parts and other
// places for the same bases: one rule for SAM's flags and PAF's tp tag.
#pragma once

#include <vector>

struct MA;
struct RunRecord;

constexpr int kFlagReverse = 0x10, kFlagSecondary = 0x100, kFlagSupplementary = 0x800;

// The first max_records records of the list, in order.
std::vector<const MA*> first_records(const MA* list, long max_records);

// SAM flags of the records, in their order. Per first-file sequence: the
// best-scoring record is the primary one; a later one whose read part is at least
// half covered by the primary and supplementary parts before it is secondary
// (another place for the same bases), else supplementary.
std::vector<int> record_flags(const RunRecord& run, const std::vector<const MA*>& records);

// The mapping quality of each record, from its score s1 and the best score s2 of
// another record of the same read over the same part of it (overlapping by at
// least half the shorter of the two read parts; 0 when there is none): 0 for a
// secondary record and when s2 >= s1, else
// min(60, round(40 * (1 - s2 / s1) * ln s1 * min(1, -log10(E) / 10))), E the
// record's E-value, so that a weak alignment (E of 1 or more) gets 0.
std::vector<int> record_mapqs(const RunRecord& run, const std::vector<const MA*>& records,
                              const std::vector<int>& flags);

// A record that PAF marks tp:A:P (primary or supplementary, as minimap2 marks its
// supplementary parts); the others are tp:A:S.
inline bool paf_primary(int flag) { return (flag & kFlagSecondary) == 0; }
