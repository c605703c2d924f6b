/*
 * Keeps an AVL tree of int keys whose nodes are also threaded into a doubly linked list in key
 * order. Insertion and removal recurse from the root and return the new top of each subtree, which
 * the level above must store; balance is restored on the way back up. Insertion finds the list
 * neighbours on its search path, removal uses the entry's own links. Freeing a node leaves its
 * records alone.
 */
#include "records/diag_tree.h"

#include <cstdlib>

#include "base/messages.h"

namespace {

// The root is depth 1. Balance keeps even 2^32 distinct keys under 50 levels, so only a damaged
// tree gets this deep.
constexpr int kMaxPath = 255;

[[noreturn]] void insert_too_deep() {
    fatal_error("* Error : \"maximal avl tree heigh exceeded, (try with -w 0 parameter)\\n\" \n");
}

[[noreturn]] void search_too_deep() {
    fatal_error("* Error : \"maximal avltree heigh exceeded, (try with -w 0 parameter)\" \n");
}

int height(const diag_entry* n) { return n ? n->height : 0; }

void update(diag_entry* n) {
    int l = height(n->left), r = height(n->right);
    n->height = (l > r ? l : r) + 1;
}

diag_entry* rotate_right(diag_entry* n) {
    diag_entry* l = n->left;
    n->left = l->right;
    l->right = n;
    // n now hangs below l, so its height must be refreshed first.
    update(n);
    update(l);
    return l;
}

diag_entry* rotate_left(diag_entry* n) {
    diag_entry* r = n->right;
    n->right = r->left;
    r->left = n;
    update(n);
    update(r);
    return r;
}

// Both subtrees must already be balanced, with heights at most 2 apart.
diag_entry* rebalance(diag_entry* n) {
    update(n);
    int b = height(n->left) - height(n->right);
    if (b > 1) {
        // Keys 30, 10, 20 in that order: at 30 the heights are 2 and 0, and 10 leans right, so 20
        // is first lifted above 10, then above 30. A tie needs only the single rotation.
        if (height(n->left->left) < height(n->left->right)) n->left = rotate_left(n->left);
        return rotate_right(n);
    }
    if (b < -1) {
        if (height(n->right->right) < height(n->right->left)) n->right = rotate_right(n->right);
        return rotate_left(n);
    }
    return n;
}

diag_entry* new_avl_node(int key) {
    auto* n = static_cast<diag_entry*>(std::malloc(sizeof(diag_entry)));
    if (!n) alloc_error("n", "\"new_avl_node\"");
    n->key = key;
    n->records = record_list{};
    n->prev = n->next = nullptr;
    n->left = n->right = nullptr;
    n->height = 1;
    return n;
}

struct insert_walk {
    int key;
    diag_entry* found = nullptr;
    bool created = false;
    diag_entry* pred = nullptr;  // nearest smaller key on the path
    diag_entry* succ = nullptr;  // nearest greater key on the path
};

diag_entry* insert_at(diag_entry* n, insert_walk& w, int depth) {
    if (depth > kMaxPath) insert_too_deep();
    if (!n) {
        diag_entry* e = new_avl_node(w.key);
        // The in-order neighbours of a new leaf are the last turns of its path.
        e->prev = w.pred;
        e->next = w.succ;
        if (w.pred) w.pred->next = e;
        if (w.succ) w.succ->prev = e;
        w.found = e;
        w.created = true;
        return e;
    }
    if (w.key == n->key) {
        w.found = n;
        return n;
    }
    if (w.key < n->key) {
        // Each later left turn meets a smaller key, so overwriting leaves the nearest greater one.
        w.succ = n;
        n->left = insert_at(n->left, w, depth + 1);
    } else {
        w.pred = n;
        n->right = insert_at(n->right, w, depth + 1);
    }
    // Finding an existing key changes no height, so the path needs no rebalancing.
    return w.created ? rebalance(n) : n;
}

// n must not be null. The detached node keeps stale tree links, which remove_at overwrites.
diag_entry* detach_min(diag_entry* n, diag_entry*& min) {
    if (!n->left) {
        min = n;
        return n->right;
    }
    n->left = detach_min(n->left, min);
    return rebalance(n);
}

// Entries are referenced by the key chain, so nodes are relinked, never copied.
diag_entry* remove_at(diag_entry* n, int key, bool& removed, int depth) {
    if (depth > kMaxPath) search_too_deep();
    if (!n) return nullptr;
    if (key < n->key) {
        n->left = remove_at(n->left, key, removed, depth + 1);
    } else if (key > n->key) {
        n->right = remove_at(n->right, key, removed, depth + 1);
    } else {
        removed = true;
        if (!n->left) return n->right;
        if (!n->right) return n->left;
        diag_entry* m = nullptr;
        // The smallest greater key replaces n. n->left is untouched by this and is attached
        // afterwards.
        diag_entry* r = detach_min(n->right, m);
        m->left = n->left;
        m->right = r;
        return rebalance(m);
    }
    return removed ? rebalance(n) : n;
}

// Recurses on left subtrees only and loops along the right, reading that link before the node is
// freed.
void release_all(diag_entry* n) {
    while (n) {
        release_all(n->left);
        diag_entry* r = n->right;
        std::free(n);
        n = r;
    }
}

}  // namespace

diag_entry* diag_tree::insert(int key, bool& created) {
    insert_walk w;
    w.key = key;
    root_ = insert_at(root_, w, 1);
    created = w.created;
    return w.found;
}

diag_entry* diag_tree::find(int key) const {
    diag_entry* n = root_;
    for (int depth = 1; n; ++depth) {
        if (depth > kMaxPath) search_too_deep();
        if (key == n->key) return n;
        n = key < n->key ? n->left : n->right;
    }
    return nullptr;
}

void diag_tree::remove(diag_entry* e) {
    bool removed = false;
    // The search goes by key, so e must be this tree's entry for it. Only tree links change here,
    // leaving prev and next valid for the unchaining below.
    root_ = remove_at(root_, e->key, removed, 1);
    if (!removed) return;
    if (e->prev) e->prev->next = e->next;
    if (e->next) e->next->prev = e->prev;
    std::free(e);
}

void diag_tree::clear() {
    release_all(root_);
    root_ = nullptr;
}
