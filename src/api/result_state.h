// What a Result holds: each alignment's values without its sequences' names and
// lengths, which are kept once per sequence.
#pragma once

#include <atomic>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/library_search.h"
#include "trevo/trevo.h"

namespace trevo {

struct Result::State {
    struct Record {
        int query = 0, subject = 0;  // sequence numbers in each input
        Alignment values;            // without the names and lengths of the sequences
    };
    std::vector<std::string> query_names, subject_names;
    std::vector<int64_t> query_lengths, subject_lengths;
    std::vector<Record> records;
    Counters counters;
    std::vector<std::string> warnings, warning_kinds;
};

// Options as the driver reads them, read once.
struct Options::State {
    SearchOptions read;
};

// The texts and kinds of a search's warnings.
void keep_warnings(const std::vector<CapturedWarning>& captured, std::vector<std::string>& texts,
                   std::vector<std::string>& kinds);

// What trevo::search and a Target share: an input as the driver reads it, and
// one search's outcome read into a result's state (throws Error).
SearchInput search_input(const Input& in);
// A set `cancel` stops the search (Error with status 130).
std::unique_ptr<Result::State> search_state(const Options& options, const std::vector<SearchInput>& inputs,
                                            const SeqFile* second, const std::atomic<bool>* cancel = nullptr);
// search_state run beside the caller, who calls `stop` about ten times a second
// while it waits; once `stop` returns true (or throws) the search is cancelled.
std::unique_ptr<Result::State> watched_search_state(const Options& options, const std::vector<SearchInput>& inputs,
                                                    const SeqFile* second, const std::function<bool()>& stop);

}  // namespace trevo
