#include "driver/merge_run.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/messages.h"
#include "base/settings.h"
#include "base/strand_counters.h"
#include "driver/chunk_search.h"
#include "hits/feature.h"
#include "parts/part_file.h"
#include "parts/part_reader.h"
#include "parts/partition.h"
#include "parts/run_identity.h"
#include "records/records.h"
#include "records/sorting.h"
#include "sequence/seqfile.h"

namespace {

// The part files a merge reads, released with it (also when it ends on an error).
struct Parts : std::vector<PartFile> {
    ~Parts() {
        for (PartFile& p : *this) release_part_file(p);
    }
};

const char* file_role(size_t k, size_t count) {
    if (count == 1) return "only";
    return k == 0 ? "first" : "second";
}

void check_inputs(const PartFile& p, const RunIdentity& here) {
    const std::vector<RunInput>& there = p.header.run.inputs;
    if (there.size() != here.inputs.size())
        fatal_error(strprintf("* Error : part file \"%s\" was made from %zu input file(s), this run has %zu\n",
                              p.name.c_str(), there.size(), here.inputs.size()));
    auto same = [](const RunInput& a, const RunInput& b) {
        return a.bases == b.bases && a.sequences == b.sequences && a.checksum == b.checksum;
    };
    if (there.size() == 2 && !same(there[0], here.inputs[0]) && same(there[0], here.inputs[1]) &&
        same(there[1], here.inputs[0]))
        fatal_error(
            strprintf("* Error : part file \"%s\" was made from the same inputs in the other order: give "
                      "\"%s\" first and \"%s\" second, as the parts had them\n",
                      p.name.c_str(), here.inputs[1].name.c_str(), here.inputs[0].name.c_str()));
    for (size_t k = 0; k < there.size(); ++k) {
        const RunInput& a = there[k];
        const RunInput& b = here.inputs[k];
        if (!same(a, b))
            fatal_error(strprintf(
                "* Error : part file \"%s\" was made from other inputs: its %s file \"%s\" (%lld bp in %d "
                "sequences, checksum %s) is not \"%s\" (%lld bp in %d sequences, checksum %s)\n",
                p.name.c_str(), file_role(k, there.size()), quoted_prefix(a.name, 256).c_str(),
                static_cast<long long>(a.bases), a.sequences, hex_checksum(a.checksum).c_str(), b.name.c_str(),
                static_cast<long long>(b.bases), b.sequences, hex_checksum(b.checksum).c_str()));
    }
}

// A value of a setting for a message: a long one (the substitution table) is quoted
// from a little before where it differs from the other value.
std::string quoted_setting(const std::string& value, const std::string& other) {
    size_t d = 0;
    while (d < value.size() && d < other.size() && value[d] == other[d]) ++d;
    const size_t from = d > 20 ? d - 20 : 0;
    return (from ? "..." : "") + quoted_prefix(std::string_view(value).substr(from), 100);
}

void check_settings(const PartFile& p, const RunIdentity& here) {
    const auto& a = p.header.run.settings;
    const auto& b = here.settings;
    for (size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
        const auto* theirs = k < a.size() ? &a[k] : nullptr;
        const auto* ours = k < b.size() ? &b[k] : nullptr;
        if (theirs && ours && *theirs == *ours) continue;
        const std::string& name = ours ? ours->first : theirs->first;
        const std::string* there_value = theirs && theirs->first == name ? &theirs->second : nullptr;
        const std::string* here_value = ours ? &ours->second : nullptr;
        const std::string none = "(none)";
        const std::string there = there_value ? quoted_setting(*there_value, here_value ? *here_value : none) : none;
        const std::string mine = here_value ? quoted_setting(*here_value, there_value ? *there_value : none) : none;
        fatal_error(
            strprintf("* Error : part file \"%s\" was made with other options: %s is %s there, %s "
                      "here (give the merge the options of the parts)\n",
                      p.name.c_str(), quoted_prefix(name).c_str(), there.c_str(), mine.c_str()));
    }
}

// Each part once, all N of them, each holding what its share of this run is.
// Returns, for each chunk, its records in the order of their second-file ranges.
std::vector<std::vector<ChunkRecord*>> check_split(const RunRecord& run, Parts& parts, const std::vector<int>& chunks) {
    const SeqFile* file1 = run.file1;
    const int count = parts[0].header.count;
    std::vector<PartFile*> by_index(static_cast<size_t>(count) + 1, nullptr);
    for (PartFile& p : parts) {
        const PartHeader& h = p.header;
        if (h.count != count)
            fatal_error(
                strprintf("* Error : part file \"%s\" is part %d of %d, but \"%s\" is part %d of %d: "
                          "give the part files of one split run\n",
                          p.name.c_str(), h.index, h.count, parts[0].name.c_str(), parts[0].header.index, count));
        PartFile*& slot = by_index[static_cast<size_t>(h.index)];
        if (slot)
            fatal_error(strprintf("* Error : part %d of %d is given twice (\"%s\" and \"%s\")\n", h.index, count,
                                  slot->name.c_str(), p.name.c_str()));
        slot = &p;
    }
    for (int i = 1; i <= count; ++i)
        if (!by_index[static_cast<size_t>(i)])
            fatal_error(
                strprintf("* Error : part %d of %d is missing: the merge needs all %d part files\n", i, count, count));

    std::vector<std::vector<ChunkRecord*>> by_chunk(static_cast<size_t>(file1->chunk_count));
    // in part order, the ranges of one chunk come in ascending order
    for (int i = 1; i <= count; ++i) {
        PartFile& p = *by_index[static_cast<size_t>(i)];
        const PartShare share = split_share(file1->chunksize, chunks, run.file2->chunksize, i, count);
        bool holds = p.header.share == share.chunks && p.header.first2 == share.first2 && p.header.end2 == share.end2 &&
                     p.chunks.size() == share.chunks.size();
        for (size_t k = 0; holds && k < share.chunks.size(); ++k)
            holds =
                p.chunks[k].chunk == share.chunks[k] && p.chunks[k].threshold == chunk_threshold(run, share.chunks[k]);
        if (!holds)
            fatal_error(
                strprintf("* Error : part file \"%s\" does not hold the query sequences of part %d of %d "
                          "of this run\n",
                          p.name.c_str(), i, count));
        for (ChunkRecord& c : p.chunks) by_chunk[static_cast<size_t>(c.chunk)].push_back(&c);
    }
    return by_chunk;
}

// The counters of all parts add up without passing their range (the -O counts
// are ints): a forged part cannot make the run's totals overflow.
void check_counter_totals(const Parts& parts) {
    StrandCounters total;
    for (const PartFile& p : parts)
        for (const ChunkRecord& c : p.chunks)
            for (const StrandCounters* s : {&c.forward, &c.reverse}) {
                bool over = false;
                for (auto count : kStrandCounts)
                    over |= __builtin_add_overflow(total.*count, s->*count, &(total.*count));
                for (int i = 0; i < 32; ++i)
                    over |= __builtin_add_overflow(total.MAcount[i], s->MAcount[i], &total.MAcount[i]);
                if (over)
                    fatal_error(
                        strprintf("* Error : part file \"%s\" is damaged (its counters add up past their range): "
                                  "run its part again\n",
                                  p.name.c_str()));
            }
}

void replay(const ChunkRecord& c) {
    for (const auto& [stream, text] : c.messages) emit(stream == 'e' ? stderr : stdout, text);
    flush_all();
}

// Whether the ranges of one chunk, each searched on fresh -O counts, found in turn
// what the whole run finds: each is checked against the run's counts and those of
// the ranges before it.
bool ranges_found_as_in_turn(const std::vector<ChunkRecord*>& ranges, const feature& fwd, const feature& rev) {
    StrandCounters run_f = fwd, run_r = rev;
    const int max_output = fwd.run->settings.max_output;
    for (const ChunkRecord* c : ranges) {
        if (!found_as_in_turn(run_f, run_r, c->forward, c->reverse, c->threshold, max_output)) return false;
        add_counts(run_f, c->forward);
        add_counts(run_r, c->reverse);
    }
    return true;
}

// Appends a record to a strand's list.
void append(StrandAlignments& strand, MA* m) {
    if (strand.ma_tail)
        strand.ma_tail->next = m;
    else
        strand.ma_head = m;
    strand.ma_tail = m;
}

// The two strands' lists of a chunk searched in ranges: each range's records of
// that strand in turn, sorted again as a whole. The sort is stable and each range's
// records are already in order, so the order is that of one strand sorting them all.
void join_strands(const SortKeys& keys, const std::vector<ChunkRecord*>& ranges, StrandAlignments& forward,
                  StrandAlignments& reverse) {
    for (ChunkRecord* c : ranges)
        for (MA* m = c->head; m;) {
            MA* next = m->next;
            append(m->reverse ? reverse : forward, m);
            m = next;
        }
    for (StrandAlignments* strand : {&forward, &reverse}) {
        if (strand->ma_tail) strand->ma_tail->next = nullptr;
        sort_MA_list(keys, strand);
    }
}

// Folds a chunk found in turn into the result: its messages, its counters (every
// range indexes the whole query sequence: its removed keys count once) and its list.
void fold_ranges(ResultList& result, const std::vector<ChunkRecord*>& ranges, feature* fwd, feature* rev) {
    const RunRecord& run = *fwd->run;
    for (size_t k = 0; k < ranges.size(); ++k) {
        ChunkRecord& c = *ranges[k];
        replay(c);
        if (k > 0) c.forward.keys_removed = c.reverse.keys_removed = 0;
        add_counts(*fwd, c.forward);
        add_counts(*rev, c.reverse);
    }
    if (ranges.size() == 1) {
        fold_chunk_list(run, result, ranges[0]->head, ranges[0]->tail);
    } else {
        StrandAlignments forward, reverse;
        join_strands(run.sort_keys, ranges, forward, reverse);
        MA* head;
        MA* tail;
        merge_strand_lists(run.sort_keys, &forward, &reverse, head, tail);
        fold_chunk_list(run, result, head, tail);
    }
    for (ChunkRecord* c : ranges) c->head = c->tail = nullptr;
}

}  // namespace

void merge_parts(const RunRecord& run, ResultList& result, const std::vector<int>& chunks, feature* fwd, feature* rev) {
    const Settings& settings = run.settings;
    const RunIdentity here = current_run_identity(run);
    Parts parts;
    parts.resize(settings.merge_files.size());
    const PartBounds bounds{run.file1, run.file2, settings.strand_mode};
    for (size_t k = 0; k < parts.size(); ++k)
        read_part_file(settings.merge_files[k], bounds, parts[k], [&](const PartFile& p) {
            check_inputs(p, here);
            check_settings(p, here);
        });
    const std::vector<std::vector<ChunkRecord*>> by_chunk = check_split(run, parts, chunks);
    check_counter_totals(parts);

    for (int m : chunks) {
        const std::vector<ChunkRecord*>& ranges = by_chunk[static_cast<size_t>(m)];
        if (ranges_found_as_in_turn(ranges, *fwd, *rev)) {
            fold_ranges(result, ranges, fwd, rev);
        } else {
            // searched with fresh -O counts, a part may have missed the raise of
            // the threshold the whole run makes here: search it in turn
            for (ChunkRecord* c : ranges) {
                release_list(c->head);
                c->head = c->tail = nullptr;
            }
            search_chunk(run, result, fwd, rev, m);
        }
    }
}
