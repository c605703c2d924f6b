// The diagonal tree against a sorted map: random inserts, removals and look-ups,
// with the tree's shape (search order, AVL heights and balance) and its key chain
// checked after every operation.
#include "records/diag_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <vector>

namespace {

// The subtree's height, after checking its keys lie in (low, high), its stored
// heights and its balance; appends its entries in order. (Plain tests, failures
// only reported: this runs on every entry after every operation.)
int check_subtree(const diag_entry* n, int64_t low, int64_t high, std::vector<const diag_entry*>& order) {
    if (!n) return 0;
    if (n->key <= low || n->key >= high) ADD_FAILURE() << "key " << n->key << " out of search order";
    const int l = check_subtree(n->left, low, n->key, order);
    order.push_back(n);
    const int r = check_subtree(n->right, n->key, high, order);
    if (std::abs(l - r) > 1) ADD_FAILURE() << "unbalanced at key " << n->key;
    if (n->height != std::max(l, r) + 1) ADD_FAILURE() << "stale height at key " << n->key;
    return std::max(l, r) + 1;
}

// The tree holds exactly the model's keys, each in the entry it was created in, and
// the key chain links them in increasing order both ways.
void check_tree(const diag_tree& tree, const std::map<int, diag_entry*>& model) {
    std::vector<const diag_entry*> order;
    check_subtree(tree.root(), INT64_MIN, INT64_MAX, order);
    EXPECT_EQ(tree.empty(), model.empty());
    ASSERT_EQ(order.size(), model.size());
    auto m = model.begin();
    for (size_t i = 0; i < order.size(); ++i, ++m) {
        if (order[i] != m->second) ADD_FAILURE() << "key " << m->first << " is not in the entry it was created in";
        if (order[i]->prev != (i ? order[i - 1] : nullptr)) ADD_FAILURE() << "chain broken before key " << m->first;
        if (order[i]->next != (i + 1 < order.size() ? order[i + 1] : nullptr))
            ADD_FAILURE() << "chain broken after key " << m->first;
    }
}

struct Workload {
    const char* name;
    int operations;
    int key_low, key_high;  // keys drawn from [key_low, key_high]
    int insert_percent;     // of the operations; the rest remove or look up alike
    int order;              // 0 random keys, 1 ascending, -1 descending inserts
};

TEST(DiagTree, AgreesWithASortedMapThroughRandomOperations) {
    const Workload loads[] = {
        {"few keys, many repeats", 3000, -8, 8, 40, 0},
        {"wide keys, growing", 3000, -100000, 100000, 70, 0},
        {"balanced churn", 4000, -300, 300, 50, 0},
        // sorted runs need every rotation kind to stay balanced
        {"ascending inserts", 1500, 0, 0, 75, 1},
        {"descending inserts", 1500, 0, 0, 75, -1},
    };
    for (const Workload& w : loads) {
        SCOPED_TRACE(w.name);
        std::mt19937 rng(20261226);
        diag_tree tree;
        std::map<int, diag_entry*> model;
        int next_key = w.order > 0 ? -500 : 500;
        auto draw_key = [&] { return w.key_low + static_cast<int>(rng() % (w.key_high - w.key_low + 1)); };
        for (int op = 0; op < w.operations && !testing::Test::HasFailure(); ++op) {
            const int what = static_cast<int>(rng() % 100);
            if (what < w.insert_percent) {
                const int key = w.order ? (next_key += w.order) : draw_key();
                bool created = false;
                diag_entry* e = tree.insert(key, created);
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(e->key, key);
                const auto known = model.find(key);
                EXPECT_EQ(created, known == model.end()) << "key " << key;
                if (known == model.end()) {
                    EXPECT_EQ(e->records.head, nullptr);
                    model[key] = e;
                } else {
                    EXPECT_EQ(e, known->second) << "key " << key;
                }
            } else if (what % 2 == 0 && !model.empty()) {
                // some key the tree holds: the smallest, the largest or any
                auto at = model.begin();
                std::advance(at, rng() % model.size());
                const int key = at->first;
                tree.remove(at->second);
                model.erase(at);
                EXPECT_EQ(tree.find(key), nullptr) << "key " << key;
            } else {
                const int key = w.order ? next_key - w.order * static_cast<int>(rng() % 40) : draw_key();
                const auto known = model.find(key);
                EXPECT_EQ(tree.find(key), known == model.end() ? nullptr : known->second) << "key " << key;
            }
            check_tree(tree, model);
        }
        // every key found, every absent neighbour not
        for (const auto& [key, e] : model) {
            EXPECT_EQ(tree.find(key), e);
            if (!model.count(key + 1)) {
                EXPECT_EQ(tree.find(key + 1), nullptr);
            }
        }
        // emptied one by one from the middle outwards, then cleared
        while (model.size() > 3) {
            auto at = model.begin();
            std::advance(at, model.size() / 2);
            tree.remove(at->second);
            model.erase(at);
            check_tree(tree, model);
        }
        tree.clear();
        EXPECT_TRUE(tree.empty());
        EXPECT_EQ(tree.find(0), nullptr);
    }
}

}  // namespace
