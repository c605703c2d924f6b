#include "hits/chain_workers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "base/settings.h"
#include "base/work_pool.h"
#include "hits/chain.h"
#include "hits/feature.h"
#include "hits/work_stock.h"

namespace {

// Fewer chains than this are aligned by the calling thread alone.
constexpr size_t kMinChainsPerPart = 64;

const HeldChain* held_in(const feature* f, const TupleList* node);

// A held chain counts its candidates, a chain its tuples (one candidate at most each).
bool chains_could_reach_O_limit(const std::vector<TupleList*>& chains, const feature* f) {
    int64_t tuples = 0;
    for (const TupleList* node : chains) {
        tuples += tuple_count(node->tuples);
        if (const HeldChain* h = held_in(f, node)) tuples += static_cast<int64_t>(h->candidates.size());
    }
    return could_reach_O_limit(tuples, f);
}

// What one part made, joined to the strand in order.
struct Part {
    MA* head = nullptr;
    MA* tail = nullptr;
    StrandCounters counters;
    MessageCapture messages;
    RecordCache cache;
    std::vector<AheadCandidate> ahead;  // aligned ahead of the -O counts: its candidates
};

// A part's captured messages written out in order, up to a mark at a time.
class SaidInOrder {
public:
    explicit SaidInOrder(MessageCapture& c) : texts_(c.take()) {}
    void up_to(size_t mark) {
        while (said_ < mark && part_ < texts_.size()) {
            const auto& [stream, text] = texts_[part_];
            const size_t n = std::min(text.size() - at_, mark - said_);
            emit(stream, text.substr(at_, n));
            at_ += n;
            said_ += n;
            if (at_ == text.size()) {
                ++part_;
                at_ = 0;
            }
        }
    }
    void rest() {
        up_to(SIZE_MAX);
        if (said_ > 0 && !message_capture()) flush_all();
    }

private:
    std::vector<std::pair<FILE*, std::string>> texts_;
    size_t part_ = 0, at_ = 0, said_ = 0;
};

// A candidate aligned ahead of the -O counts taken in its turn on f: one the
// threshold of its turn would not have let through goes; on a strand searched
// ahead itself it is listed for the strand's own turn; else it is counted (which
// may raise the threshold) and its alignment kept while it stays above it.
void take_in_turn(feature* f, const AheadCandidate& c) {
    if (c.gated && c.score <= f->min_score.load(std::memory_order_acquire)) {
        if (c.ma) release_MA(c.ma);
        return;
    }
    if (f->searched_ahead) {
        AheadCandidate* listed = note_ahead(f, c.score, c.test, c.gated);
        if (!c.ma) return;
        if (listed && c.test > f->min_score.load(std::memory_order_acquire))
            listed->ma = c.ma;
        else
            release_MA(c.ma);
        return;
    }
    check_O_limit(f, c.test);
    if (!c.ma) return;
    if (c.test > f->min_score.load(std::memory_order_acquire)) {
        append_MA(f, c.ma);
        f->align_detected++;
    } else {
        release_MA(c.ma);
    }
}

// A part aligned ahead of the -O counts joined as the chains aligned in turn
// join, its messages where they come in turn.
void replay_in_turn(feature* f, Part& part) {
    SaidInOrder said(part.messages);
    for (const AheadCandidate& c : part.ahead) {
        said.up_to(c.said);
        take_in_turn(f, c);
    }
    said.rest();
}

// The held chain of node, when the strand's list holds it as one.
HeldChain* held_of(const feature* f, const TupleList* node) {
    if (!f->held || !node->tuples || node->tuples->size != kStandInSize) return nullptr;
    const auto it = f->held->map.find(node);
    return it == f->held->map.end() ? nullptr : &it->second;
}

const HeldChain* held_in(const feature* f, const TupleList* node) { return held_of(f, node); }

// The closed chains nodes[0 .. n) of the strand f aligned on `into` in list
// order, each released after it: a held one replayed, the runs between them
// aligned together (their first links asked side by side). `forget`: f's held
// entries go as their nodes are released (nodes released on a part's thread are
// reused only once the strand has adopted them, so the strand forgets them after).
void align_or_commit(TupleList* const* nodes, size_t n, const uint8_t* seq1, int L1, const uint8_t* seq2, int L2,
                     feature* f, feature* into, bool forget) {
    size_t run = 0;
    for (size_t k = 0; k < n; ++k) {
        HeldChain* h = held_of(f, nodes[k]);
        if (!h) {
            if (forget && f->held) f->held->map.erase(nodes[k]);
            continue;
        }
        align_chains(nodes + run, k - run, seq1, L1, seq2, L2, into);
        commit_held(*h, into);
        if (forget) f->held->map.erase(nodes[k]);
        release_chain(nodes[k]);
        run = k + 1;
    }
    align_chains(nodes + run, n - run, seq1, L1, seq2, L2, into);
}

}  // namespace

void HeldChains::release() {
    for (auto& [node, h] : map)
        for (AheadCandidate& c : h.candidates)
            if (c.ma) release_MA(c.ma);
    map.clear();
}

void commit_held(HeldChain& held, feature* into) {
    MessageCapture none;
    SaidInOrder said(held.said ? *held.said : none);
    for (AheadCandidate& c : held.candidates) {
        said.up_to(c.said);
        if (into->ahead) {
            MessageCapture* cap = message_capture();
            into->ahead->push_back(AheadCandidate{c.score, c.test, c.gated, c.ma, cap ? cap->length() : 0});
        } else {
            take_in_turn(into, c);
        }
        c.ma = nullptr;
    }
    said.rest();
    held.candidates.clear();
}

feature* borrow_aligning_record(const feature* f, int min_score, std::vector<AheadCandidate>* ahead) {
    feature* w = f->run->stock->borrow_record(*f->run);
    static_cast<StrandCounters&>(*w) = StrandCounters();
    w->ma_head = w->ma_tail = nullptr;
    w->reverse = f->reverse;
    w->chunk1 = f->chunk1;
    w->chunk2 = f->chunk2;
    w->diag_offset = f->diag_offset;
    w->min_score.store(min_score, std::memory_order_relaxed);
    w->ahead = ahead;
    return w;
}

bool could_reach_O_limit(int64_t tuples, const feature* f) {
    const int min_score = f->min_score.load(std::memory_order_acquire);
    for (int i = 0; i < 32; ++i) {
        // Class 5 has raised = 31: with min_score 20, MAcount[5] 90, max_output 100 and 20 tuples,
        // 110 > 100 returns true. The 64-bit shift keeps class 31 from overflowing.
        const int64_t raised = (int64_t{1} << i) - 1;
        if (min_score < raised && f->MAcount[i] + tuples > f->run->settings.max_output) return true;
    }
    return false;
}

void align_closed_chains(std::vector<TupleList*>& chains, const uint8_t* seq1, int L1, const uint8_t* seq2, int L2,
                         feature* f) {
    WorkPool* pool = work_pool();
    const size_t n = chains.size();
    if (!pool || n < 2 * kMinChainsPerPart) {
        align_or_commit(chains.data(), n, seq1, L1, seq2, L2, f, f, true);
        chains.clear();
        return;
    }

    const int nparts =
        static_cast<int>(std::min<size_t>(n / kMinChainsPerPart, static_cast<size_t>(4 * (pool->workers() + 1))));
    std::vector<Part> parts(static_cast<size_t>(nparts));
    const int min_score = f->min_score.load(std::memory_order_acquire);
    // where the -O limit may raise the threshold meanwhile, the parts align at the
    // threshold of now and the strand replays their candidates in turn
    const bool ahead = f->searched_ahead || chains_could_reach_O_limit(chains, f);
    pool->run(nparts, [&](int i) {
        Part& part = parts[static_cast<size_t>(i)];
        const size_t lo = n * static_cast<size_t>(i) / static_cast<size_t>(nparts);
        const size_t hi = n * static_cast<size_t>(i + 1) / static_cast<size_t>(nparts);
        // a record per running part
        feature* w = borrow_aligning_record(f, min_score, ahead ? &part.ahead : nullptr);
        MessageCapture* outer = set_message_capture(&part.messages);
        align_or_commit(chains.data() + lo, hi - lo, seq1, L1, seq2, L2, f, w, false);
        set_message_capture(outer);
        w->ahead = nullptr;
        part.head = w->ma_head;
        part.tail = w->ma_tail;
        part.counters = static_cast<const StrandCounters&>(*w);
        w->ma_head = w->ma_tail = nullptr;
        part.cache = take_record_cache();
        f->run->stock->give_back(w);
    });
    if (f->held)
        for (TupleList* node : chains) f->held->map.erase(node);
    for (Part& part : parts) {
        if (ahead) {
            replay_in_turn(f, part);
            adopt_record_cache(part.cache);
            continue;
        }
        if (part.head) {
            if (f->ma_head)
                f->ma_tail->next = part.head;
            else
                f->ma_head = part.head;
            f->ma_tail = part.tail;
        }
        // only what align_chain counts: the scanner is adding to the other counters meanwhile
        f->align_detected += part.counters.align_detected;
        for (int i = 0; i < 32; ++i) f->MAcount[i] += part.counters.MAcount[i];
        part.messages.replay();
        adopt_record_cache(part.cache);
    }
    chains.clear();
}
