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

// A record that PAF marks tp:A:P (primary or supplementary, as minimap2 marks its
// supplementary parts); the others are tp:A:S.
inline bool paf_primary(int flag) { return (flag & kFlagSecondary) == 0; }
