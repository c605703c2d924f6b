#include "hits/chain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "align/extension.h"
#include "base/messages.h"
#include "base/settings.h"
#include "hits/feature.h"
#include "records/records.h"
#include "sequence/composition.h"

namespace {

// Tuple geometry while the tuple still carries the strand's diagonal bias.
struct Span {
    int b1, e1, b2, e2;
};

inline Span span_of(const tuple* t, int off) {
    const int e1 = t->right2 + off - t->diag;
    return {e1 - t->size, e1, t->right2 - t->size, t->right2};
}

// Ungapped scores of the tuples a walk has scored, by their geometry: in a chain
// of three tuples or more the walk scores most of them several times (as the next
// tuple, then as a tuple within reach of each earlier one), and a tuple cut by an
// overlap has a new geometry, so a score found here is the tuple's score as it
// stands. Shorter chains score each tuple once and keep no cache.
class ScoreCache {
public:
    explicit ScoreCache(bool on) : on_(on) {
        if (on)
            for (Entry& x : slots_) x.size = -1;  // empty
    }

    template <typename Compute>
    int get(const tuple* t, Compute compute) {
        if (!on_) return compute();
        const uint32_t h = (static_cast<uint32_t>(t->right2) * 0x9E3779B1u) ^
                           (static_cast<uint32_t>(t->diag) * 0x85EBCA77u) ^ static_cast<uint32_t>(t->size);
        Entry& x = slots_[(h ^ (h >> 16)) % kSlots];
        if (x.size != t->size || x.right2 != t->right2 || x.diag != t->diag)
            x = Entry{t->right2, t->diag, t->size, compute()};
        return x.score;
    }

private:
    static constexpr uint32_t kSlots = 16;
    struct Entry {
        int right2, diag, size, score;
    };
    bool on_;
    Entry slots_[kSlots];
};

// One chain's walk: the two sequences, the strand and its bias.
struct ChainWalk {
    TupleList* node;
    const uint8_t* seq1;
    int Lq;
    const uint8_t* seq2;
    int Ls;
    feature* f;
    const Settings& settings;
    int off;
    mutable ScoreCache scores;

    int score(const tuple* t) const {
        return scores.get(t, [&] {
            const Span s = span_of(t, off);
            return ungapped_score(settings, seq1, s.b1, seq2, s.b2, t->size);
        });
    }

    bool within_rho(const tuple* x, const tuple* y) const {
        const Span a = span_of(x, off), b = span_of(y, off);
        return b.b1 - a.e1 <= settings.rho && b.b2 - a.e2 <= settings.rho;
    }

    // The link from x to y: its score in `v` when it needs no programme (an
    // overlap), else false with the programme's question in `ask`.
    bool link_known(const tuple* x, const tuple* y, int T, int& v, LinkAsk& ask) const {
        const Span a = span_of(x, off), b = span_of(y, off);
        const int g1 = b.b1 - a.e1;
        const int g2 = b.b2 - a.e2;
        if (g1 < 0 || g2 < 0) {
            // an overlap costs the best score its positions could have had, plus one diagonal change
            const int64_t o = static_cast<int64_t>(std::min(g1, g2)) * settings.max_abs_cost + settings.gap_open +
                              std::abs(static_cast<int64_t>(g1) - g2) * settings.gap_extend;
            v = static_cast<int>(std::max<int64_t>(o, kDeadScore));
            return true;
        }
        ask = LinkAsk{a.e1, g1, a.e2, g2, T};
        return false;
    }

    int link(const tuple* x, const tuple* y, int T) const {
        int v = 0;
        LinkAsk a;
        if (link_known(x, y, T, v, a)) return v;
        return link_score_banded(settings, seq1, a.pos1, a.len1, seq2, a.pos2, a.len2, T, f);
    }

    void emit(tuple* prev, tuple* first, tuple* last, int sc, bool gated) const;
};

// Extends the run first..last on both sides, tests it against the threshold and
// the low-complexity filter, and moves it into an MA or releases it.
void ChainWalk::emit(tuple* prev, tuple* first, tuple* last, int sc, bool gated) const {
    const int reach = settings.chain_reach;
    const int xdrop = settings.xdrop;
    const Span F = span_of(first, off), E = span_of(last, off);
    const int l1 = std::min(F.b1, reach), l2 = std::min(F.b2, reach);
    const int r1 = std::min(std::max(Lq - E.e1, 0), reach), r2 = std::min(std::max(Ls - E.e2, 0), reach);
    const bool left_full = l1 == reach && l2 == reach;
    const bool right_full = r1 == reach && r2 == reach;

    int best_l = 0, start1 = F.b1, start2 = F.b2;
    if (left_full)
        left_extension_greedy(settings, seq1, F.b1, l1, seq2, F.b2, l2, xdrop, best_l, start1, start2, Ls);
    else
        left_extension_banded(settings, seq1, F.b1, l1, seq2, F.b2, l2, xdrop, best_l, start1, start2, f);
    int best_r = 0, end1 = E.e1, end2 = E.e2;
    if (right_full)
        right_extension_greedy(settings, seq1, E.e1, r1, seq2, E.e2, r2, xdrop, best_r, end1, end2);
    else
        right_extension_banded(settings, seq1, E.e1, r1, seq2, E.e2, r2, xdrop, best_r, end1, end2, f);

    const int test = sc + best_l + best_r;
    AheadCandidate* ahead = nullptr;
    if (f->ahead) {
        MessageCapture* said = message_capture();
        f->ahead->push_back(AheadCandidate{sc, test, gated, nullptr, said ? said->length() : 0});
        ahead = &f->ahead->back();
    } else if (f->searched_ahead) {
        ahead = note_ahead(f, sc, test, gated);
    } else {
        check_O_limit(f, test);
    }
    if (test <= f->min_score.load(std::memory_order_acquire) ||
        Entropy(seq1, start1, end1 - start1, 3) <= settings.min_entropy ||
        Entropy(seq2, start2, end2 - start2, 3) <= settings.min_entropy) {
        cut_tuples(node, prev, first, &last->next);
        return;
    }

    // the greedy estimates only decide the test; the record holds banded extensions
    if (left_full) {
        best_l = 0, start1 = F.b1, start2 = F.b2;
        left_extension_banded(settings, seq1, F.b1, l1, seq2, F.b2, l2, xdrop, best_l, start1, start2, f);
    }
    if (right_full) {
        best_r = 0, end1 = E.e1, end2 = E.e2;
        right_extension_banded(settings, seq1, E.e1, r1, seq2, E.e2, r2, xdrop, best_r, end1, end2, f);
    }
    MA* ma = CreateMA(start1, start2, end1, end2, node, prev, first, &last->next, sc + best_l + best_r, f);
    if (f->searched_ahead) {
        // the candidate holds it until the strand's turn
        f->ma_head = f->ma_tail = nullptr;
        ahead->ma = ma;
    } else if (ahead) {
        ahead->ma = ma;
    } else {
        f->align_detected++;
    }
}

// The first step of a chain's walk, worked out before it: the scores of its first
// two tuples and the link between them.
struct FirstStep {
    int sA, sB, lAB;
};

ChainWalk walk_of(TupleList* node, const uint8_t* seq1, int Lq, const uint8_t* seq2, int Ls, feature* f) {
    const tuple* second = node->tuples->next;
    return ChainWalk{node, seq1, Lq, seq2, Ls, f, f->run->settings, f->diag_offset, ScoreCache(second && second->next)};
}

// The walk of one chain (with at least one tuple), from its first step when given.
void walk_chain(const ChainWalk& w, const FirstStep* first) {
    TupleList* node = w.node;
    feature* f = w.f;
    const int xdrop = w.settings.xdrop;

    // the run S .. A heads the chain; P precedes A in it
    tuple* S = node->tuples;
    tuple* A = S;
    int sA = first ? w.scores.get(A, [&] { return first->sA; }) : w.score(A);
    tuple* P = nullptr;
    int sP = 0;

    while (tuple* B = A->next) {
        int sB = 0, lAB = 0;
        if (first) {
            sB = w.scores.get(B, [&] { return first->sB; });
            lAB = first->lAB;
            first = nullptr;
        } else {
            sB = w.score(B);
            lAB = w.link(A, B, sB + xdrop);
        }
        const int64_t join = static_cast<int64_t>(sA) + lAB + sB;

        if (join > std::max(sA, sB)) {
            bool jumped = false;
            tuple* before_C = B;
            for (tuple* C = B->next; C && w.within_rho(A, C); before_C = C, C = C->next) {
                const int sC = w.score(C);
                if (sC <= sB) continue;
                const int lAC = w.link(A, C, sC + xdrop);
                if (static_cast<int64_t>(lAC) + sC <= 0) continue;
                const int lBC = w.link(B, C, sC + xdrop);
                if (static_cast<int64_t>(lAC) + sC > static_cast<int64_t>(lAB) + sB + lBC + sC) {
                    RESOLVE_OVERLAPS(A, C, f);
                    cut_tuples(node, A, B, &before_C->next);
                    jumped = true;
                    break;
                }
            }
            if (jumped) continue;
            RESOLVE_OVERLAPS(A, B, f);
            P = A;
            sP = sA;
            A = B;
            sA = static_cast<int>(join);
            continue;
        }

        // drop A: P reaches B directly
        if (P && w.within_rho(P, B)) {
            const int64_t alt = static_cast<int64_t>(sP) + w.link(P, B, sB + xdrop) + sB;
            if (alt >= std::max(sA, sB)) {
                RESOLVE_OVERLAPS(P, B, f);
                cut_tuples(node, P, A, &A->next);
                A = B;
                sA = static_cast<int>(alt);
                continue;
            }
        }

        // drop B: A reaches the tuple after it directly
        tuple* C = B->next;
        if (C && w.within_rho(A, C)) {
            const int sC = w.score(C);
            const int64_t alt = static_cast<int64_t>(sA) + w.link(A, C, sB + xdrop) + sC;
            if (alt >= std::max(sA, sC)) {
                RESOLVE_OVERLAPS(A, C, f);
                cut_tuples(node, A, B, &B->next);
                P = A;
                sP = sA;
                A = C;
                sA = static_cast<int>(alt);
                continue;
            }
        }

        if (sB < sA) {
            if (sB > f->min_score.load(std::memory_order_acquire))
                w.emit(A, B, B, sB, true);
            else
                cut_tuples(node, A, B, &B->next);
            continue;
        }

        if (sA > f->min_score.load(std::memory_order_acquire))
            w.emit(nullptr, S, A, sA, true);
        else
            cut_tuples(node, nullptr, S, &A->next);
        S = A = B;
        sA = sB;
        P = nullptr;
    }
    w.emit(nullptr, S, A, sA, false);
}

}  // namespace

void align_chain(TupleList* node, const uint8_t* seq1, int Lq, const uint8_t* seq2, int Ls, feature* f) {
    if (!node->tuples) return;
    walk_chain(walk_of(node, seq1, Lq, seq2, Ls, f), nullptr);
}

void align_chains(TupleList* const* nodes, size_t n, const uint8_t* seq1, int Lq, const uint8_t* seq2, int Ls,
                  feature* f) {
    // the first links of a group of chains are asked together; each walk then
    // starts from its first step and asks its later links in turn
    constexpr size_t kGroup = 32;
    const Settings& settings = f->run->settings;
    FirstStep first[kGroup];
    bool known[kGroup];
    LinkAsk asks[kGroup];
    int asked[kGroup], got[kGroup];
    for (size_t from = 0; from < n; from += kGroup) {
        const size_t m = std::min(kGroup, n - from);
        // the stretches the first scores and the extensions read lie anywhere in the
        // first sequence: their cache misses are taken together, not one chain after
        // the other (the second sequence was scanned there a moment ago)
        for (size_t i = 0; i < m; ++i)
            if (const tuple* A = nodes[from + i]->tuples) {
                const tuple* B = A->next ? A->next : A;
                const int lo = std::max(span_of(A, f->diag_offset).b1 - settings.chain_reach, 0);
                const int hi = std::min(span_of(B, f->diag_offset).e1 + settings.chain_reach, Lq);
                for (int p = lo; p < hi; p += 64) __builtin_prefetch(seq1 + p);
            }
        int k = 0;
        for (size_t i = 0; i < m; ++i) {
            TupleList* node = nodes[from + i];
            known[i] = false;
            if (!node->tuples || !node->tuples->next) continue;
            const ChainWalk w = walk_of(node, seq1, Lq, seq2, Ls, f);
            const tuple* A = node->tuples;
            const tuple* B = A->next;
            FirstStep& s = first[i];
            s.sA = w.score(A);
            s.sB = w.score(B);
            known[i] = true;
            if (!w.link_known(A, B, s.sB + settings.xdrop, s.lAB, asks[k])) asked[k++] = static_cast<int>(i);
        }
        link_scores_banded(settings, seq1, seq2, asks, k, got, f);
        for (int j = 0; j < k; ++j) first[asked[j]].lAB = got[j];
        for (size_t i = 0; i < m; ++i) {
            TupleList* node = nodes[from + i];
            if (node->tuples) walk_chain(walk_of(node, seq1, Lq, seq2, Ls, f), known[i] ? &first[i] : nullptr);
            release_chain(node);
        }
    }
}

void RESOLVE_OVERLAPS(tuple* X, tuple* Y, const feature* f) {
    const int off = f->diag_offset;
    const Span x = span_of(X, off), y = span_of(Y, off);
    if (y.e1 < x.b1 || y.e2 < x.b2) {
        warning("negative tuple size in RESOLVE_OVERLAPS");
        display_tuple_form(stdout, X);
        display_tuple_form(stdout, Y);
        if (!message_capture()) flush_all();
        return;
    }
    if (y.b1 < x.e1 || y.b2 < x.e2) {
        const int ov = std::max(x.e1 - y.b1, x.e2 - y.b2);
        Y->size = std::max(0, Y->size - ov);
        X->size -= ov;
        X->right2 -= ov;
        if (X->size < 0) {
            X->right2 = x.b2;
            X->size = 0;
        }
    }
}

int score_class(int score) {
    int bits = 0;
    for (unsigned v = score > 0 ? static_cast<unsigned>(score) : 0u; v; v >>= 1) ++bits;
    return bits;
}

AheadSearch::~AheadSearch() {
    for (AheadCandidate& c : listed)
        if (c.ma) release_MA(c.ma);
}

namespace {

// The place in the messages of the candidate met now, into the order when new.
size_t note_place(AheadSearch& a) {
    MessageCapture* capture = message_capture();
    const size_t said = capture ? capture->length() : 0;
    if (said != a.said) {
        a.said = said;
        a.order.push_back(AheadSearch::kSaid);
        for (int i = 0; i < 8; ++i) a.order.push_back(static_cast<uint8_t>(static_cast<uint64_t>(said) >> (8 * i)));
    }
    return said;
}

// Counts a candidate of class `bits` at a strand's turn as check_O_limit does;
// a raise's messages go into `said` at the candidate's place.
void count_in_turn(feature* f, int bits, size_t place, std::vector<CaptureInsert>& said) {
    const int raised = static_cast<int>((int64_t{1} << bits) - 1);
    if (f->MAcount[bits] >= f->run->settings.max_output && f->min_score.load(std::memory_order_relaxed) < raised) {
        auto messages = std::make_unique<MessageCapture>();
        MessageCapture* outer = set_message_capture(messages.get());
        check_O_limit(f, raised);
        set_message_capture(outer);
        said.push_back(CaptureInsert{place, std::move(messages)});
    } else {
        ++f->MAcount[bits];
    }
}

}  // namespace

AheadCandidate* note_ahead(feature* f, int score, int test, bool gated) {
    AheadSearch& a = *f->searched_ahead;
    const int bits = score_class(test);
    const int raised = static_cast<int>((int64_t{1} << bits) - 1);
    const int threshold = f->min_score.load(std::memory_order_relaxed);
    // a gated candidate passed this threshold (test >= score): only ungated ones are below it
    if (test <= threshold) {
        if (raised <= threshold) {
            ++a.settled[bits];
        } else {
            note_place(a);
            a.order.push_back(static_cast<uint8_t>(bits));
        }
    } else {
        const size_t said = note_place(a);
        a.order.push_back(AheadSearch::kListed);
        a.listed.push_back(AheadCandidate{score, test, gated, nullptr, said});
    }
    // a gated candidate is counted at its turn only above the threshold of then,
    // which is not known yet
    if (!gated && ++f->MAcount[bits] > f->run->settings.max_output && threshold < raised)
        f->min_score.store(raised, std::memory_order_release);
    return test <= threshold ? nullptr : &a.listed.back();
}

void replay_ahead(feature* f, const int* base, std::vector<CaptureInsert>& said) {
    std::unique_ptr<AheadSearch> a = std::move(f->searched_ahead);
    for (int i = 0; i < 32; ++i) f->MAcount[i] = base[i];
    f->min_score.store(a->threshold, std::memory_order_release);
    f->ma_head = f->ma_tail = nullptr;
    size_t place = 0, next = 0;
    const std::vector<uint8_t>& order = a->order;
    for (size_t k = 0; k < order.size(); ++k) {
        if (order[k] == AheadSearch::kSaid) {
            place = 0;
            for (int i = 0; i < 8; ++i) place |= static_cast<size_t>(order[k + 1 + static_cast<size_t>(i)]) << (8 * i);
            k += 8;
            continue;
        }
        if (order[k] != AheadSearch::kListed) {
            count_in_turn(f, order[k], place, said);
            continue;
        }
        AheadCandidate& c = a->listed[next++];
        MA* ma = c.ma;
        c.ma = nullptr;
        if (c.gated && c.score <= f->min_score.load(std::memory_order_relaxed)) {
            if (ma) release_MA(ma);
            continue;
        }
        count_in_turn(f, score_class(c.test), c.said, said);
        if (!ma) continue;
        if (c.test > f->min_score.load(std::memory_order_relaxed)) {
            append_MA(f, ma);
            f->align_detected++;
        } else {
            release_MA(ma);
        }
    }
    for (int i = 0; i < 32; ++i) f->MAcount[i] += a->settled[i];
}

void check_O_limit(feature* f, int score) {
    const int bits = score_class(score);
    ++f->MAcount[bits];
    const int raised = static_cast<int>((int64_t{1} << bits) - 1);
    if (f->MAcount[bits] > f->run->settings.max_output && f->min_score.load(std::memory_order_acquire) < raised) {
        emit(stderr, "\n");
        warning("-O limit reached => increasing score threshold");
        f->min_score.store(raised, std::memory_order_release);
        emit(stderr, strprintf("the score threshold is now = %ld\n", static_cast<long>(raised)));
    }
}
