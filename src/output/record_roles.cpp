/*
 * Decides, read by read, which alignments are primary, supplementary or secondary, and how sure
 * each placement is. The head of the linked list is first copied into a vector, and the flags and
 * qualities are parallel to it by index. Flags come first, because the quality step reads their
 * secondary bit. Both steps group records by chunk1 and compare them as half-open ranges on the
 * read's forward strand.
 */
#include "output/record_roles.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "output/record_view.h"
#include "records/records.h"
#include "records/run_record.h"
#include "sequence/seqfile.h"

// The pointers still refer to the list's own nodes, so the list must outlive the vector; a
// max_records of zero or less gives an empty one.
std::vector<const MA*> first_records(const MA* list, long max_records) {
    std::vector<const MA*> records;
    for (const MA* ma = list; ma && static_cast<long>(records.size()) < max_records; ma = ma->next)
        records.push_back(ma);
    return records;
}

std::vector<int> record_flags(const RunRecord& run, const std::vector<const MA*>& records) {
    std::vector<int> flags(records.size(), 0);
    std::map<int, std::vector<size_t>> by_read;
    for (size_t i = 0; i < records.size(); ++i) by_read[records[i]->chunk1].push_back(i);
    for (auto& [chunk, order] : by_read) {
        // Best score first, so rank 0 becomes the primary; the stable sort leaves equal scores in
        // list order.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return records[a]->score > records[b]->score; });
        std::map<long, long> covered;  // disjoint forward-strand read ranges: start -> end
        long n1 = run.file1->chunksize[static_cast<size_t>(chunk)];
        for (size_t rank = 0; rank < order.size(); ++rank) {
            const MA* ma = records[order[rank]];
            // Reverse-strand positions count from the other end: with n1 = 100, 10..30 becomes
            // 70..90.
            long s = ma->reverse ? n1 - ma->right1 : ma->left1;
            long e = ma->reverse ? n1 - ma->left1 : ma->right1;
            long inside = 0;
            auto it = covered.upper_bound(s);
            // The range starting at or before s may reach past it; if it does not, the max with 0
            // below drops it.
            if (it != covered.begin()) --it;
            for (; it != covered.end() && it->first < e; ++it)
                inside += std::max(0L, std::min(e, it->second) - std::max(s, it->first));
            int& flag = flags[order[rank]];
            if (ma->reverse) flag |= kFlagReverse;
            // Half covered is enough: after 0..100, a record at 60..140 has 40 of 80 inside and is
            // secondary, while 61..141 has 39 and is supplementary. Secondary ranges are not
            // merged, so they never count as cover.
            if (rank > 0 && 2 * inside >= e - s) {
                flag |= kFlagSecondary;
                continue;
            }
            if (rank > 0) flag |= kFlagSupplementary;
            // merge [s, e) into the covered ranges
            auto first = covered.upper_bound(s);
            // Touching ranges are joined too, which keeps the map disjoint and no base counted
            // twice in inside.
            if (first != covered.begin() && std::prev(first)->second >= s) --first;
            long ms = s, me = e;
            auto last = first;
            for (; last != covered.end() && last->first <= e; ++last) {
                ms = std::min(ms, last->first);
                me = std::max(me, last->second);
            }
            covered.erase(first, last);
            covered[ms] = me;
        }
    }
    return flags;
}

std::vector<int> record_mapqs(const RunRecord& run, const std::vector<const MA*>& records,
                              const std::vector<int>& flags) {
    struct Part {
        long start, end;
        size_t index;
    };
    std::map<int, std::vector<Part>> by_read;
    for (size_t i = 0; i < records.size(); ++i) {
        const MA* ma = records[i];
        long n1 = run.file1->chunksize[static_cast<size_t>(ma->chunk1)];
        long s = ma->reverse ? n1 - ma->right1 : ma->left1;
        long e = ma->reverse ? n1 - ma->left1 : ma->right1;
        by_read[ma->chunk1].push_back(Part{s, e, i});
    }
    std::vector<int> best_other(records.size(), 0);
    for (auto& [chunk, parts] : by_read) {
        std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.start < b.start; });
        // each overlapping pair once: the later start lies inside the earlier part
        for (size_t a = 0; a < parts.size(); ++a)
            for (size_t b = a + 1; b < parts.size() && parts[b].start < parts[a].end; ++b) {
                const long overlap = std::min(parts[a].end, parts[b].end) - parts[b].start;
                const long shorter = std::min(parts[a].end - parts[a].start, parts[b].end - parts[b].start);
                // Unlike the flags, this compares single pairs, against the shorter of the two.
                if (2 * overlap < shorter) continue;
                const size_t i = parts[a].index, j = parts[b].index;
                best_other[i] = std::max(best_other[i], records[j]->score);
                best_other[j] = std::max(best_other[j], records[i]->score);
            }
    }
    std::vector<int> mapqs(records.size(), 0);
    for (size_t i = 0; i < records.size(); ++i) {
        const double s1 = records[i]->score, s2 = best_other[i];
        // An equally good rival leaves 0, as does a score whose logarithm would not be positive.
        if ((flags[i] & kFlagSecondary) || s2 >= s1 || s1 <= 1) continue;
        // a weak alignment is no sure place, however alone: its E-value scales the
        // quality down from 1e-10, to 0 at 1 (as minimap2's scales down short chains)
        const double evalue = view_of(run, records[i]).evalue;
        const double significance = evalue <= 0 ? 1.0 : std::clamp(-std::log10(evalue) / 10.0, 0.0, 1.0);
        // Scores 100 against 50 at E-value 1e-5 give 40 * 0.5 * 4.605 * 0.5, rounded to 46.
        mapqs[i] = static_cast<int>(std::lround(std::min(60.0, 40.0 * (1.0 - s2 / s1) * std::log(s1) * significance)));
    }
    return mapqs;
}
