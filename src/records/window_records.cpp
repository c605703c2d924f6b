/*
 * Maintains doubly linked record lists ordered by right2, and link tables holding at most four
 * scored candidates, best first. A link between two records has a mirror: one side sits in a
 * customer table, the other in a producer table. Evicting a link from a full table therefore also
 * edits the evicted record's opposite table.
 */
#include "records/window_records.h"

#include <cstdlib>

#include "base/messages.h"
#include "records/records.h"

list_MA* new_list_MA(MA* ma, list_MA* queue_rec, const char* variable, const char* function) {
    auto* r = static_cast<list_MA*>(std::malloc(sizeof(list_MA)));
    if (!r) alloc_error(variable, function);
    r->ma = ma;
    r->next = r->prev = nullptr;
    r->queue_rec = queue_rec;
    r->tree_rec = nullptr;
    r->customer = nullptr;
    r->producer = nullptr;
    r->last = nullptr;
    return r;
}

// Equal ends keep arrival order: with right2 values 10, 20, 30, a new 20 walks back past 30 and
// lands after the old 20.
void insert_by_right2(record_list& list, list_MA* r) {
    // Records mostly arrive in increasing right2, so the place is near the tail.
    list_MA* after = list.tail;
    while (after && after->ma->right2 > r->ma->right2) after = after->prev;
    r->prev = after;
    if (after) {
        r->next = after->next;
        after->next = r;
    } else {
        r->next = list.head;
        list.head = r;
    }
    if (r->next)
        r->next->prev = r;
    else
        list.tail = r;
}

list_MA* queue_push_and_sort_MA(record_list& list, MA* ma, list_MA* queue_rec) {
    list_MA* r = new_list_MA(ma, queue_rec, "new_list_MA", "\"queue_push_and_sort_MA\"");
    insert_by_right2(list, r);
    return r;
}

// The record must belong to this list, because a null neighbour is taken to mean it is the head or
// tail. It is unlinked but not freed, and goes back to the caller.
list_MA* queue_extract_MA(record_list& list, list_MA* rec) {
    if (!rec) {
        warning("queue_extract_MA() : missing MA in the queue");
        return nullptr;
    }
    if (rec->prev)
        rec->prev->next = rec->next;
    else
        list.head = rec->next;
    if (rec->next)
        rec->next->prev = rec->prev;
    else
        list.tail = rec->prev;
    rec->next = rec->prev = nullptr;
    return rec;
}

link_table* new_link_table(const char* variable, const char* function) {
    auto* t = static_cast<link_table*>(std::malloc(sizeof(link_table)));
    if (!t) alloc_error(variable, function);
    // Only count is set; score and rec slots hold indeterminate values until count covers them.
    t->count = 0;
    return t;
}

void table_MA_delete(link_table* table, const list_MA* rec) {
    int i = 0;
    while (i < table->count && table->rec[i] != rec) ++i;
    if (i == table->count) return;
    // Shifting scores and records together keeps the remaining links in best-first order.
    for (; i + 1 < table->count; ++i) {
        table->score[i] = table->score[i + 1];
        table->rec[i] = table->rec[i + 1];
    }
    table->count--;
}

int table_MA_insert(link_table* table, list_MA* rec, int64_t score, list_MA* owner) {
    int i;
    if (table->count < 4) {
        i = table->count++;
    } else {
        // A full table with scores 90, 70, 50, 30 refuses 30, as ties do not displace; 60 replaces
        // the 30 and moves up, giving 90, 70, 60, 50.
        if (table->score[3] >= score) return 0;
        list_MA* evicted = table->rec[3];
        i = 3;
        table->rec[3] = rec;
        table->score[3] = score;
        // The evicted record must forget the owner too, or the link would dangle.
        if (table == owner->producer)
            table_MA_delete(evicted->customer, owner);
        else
            table_MA_delete(evicted->producer, owner);
    }
    table->rec[i] = rec;
    table->score[i] = score;
    // Equal scores keep the older pair first.
    while (i > 0 && table->score[i] > table->score[i - 1]) {
        int64_t s = table->score[i];
        table->score[i] = table->score[i - 1];
        table->score[i - 1] = s;
        list_MA* r = table->rec[i];
        table->rec[i] = table->rec[i - 1];
        table->rec[i - 1] = r;
        --i;
    }
    return 1;
}
