// trevo::Target: the second input loaded once, searched against query after
// query.
#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "api/result_state.h"
#include "sequence/seqfile.h"
#include "trevo/trevo.h"

namespace trevo {

// What searches read and don't change: the loaded file and the options that each call's own
// options are appended to. The warnings are those of loading, apart from the warnings in each
// Result.
struct Target::State {
    std::string name;
    std::shared_ptr<const SeqFile> file;
    Options options;
    std::vector<std::string> warnings, warning_kinds;
};

namespace {

std::vector<std::string> joined(const std::vector<std::string>& first, const std::vector<std::string>& then) {
    std::vector<std::string> all = first;
    all.insert(all.end(), then.begin(), then.end());
    return all;
}

}  // namespace

// Fills a local State and hands it to state_ last, after the load has succeeded. The options are
// kept for later searches; the load itself doesn't use them.
Target::Target(const Input& input, const Options& options) {
    auto state = std::make_shared<State>();
    state->name = input.name();
    state->options = options;
    try {
        LoadedInput loaded = load_search_input(search_input(input));
        state->file = std::move(loaded.file);
        keep_warnings(loaded.warnings, state->warnings, state->warning_kinds);
    } catch (const SearchFailure& failure) {
        throw Error(failure.what(), failure.status());
    }
    state_ = std::move(state);
}

// With no arguments of its own a call copies the target's Options; otherwise the target's
// arguments, then the call's, are checked again by the Options constructor, which throws Error on
// a bad one. The query is the only listed input, as the loaded file goes in as the second.
Result Target::search(const Input& query, const Options& options) const {
    // the target's options serve as they were read; a call's own are read after them
    const Options own =
        options.args().empty() ? state_->options : Options(joined(state_->options.args(), options.args()));
    return Result(search_state(own, {search_input(query)}, state_->file.get()));
}

Result Target::search(const Input& query, const Options& options, const std::function<bool()>& stop) const {
    const Options own =
        options.args().empty() ? state_->options : Options(joined(state_->options.args(), options.args()));
    return Result(watched_search_state(own, {search_input(query)}, state_->file.get(), stop));
}

void Target::search_stream(const std::function<bool(Sequence&)>& next,
                           const std::function<void(const Sequence&, std::vector<Alignment>&&)>& take,
                           const Options& options, int64_t batch_bases) const {
    search_stream(next, take, options, batch_bases, std::function<bool()>());
}

void Target::search_stream(const std::function<bool(Sequence&)>& next,
                           const std::function<void(const Sequence&, std::vector<Alignment>&&)>& take,
                           const Options& options, int64_t batch_bases, const std::function<bool()>& stop) const {
    // the options read once for every batch
    const Options own =
        options.args().empty() ? state_->options : Options(joined(state_->options.args(), options.args()));
    std::vector<Sequence> batch;
    bool more = true;
    auto asked = std::chrono::steady_clock::now();
    while (more) {
        batch.clear();
        int64_t letters = 0;
        Sequence s;
        // Once the batch is full, next isn't called, so nothing is read and lost. The sequence
        // that reaches the limit is still included: with batch_bases 1000 and sequences of 600, a
        // batch holds two, 1200 letters.
        while (letters < batch_bases && (more = next(s))) {
            letters += static_cast<int64_t>(s.bases.size());
            batch.push_back(std::move(s));
            // A moved-from Sequence has unspecified contents, so next is given a fresh one.
            s = Sequence();
        }
        if (batch.empty()) break;
        const Input queries = Input::sequences(batch);
        std::unique_ptr<Result::State> state;
        if (stop) {
            // batches shorter than the watch's period are asked between them
            const auto now = std::chrono::steady_clock::now();
            // asked is the time of the last call of stop, from here or from the watch. If batches
            // take 30 ms each, the checks at 30, 60 and 90 ms go by without a call and the one at
            // 120 ms calls stop.
            if (now - asked >= std::chrono::milliseconds(100)) {
                asked = now;
                if (stop()) throw Error("the search was cancelled", kCancelledStatus);
            }
            state = watched_search_state(own, {search_input(queries)}, state_->file.get(), [&] {
                asked = std::chrono::steady_clock::now();
                return stop();
            });
        } else {
            state = search_state(own, {search_input(queries)}, state_->file.get());
        }
        const Result result(std::move(state));
        // each query's alignments in the order of the whole result
        std::vector<size_t> order(result.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::vector<int> query(result.size());
        for (size_t i = 0; i < result.size(); ++i) query[i] = result.state_->records[i].query;
        // Stable, so each query's alignments keep their order in the result: query numbers {1, 0,
        // 1} give the order {1, 0, 2}.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return query[a] < query[b]; });
        size_t at = 0;
        for (size_t q = 0; q < batch.size(); ++q) {
            std::vector<Alignment> found;
            // at only moves forward, as order is grouped by query. The batch position q must equal
            // the record's query number; a query without alignments still reaches take, with an
            // empty vector.
            for (; at < order.size() && query[order[at]] == static_cast<int>(q); ++at)
                found.push_back(result.at(order[at]));
            take(batch[q], std::move(found));
        }
    }
}

const std::string& Target::name() const { return state_->name; }
size_t Target::size() const { return static_cast<size_t>(state_->file->chunk_count); }
int64_t Target::total_length() const { return state_->file->total; }
const std::vector<std::string>& Target::warnings() const { return state_->warnings; }

}  // namespace trevo
