// Sorting strand lists, merging strands and folding chunk lists into the result.
#pragma once

#include "records/sort_keys.h"

struct MA;
struct StrandAlignments;

void radix_sort_MA(const SortKeys& keys, MA*& head, MA*& tail, unsigned bit);
void sort_MA_list(const SortKeys& keys, StrandAlignments* f);
void merge_strand_lists(const SortKeys& keys, StrandAlignments* forward, StrandAlignments* reverse, MA*& head,
                        MA*& tail);
void reorder_blocks(const SortKeys& keys, MA*& head, MA*& tail, unsigned bit);

// A run's result list: every chunk's merged list folded in, in output order.
struct ResultList {
    MA* head = nullptr;
    MA* tail = nullptr;
};
// Folds one chunk's merged list into the result list.
void MergeSort_MALists(const SortKeys& keys, ResultList& result, MA* head, MA* tail);
// Releases every MA of the result list and empties it.
void release_result_list(ResultList& result);
