// Sorting strand lists, merging strands and folding chunk lists into the result.
#pragma once

#include "records/sort_keys.h"

struct MA;
struct StrandAlignments;
class ResultSpill;

void radix_sort_MA(const SortKeys& keys, MA*& head, MA*& tail, unsigned bit);
void sort_MA_list(const SortKeys& keys, StrandAlignments* f);
void merge_strand_lists(const SortKeys& keys, StrandAlignments* forward, StrandAlignments* reverse, MA*& head,
                        MA*& tail);
void reorder_blocks(const SortKeys& keys, MA*& head, MA*& tail, unsigned bit);

// A run's result list: every chunk's merged list folded in, in output order.
struct ResultList {
    MA* head = nullptr;
    MA* tail = nullptr;
    ResultSpill* spill = nullptr;  // where its alignments go beyond their share, if anywhere
};
// Folds one chunk's merged list into the result list.
void MergeSort_MALists(const SortKeys& keys, ResultList& result, MA* head, MA* tail);
// Releases every MA of the result list and empties it.
void release_result_list(ResultList& result);
// Whether folding the chunk list `head` .. `tail` into a result list whose last folded
// record is `last` (none: nullptr) may be done in parts: the result folded so far
// written apart and the rest folded into an empty list, the two then folded
// together, giving the list the folds in turn give. True when the chunk comes
// after everything folded before (the groups that fold by query sequence) or is
// itself in the order its merge takes (the other groups).
bool folds_in_parts(const SortKeys& keys, const MA* last, const MA* head, const MA* tail);
