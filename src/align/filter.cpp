/*
 * Measures the alignments of a strand's list, stores their statistics, entropy and mutual
 * information in them, and removes those with a low score or too repetitive a content.
 * filter_MA_list() calls filter_alignment() on each alignment, either while walking the list or,
 * for a long list with a pool at hand, beforehand in parallel parts that only note the verdicts.
 * Relinking and releasing stay on the calling thread, in list order.
 */
#include "align/filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "align/measure.h"
#include "base/directtable.h"
#include "base/settings.h"
#include "base/work_pool.h"
#include "records/records.h"
#include "records/run_record.h"
#include "stats/models.h"

namespace {

constexpr double kLn2 = std::numbers::ln2;

// Alignments a part of the pool measures at once; shorter lists are measured in turn.
constexpr size_t kMeasuredPerPart = 256;

// p * log2 p, with the limit 0 for p = 0 (a pair the background never shows).
inline double plogp(double p) { return p > 0 ? p * (std::log(p) / kLn2) : 0.0; }

void clear_statistics(MA* ma) {
    for (int k = 0; k < 3; ++k) ma->triplet_mutations[k] = ma->triplet_mutations2[k] = 0;
    ma->transitions = ma->transversions = ma->gaps = 0;
    ma->insert_bases1 = ma->insert_bases2 = ma->inserts1 = ma->inserts2 = 0;
}

void clear_counters(TrinucCounts* f) {
    std::memset(f->trinuc1, 0, sizeof f->trinuc1);
    std::memset(f->trinuc2, 0, sizeof f->trinuc2);
    std::memset(f->trinuc_match, 0, sizeof f->trinuc_match);
    // trinuc_pairs is a table of row pointers, so it is cleared row by row; sizeof would give the
    // size of a pointer.
    for (int i = 0; i < 64; ++i) std::memset(f->trinuc_pairs[i], 0, 64 * sizeof(int));
}

}  // namespace

// The result is in bits: two trinucleotides seen equally often give 1, all 64 equally often give
// 6. Without counts it is 0, which fails any positive min_entropy.
double trinucleotide_entropy(const int counts[64]) {
    int64_t n = 0;
    for (int i = 0; i < 64; ++i) n += counts[i];
    if (n == 0) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < 64; ++i)
        if (counts[i]) sum += plogp(static_cast<double>(counts[i]) / static_cast<double>(n));
    // 0.0 - sum rather than -sum: a single trinucleotide gives +0, never -0.
    return 0.0 - sum;
}

// The sum is not negated, so with probabilities up to 1 it is at most 0. Three equal pairs of one
// kind and one differing pair of chance 0.25 give 0.75 * log2 0.75 + 0.25 * log2 0.25, about
// -0.81.
double trinucleotide_mutual_information(int** pairs, double** chance) {
    int64_t n = 0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) n += pairs[i][j];
    if (n == 0) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            if (!pairs[i][j]) continue;
            // A differing pair only selects which chance probabilities take part.
            double p = i == j ? static_cast<double>(pairs[i][j]) / static_cast<double>(n) : chance[i][j];
            sum += plogp(p);
        }
    return sum;
}

int filter_alignment(const RunRecord& run, TrinucCounts* f, int min_score, MA* ma, const uint8_t* codes1,
                     const uint8_t* codes2) {
    // Tested first to spare the measurement; an alignment dropped here keeps whatever statistics
    // it had.
    if (ma->score <= min_score) return 1;
    clear_statistics(ma);
    clear_counters(f);
    measure_alignment(run.settings, codes1, codes2, ma, f);
    double h = trinucleotide_entropy(f->trinuc_match);
    double h1 = trinucleotide_entropy(f->trinuc1);
    double h2 = trinucleotide_entropy(f->trinuc2);
    // The lowest of the three entropies counts, so a repetitive stretch in either sequence or in
    // the matches alone is enough to drop the alignment.
    if (h1 < h) h = h1;
    if (h2 < h) h = h2;
    ma->entropy = static_cast<float>(h);
    ma->mutual_information =
        static_cast<float>(trinucleotide_mutual_information(f->trinuc_pairs, run.trinuc_pair_prob));
    // Compares the stored float, so the verdict agrees with the entropy kept in the alignment; one
    // exactly at the minimum stays.
    return run.settings.min_entropy > ma->entropy ? 1 : 0;
}

void filter_MA_list(const RunRecord& run, StrandAlignments* list, TrinucCounts* f, int min_score,
                    const uint8_t* codes1) {
    const uint8_t* data2 = run.file2->data.data();
    const int64_t* chunkstart2 = run.file2->chunkstart.data();
    // a long list is measured on the run's pool, each part with counters of its
    // own (each alignment's measure starts from cleared counters)
    std::vector<MA*> measured;
    // One char per alignment, not vector<bool>, whose packed bits would make parts writing
    // neighbouring flags race.
    std::vector<char> dropped;
    WorkPool* pool = work_pool();
    if (pool) {
        size_t n = 0;
        // Counting stops at 1024, the length from which the pool is used, so a very long list is
        // not walked just to be counted.
        for (const MA* ma = list->ma_head; ma && n < 4 * kMeasuredPerPart; ma = ma->next) ++n;
        if (n == 4 * kMeasuredPerPart)
            for (MA* ma = list->ma_head; ma; ma = ma->next) measured.push_back(ma);
    }
    if (!measured.empty()) {
        const size_t n = measured.size();
        dropped.assign(n, 0);
        // With 3 workers, 1024 alignments make 4 parts of 256, while 10000 are capped at 16 parts
        // of 625.
        const int parts =
            static_cast<int>(std::min<size_t>(n / kMeasuredPerPart, static_cast<size_t>(4 * (pool->workers() + 1))));
        pool->run(parts, [&](int p) {
            TrinucCounts counts;
            counts.trinuc_pairs = int_directtable(64, 64);
            // A part ends where the next begins, so each alignment is measured once: 1030 in 4
            // parts split at 257, 515 and 772.
            const size_t lo = n * static_cast<size_t>(p) / static_cast<size_t>(parts);
            const size_t hi = n * static_cast<size_t>(p + 1) / static_cast<size_t>(parts);
            for (size_t i = lo; i < hi; ++i) {
                MA* ma = measured[i];
                dropped[i] = static_cast<char>(
                    filter_alignment(run, &counts, min_score, ma, codes1, data2 + chunkstart2[ma->chunk2]));
            }
            free_directtable(counts.trinuc_pairs);
        });
    }
    MA* head = nullptr;
    MA* tail = nullptr;
    size_t i = 0;
    for (MA* ma = list->ma_head; ma; ++i) {
        // Read before ma may be released.
        MA* next = ma->next;
        const bool drop = measured.empty()
                              ? filter_alignment(run, f, min_score, ma, codes1, data2 + chunkstart2[ma->chunk2]) != 0
                              : dropped[i] != 0;
        if (drop) {
            release_MA(ma);
        } else {
            if (tail)
                tail->next = ma;
            else
                head = ma;
            tail = ma;
        }
        ma = next;
    }
    // The last alignment kept may still point to a released one. If none was kept, head and tail
    // are both null.
    if (tail) tail->next = nullptr;
    list->ma_head = head;
    list->ma_tail = tail;
}
