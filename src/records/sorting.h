// Sorting strand lists, merging strands and folding chunk lists into the result.
#pragma once

struct MA;
struct StrandAlignments;

// Sets settings.sort_group, sort_unit, sort_key and group_key from a -s code.
void select_sort_keys(int sort_code);

void radix_sort_MA(MA*& head, MA*& tail, unsigned bit);
void sort_MA_list(StrandAlignments* f);
void merge_strand_lists(StrandAlignments* forward, StrandAlignments* reverse, MA*& head, MA*& tail);
void reorder_blocks(MA*& head, MA*& tail, unsigned bit);

// The run's result list.
extern MA* result_head;
extern MA* result_tail;
void MergeSort_MALists(MA* head, MA* tail);
// Releases every MA of the result list and empties it.
void release_result_list();
