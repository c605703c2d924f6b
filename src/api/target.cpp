// trevo::Target: the second input loaded once, searched against query after
// query.
#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "api/result_state.h"
#include "sequence/seqfile.h"
#include "trevo/trevo.h"

namespace trevo {

struct Target::State {
    std::string name;
    std::shared_ptr<const SeqFile> file;
    std::vector<std::string> options;
    std::vector<std::string> warnings;
};

namespace {

std::vector<std::string> joined(const std::vector<std::string>& first, const std::vector<std::string>& then) {
    std::vector<std::string> all = first;
    all.insert(all.end(), then.begin(), then.end());
    return all;
}

}  // namespace

Target::Target(const Input& input, const Options& options) {
    auto state = std::make_shared<State>();
    state->name = input.name();
    state->options = options.args();
    try {
        LoadedInput loaded = load_search_input(search_input(input));
        state->file = std::move(loaded.file);
        state->warnings = std::move(loaded.warnings);
    } catch (const SearchFailure& failure) {
        throw Error(failure.what(), failure.status());
    }
    state_ = std::move(state);
}

Result Target::search(const Input& query, const Options& options) const {
    return Result(search_state(joined(state_->options, options.args()), {search_input(query)}, state_->file.get()));
}

void Target::search_stream(const std::function<bool(Sequence&)>& next,
                           const std::function<void(const Sequence&, std::vector<Alignment>&&)>& take,
                           const Options& options, int64_t batch_bases) const {
    std::vector<Sequence> batch;
    bool more = true;
    while (more) {
        batch.clear();
        int64_t letters = 0;
        Sequence s;
        while (letters < batch_bases && (more = next(s))) {
            letters += static_cast<int64_t>(s.bases.size());
            batch.push_back(std::move(s));
            s = Sequence();
        }
        if (batch.empty()) break;
        const Result result = search(Input::sequences(batch), options);
        // each query's alignments in the order of the whole result
        std::vector<size_t> order(result.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::vector<int> query(result.size());
        for (size_t i = 0; i < result.size(); ++i) query[i] = result.state_->records[i].query;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return query[a] < query[b]; });
        size_t at = 0;
        for (size_t q = 0; q < batch.size(); ++q) {
            std::vector<Alignment> found;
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
