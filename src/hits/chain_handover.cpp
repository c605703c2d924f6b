#include "hits/chain_handover.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "driver/feature.h"
#include "driver/settings.h"
#include "hits/chain.h"

namespace {

constexpr int kOpenChainBudget = 5;

// A chain stays open while one of its tuples ends at or after `limit`; the
// scanner may be extending or appending to such a chain right now.
bool chain_is_open(const tuple* t, int limit) {
    for (; t; t = shared_next(t))
        if (shared_right2(t) >= limit) return true;
    return false;
}

}  // namespace

void chain_subthread(feature* f, ChainJob job) {
    TupleList* tail = job.tail;
    const int limit = job.pos - settings.chain_reach;
    int budget = kOpenChainBudget;
    TupleList* pred = f->tl_head;
    TupleList* cursor = f->tl_head;
    while (cursor != tail) {
        if (!cursor->tuples) {
            pred = cursor;
            cursor = cursor->next;
            continue;
        }
        if (chain_is_open(cursor->tuples, limit)) {
            if (--budget == 0) return;
            pred = cursor;
            cursor = cursor->next;
            continue;
        }
        ++f->align_tested;
        align_chain(cursor, job.seq1, job.L1, job.seq2, job.L2, f);
        // The local tail never moves: the cursor never reaches it.
        cursor = remove_chain(cursor, pred, &tail);
    }
}

void start_chain_subthread(feature* f, const ChainJob& job) {
    try {
        f->subthread = std::thread(chain_subthread, f, job);
    } catch (const std::system_error&) {
        std::fputs("ERROR :  cant create thread\n", stderr);
        std::fputs("please use mono-threaded trevo\n", stderr);
        std::exit(1);
    }
}

void join_chain_subthread(feature* f) {
    if (f->subthread.joinable()) f->subthread.join();
}

void flush_chains(const uint8_t* seq1, int L1, const uint8_t* seq2, int L2, feature* f) {
    TupleList* tail = f->tl_tail.load(std::memory_order_relaxed);
    TupleList* pred = f->tl_head;
    TupleList* cursor = f->tl_head;
    while (cursor) {
        if (!cursor->tuples) {
            pred = cursor;
            cursor = cursor->next;
            continue;
        }
        ++f->align_tested;
        align_chain(cursor, seq1, L1, seq2, L2, f);
        cursor = remove_chain(cursor, pred, &tail);
    }
    f->tl_tail.store(tail, std::memory_order_relaxed);
}
