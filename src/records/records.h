// Tuples (gap-free stretches on one diagonal), TupleList nodes (chains under
// construction) and MA records (local alignments), with their lists.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct tuple {
    tuple* next;
    int right2;  // exclusive end on the second sequence
    int diag;    // second-sequence position minus first-sequence position
    int size;
    uint32_t number;  // its name in the tuple pool (records/tuple_pool.h), for life
};

struct TupleList {
    TupleList* next;
    tuple* tuples;
};

struct MA {
    MA* next;
    tuple* tuples;
    int left1, left2, right1, right2;
    int score;
    float entropy;
    float mutual_information;
    int triplet_mutations[3];
    int transitions;
    int transversions;
    int gaps;
    int insert_bases1;
    int insert_bases2;
    int inserts1;
    int inserts2;
    int triplet_mutations2[3];
    int chunk1;
    int chunk2;
    uint8_t reverse;
};

// One strand's list of alignments for the current query chunk, and the tag its
// new records get.
struct StrandAlignments {
    MA* ma_head = nullptr;
    MA* ma_tail = nullptr;
    int reverse = 0;
    int chunk1 = 0;
    int chunk2 = 0;
    int diag_offset = 0;  // bias of the stored diagonals while hits are detected
};

// Positions of a tuple holding its true diagonal.
inline int start2(const tuple* t) { return t->right2 - t->size; }
inline int end2(const tuple* t) { return t->right2; }
inline int start1(const tuple* t) { return t->right2 - t->diag - t->size; }
inline int end1(const tuple* t) { return t->right2 - t->diag; }

tuple* CreateTuple(int right2, int diag, int size);

// Released tuples and nodes are kept by the releasing thread for its next
// creations (hit detection makes and drops millions of them). A thread that
// releases records another thread will create again hands its cache over.
struct RecordCache {
    tuple* tuples = nullptr;
    tuple* last_tuple = nullptr;
    TupleList* nodes = nullptr;
    TupleList* last_node = nullptr;
};
RecordCache take_record_cache();         // empties this thread's cache
void adopt_record_cache(RecordCache c);  // adds c to this thread's cache
// c cut into `parts` caches of about the same size, each of at most a bounded
// number of records, for threads that will create records side by side; the
// tuples beyond go to the pool's returned list (threads that run out take them
// from there) and the nodes beyond are freed, so the cost is that of the share,
// not of everything ever released.
std::vector<RecordCache> share_record_cache(RecordCache c, int parts);
// Gives this thread's cache back: its tuples to the pool, for the threads to
// come, its nodes to the allocator. A thread that outlives a search and released
// its records (a library caller) calls it, else every search would add the tuples
// of its results to a cache no later search's threads can reach.
void return_record_cache();
TupleList* CreateTupleList();

// Appends ma (its next cleared) to f's strand list.
void append_MA(StrandAlignments* f, MA* ma);

// Moves the run first_tuple .. (the tuple owning last_link) out of tl's chain into
// a new MA appended to f's strand list; removes f's diag_offset from its tuples.
MA* CreateMA(int left1, int left2, int right1, int right2, TupleList* tl, tuple* prev_tuple, tuple* first_tuple,
             tuple** last_link, int score, StrandAlignments* f);

// Cuts first_tuple .. (the tuple owning last_link) out of tl's chain and releases it.
void cut_tuples(TupleList* tl, tuple* prev_tuple, tuple* first_tuple, tuple** last_link);

// Removes the chain at `cursor` (predecessor `pred`) from a TupleList; `tail` follows
// when the removed node was the tail. Returns the new cursor (pred's new next).
TupleList* remove_chain(TupleList* cursor, TupleList* pred, TupleList** tail);
// The same without releasing the node: it is handed on whole, for release_chain.
TupleList* unlink_chain(TupleList* cursor, TupleList* pred, TupleList** tail);
void release_chain(TupleList* node);  // a node taken out by unlink_chain, with its tuples

void release_tuples(tuple* t);
int64_t tuple_count(const tuple* t);  // the tuples linked from t on
void release_tuple(tuple* t);         // one tuple, whatever follows it
void release_MA(MA* ma);
void release_tuple_list(TupleList* head);  // every node and its tuples

// "\t tuple : [(...)] \t diag : ... \t size : ... \n" on `out`, from the stored diag.
void display_tuple_form(FILE* out, const tuple* t);
std::string tuple_form(const tuple* t);
