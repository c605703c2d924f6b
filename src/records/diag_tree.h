// The diagonal tree of a grouping sweep: a balanced (AVL) map from the end
// diagonal key of an MA (right1 - right2) to the records of the MAs in the
// window with that key. The entries are also chained in increasing key order so
// that a sweep can walk outwards from one diagonal to its neighbours.
#pragma once

#include "records/window_records.h"

struct diag_entry {
    int key;
    record_list records;  // tree records in increasing right2
    diag_entry* prev;     // key order
    diag_entry* next;
    diag_entry* left;  // tree links
    diag_entry* right;
    int height;
};

class diag_tree {
public:
    diag_tree() = default;
    diag_tree(const diag_tree&) = delete;
    diag_tree& operator=(const diag_tree&) = delete;
    ~diag_tree() { clear(); }

    // The entry of `key`, created empty and chained between its neighbours when
    // the key is new (`created` tells which).
    diag_entry* insert(int key, bool& created);
    // The entry of `key`, or none.
    diag_entry* find(int key) const;
    // Takes an entry out of the tree and the key chain and releases it.
    void remove(diag_entry* e);

    diag_entry* root() const { return root_; }
    bool empty() const { return root_ == nullptr; }
    // Releases every entry (their records must have been released already).
    void clear();

private:
    diag_entry* root_ = nullptr;
};
