// Sorting strand lists, merging strands and folding chunk lists into the result.
// Each takes the run's order as chosen by select_sort_keys.
#pragma once

#include "records/sort_keys.h"

struct MA;
struct StrandAlignments;

void radix_sort_MA(MA*& head, MA*& tail, unsigned bit, const SortKeys& keys);
void sort_MA_list(StrandAlignments* f, const SortKeys& keys);
void merge_strand_lists(StrandAlignments* forward, StrandAlignments* reverse, MA*& head, MA*& tail,
                        const SortKeys& keys);
// Moves whole blocks of the order's block key; nothing without one.
void reorder_blocks(MA*& head, MA*& tail, unsigned bit, const SortKeys& keys);

// The run's result list.
extern MA* result_head;
extern MA* result_tail;
void MergeSort_MALists(MA* head, MA* tail, const SortKeys& keys);
// Releases every MA of the result list and empties it.
void release_result_list();
