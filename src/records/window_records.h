// Records of one grouping sweep: the window queue, the per-diagonal record lists
// and the small link tables that remember the best candidate pairs.
#pragma once

#include <cstdint>

struct MA;
struct tuple;
struct list_MA;

// Up to four links, best first; each score stays with its record.
struct link_table {
    int count;
    int64_t score[4];
    list_MA* rec[4];
};

// One record kind serves in the window queue and in a diagonal entry's list.
struct list_MA {
    MA* ma;
    list_MA* next;
    list_MA* prev;
    list_MA* queue_rec;    // tree record: the same MA's record in the window queue
    list_MA* tree_rec;     // queue record: the same MA's tree record
    link_table* customer;  // tree record: MAs that could follow this one
    link_table* producer;  // tree record: MAs that could precede this one
    const tuple* last;     // tree record: last tuple of the MA's chain when the record was made
};

// A doubly linked list of records ordered by their MA's right2.
struct record_list {
    list_MA* head = nullptr;
    list_MA* tail = nullptr;
};

// A record for `ma` with no tables and no links; `variable`/`function` name it in
// the allocation message.
list_MA* new_list_MA(MA* ma, list_MA* queue_rec, const char* variable, const char* function);

// Places `rec` after the last record whose MA ends at or before rec's MA
// (searched from the tail), else at the head.
void insert_by_right2(record_list& list, list_MA* rec);

// New record for `ma` placed after the last record whose MA ends at or before
// ma->right2 (searched from the tail), else at the head.
list_MA* queue_push_and_sort_MA(record_list& list, MA* ma, list_MA* queue_rec);

// Unlinks `rec` from `list` (warns when there is no record to extract).
list_MA* queue_extract_MA(record_list& list, list_MA* rec);

// An empty link table; `variable`/`function` name it in the allocation message.
link_table* new_link_table(const char* variable, const char* function);

// Inserts (score, rec) into `table`, which belongs to `owner`; when the table is
// full the weakest link is evicted together with its mirror. 1 if inserted.
int table_MA_insert(link_table* table, list_MA* rec, int64_t score, list_MA* owner);

// Removes rec's pair from `table`, closing the gap; nothing when absent.
void table_MA_delete(link_table* table, const list_MA* rec);
