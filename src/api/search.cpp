// trevo::search: the driver's library search, its outcome read into a Result.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "api/result_state.h"
#include "base/strand_counters.h"
#include "driver/library_search.h"
#include "output/alignment_columns.h"
#include "output/cigar.h"
#include "output/cs_tag.h"
#include "output/record_roles.h"
#include "output/record_view.h"
#include "output/sequence_id.h"
#include "records/records.h"
#include "records/run_record.h"
#include "sequence/seqfile.h"
#include "trevo/trevo.h"

namespace trevo {

namespace {

// Appends one name and one length per chunk, in chunk order, so that a record's chunk number
// indexes both vectors directly in Result::at.
void name_sequences(const SeqFile& f, std::vector<std::string>& names, std::vector<int64_t>& lengths) {
    for (int k = 0; k < f.chunk_count; ++k) {
        names.emplace_back(sequence_id(f, k));
        lengths.push_back(f.chunksize[k]);
    }
}

// The view carries the flag and the shared scratch, so both are set before the view's methods are
// called. chunk1 and chunk2 become the indexes into the name and length vectors that
// name_sequences fills.
Result::State::Record record_of(const RunRecord& run, const MA* ma, int flag, RegionScratch& scratch) {
    RecordView v = view_of(run, ma);
    v.flag = flag;
    v.scratch = &scratch;
    const RecordView::Ends ends = v.tabular_ends();
    Result::State::Record r;
    r.query = ma->chunk1;
    r.subject = ma->chunk2;
    Alignment& a = r.values;
    // Only the start drops by one: ends of 5 and 20 become 4 and 20, a zero-based interval open at
    // its end, whose length is 20 - 4 = 16.
    a.query_start = ends.q1 - 1;
    a.query_end = ends.q2;
    a.subject_start = ma->left2;
    a.subject_end = ma->right2;
    a.strand = v.reverse ? '-' : '+';
    a.score = static_cast<int>(ma->score);
    a.bit_score = v.bitscore;
    a.evalue = v.evalue;
    a.identity = v.identity();
    a.columns = v.columns();
    a.mismatches = v.X;
    a.gap_opens = static_cast<int64_t>(ma->inserts1) + ma->inserts2;
    const AlignmentColumns cols = alignment_columns(v);
    a.cigar = sam_cigar(v, cols);
    a.is_primary = paf_primary(v.flag);
    a.nm = cols.edit_distance();
    a.matches = cols.matches;
    a.cs = cs_short(v);
    return r;
}

Counters counters_of(const StrandCounters& f, const StrandCounters& r) {
    Counters c;
    c.keys_removed = f.keys_removed + r.keys_removed;
    c.single_hits = f.single_hits + r.single_hits;
    c.single_hit_tests = f.single_hit_tests + r.single_hit_tests;
    c.single_hit_exts = f.single_hit_exts + r.single_hit_exts;
    c.align_tested = f.align_tested + r.align_tested;
    c.chains_built = f.chains_built + r.chains_built;
    c.align_detected = f.align_detected + r.align_detected;
    c.grouping_tests = f.grouping_tests + r.grouping_tests;
    c.align_postpros = f.align_postpros + r.align_postpros;
    c.align_linked = f.align_linked + r.align_linked;
    return c;
}

}  // namespace

// For a file, name is the path and text stays empty; for memory, text holds the sequences and name
// is the caller's label.
SearchInput search_input(const Input& in) {
    SearchInput s;
    s.name = in.name();
    s.from_memory = !in.is_file();
    s.text = in.contents();
    return s;
}

// Runs the search and turns its outcome into owned values inside the callback. A SearchFailure
// leaves as an Error with the same text and status; other exceptions pass through unchanged, and
// the half-filled state is freed with the unique_ptr.
std::unique_ptr<Result::State> search_state(const Options& options, const std::vector<SearchInput>& inputs,
                                            const SeqFile* second, const std::atomic<bool>* cancel) {
    auto state = std::make_unique<Result::State>();
    try {
        library_search(
            options.state().read, inputs,
            [&](const SearchOutcome& out) {
                name_sequences(*out.run.file1, state->query_names, state->query_lengths);
                name_sequences(*out.run.file2, state->subject_names, state->subject_lengths);
                // the roles of SAM's flags and PAF's tp, over the records written
                const std::vector<const MA*> records = first_records(out.list, out.max_output);
                // Roles are worked out over the whole list first; flags[i] belongs to records[i],
                // so the two must keep the same order.
                const std::vector<int> flags = record_flags(out.run, records);
                state->records.reserve(records.size());
                RegionScratch scratch;  // the records' regions rebuilt in turn
                for (size_t i = 0; i < records.size(); ++i)
                    state->records.push_back(record_of(out.run, records[i], flags[i], scratch));
                state->counters = counters_of(out.forward, out.reverse);
                keep_warnings(out.warnings, state->warnings, state->warning_kinds);
            },
            second, cancel);
    } catch (const SearchFailure& failure) {
        throw Error(failure.what(), failure.status());
    }
    return state;
}

Result search(const Options& options, const Input& query, const Input* subject) {
    std::vector<SearchInput> inputs{search_input(query)};
    if (subject) inputs.push_back(search_input(*subject));
    return Result(search_state(options, inputs, nullptr));
}

std::unique_ptr<Result::State> watched_search_state(const Options& options, const std::vector<SearchInput>& inputs,
                                                    const SeqFile* second, const std::function<bool()>& stop) {
    // the search runs beside the caller, who asks `stop` while it waits
    std::atomic<bool> cancel{false};
    // Guards done. state is written by the worker and read here only after the join.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::unique_ptr<Result::State> state;
    std::exception_ptr failure;
    std::thread searching;
    try {
        // The worker captures these locals by reference, so every way out after it has started
        // must join it first. Its own catch is needed because an exception leaving a thread's
        // function would call std::terminate.
        searching = std::thread([&] {
            try {
                state = search_state(options, inputs, second, &cancel);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> guard(lock);
            done = true;
            ended.notify_all();
        });
    } catch (const std::system_error&) {
        throw Error("ERROR :  cant create thread\nplease use mono-threaded trevo", 1);
    }
    {
        std::unique_lock<std::mutex> guard(lock);
        // Returns true as soon as done is set and false after 100 ms without it, so a search that
        // ends sooner never calls stop. After a cancel the loop keeps waiting, and may call stop
        // again, until the worker has finished; cancel is never cleared.
        while (!ended.wait_for(guard, std::chrono::milliseconds(100), [&] { return done; })) {
            // Released during stop(), which may be slow, so that the worker can still set done.
            guard.unlock();
            bool stopping = true;  // a `stop` that throws stops the search too, then throws on
            std::exception_ptr stop_failure;
            try {
                stopping = stop();
            } catch (...) {
                stop_failure = std::current_exception();
            }
            // Relaxed order is enough: the flag carries no other data, and the result is handed
            // over by the join.
            if (stopping) cancel.store(true, std::memory_order_relaxed);
            guard.lock();
            if (stop_failure && !failure) {
                // The worker needs this lock to set done, so joining while holding it would never
                // return.
                guard.unlock();
                searching.join();
                std::rethrow_exception(stop_failure);
            }
        }
    }
    searching.join();
    if (failure) std::rethrow_exception(failure);
    return state;
}

Result search(const Options& options, const Input& query, const Input* subject, const std::function<bool()>& stop) {
    std::vector<SearchInput> inputs{search_input(query)};
    if (subject) inputs.push_back(search_input(*subject));
    return Result(watched_search_state(options, inputs, nullptr, stop));
}

}  // namespace trevo
