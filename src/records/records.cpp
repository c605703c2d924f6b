#include "records/records.h"

#include <cstdlib>

#include "driver/feature.h"
#include "driver/messages.h"

tuple* CreateTuple(int right2, int diag, int size) {
    auto* t = static_cast<tuple*>(std::malloc(sizeof(tuple)));
    if (!t) alloc_error("_tuple_tmp", "CreateTuple");
    t->next = nullptr;
    t->right2 = right2;
    t->diag = diag;
    t->size = size;
    return t;
}

TupleList* CreateTupleList() {
    auto* tl = static_cast<TupleList*>(std::malloc(sizeof(TupleList)));
    if (!tl) alloc_error("tl", "CreateTupleList");
    tl->next = nullptr;
    tl->tuples = nullptr;
    return tl;
}

static void detach(TupleList* tl, tuple* prev_tuple, tuple** last_link) {
    tuple* v = *last_link;
    if (prev_tuple)
        prev_tuple->next = v;
    else
        tl->tuples = v;
    *last_link = nullptr;
}

MA* CreateMA(int left1, int left2, int right1, int right2, TupleList* tl, tuple* prev_tuple,
             tuple* first_tuple, tuple** last_link, int score, feature* f) {
    auto* ma = static_cast<MA*>(std::calloc(1, sizeof(MA)));
    if (!ma) alloc_error("ma", "CreateMA");
    ma->next = nullptr;
    ma->left1 = left1;
    ma->left2 = left2;
    ma->right1 = right1;
    ma->right2 = right2;
    ma->score = score;
    detach(tl, prev_tuple, last_link);
    ma->tuples = first_tuple;
    ma->reverse = static_cast<uint8_t>(f->reverse);
    ma->chunk2 = f->chunk2;
    ma->chunk1 = f->chunk1;
    for (tuple* t = first_tuple; t; t = t->next) t->diag -= f->diag_offset;
    if (!f->ma_head)
        f->ma_head = ma;
    else
        f->ma_tail->next = ma;
    f->ma_tail = ma;
    f->align_detected++;
    return ma;
}

void cut_tuples(TupleList* tl, tuple* prev_tuple, tuple* first_tuple, tuple** last_link) {
    tuple* stop = *last_link;
    if (prev_tuple)
        prev_tuple->next = stop;
    else
        tl->tuples = stop;
    for (tuple* t = first_tuple; t && t != stop;) {
        tuple* n = t->next;
        std::free(t);
        t = n;
    }
}

TupleList* remove_chain(TupleList* cursor, TupleList* pred, TupleList** tail) {
    if (*tail == cursor) *tail = pred;
    release_tuples(cursor->tuples);
    pred->next = cursor->next;
    std::free(cursor);
    return pred->next;
}

void release_tuples(tuple* t) {
    while (t) {
        tuple* n = t->next;
        std::free(t);
        t = n;
    }
}

void release_MA(MA* ma) {
    if (!ma) return;
    release_tuples(ma->tuples);
    std::free(ma);
}

void release_tuple_list(TupleList* head) {
    while (head) {
        TupleList* n = head->next;
        release_tuples(head->tuples);
        std::free(head);
        head = n;
    }
}

void display_tuple_form(FILE* out, const tuple* t) {
    std::fprintf(out, "\t tuple : [(%9ld,%9ld),(%9ld,%9ld)] \t diag : %9ld \t size : %9ld \n",
                 static_cast<long>(t->right2 - t->diag - t->size), static_cast<long>(t->right2 - t->diag),
                 static_cast<long>(t->right2 - t->size), static_cast<long>(t->right2), static_cast<long>(t->diag),
                 static_cast<long>(t->size));
}
