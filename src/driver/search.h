// The steps of one search, for the command line and for the library alike: its
// inputs opened, loaded and measured into the run record, its chunks searched
// into its records, its result put in output order.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "records/run_record.h"
#include "records/sorting.h"

struct feature;

// A search's one or two inputs, opened in the order given.
struct InputFiles {
    std::string names[2];
    FILE* streams[2] = {nullptr, nullptr};
    int count = 0;
};

// Opens a file argument once; the open stream is what the loader reads later, so a
// pipe's data is never consumed by the check.
void add_file_argument(const Settings& settings, InputFiles& in, const char* arg);

// The settings the environment gives a search (TREVO_SCAN_SEGMENT), read at its
// start beside its processors (base/processors.h reads TREVO_THREADS); a bad
// value ends the search with a message.
void read_search_environment(Settings& settings);

// The options that cannot be given together, once all are read.
void check_option_pairs(const Settings& settings);

// The step that fills the run's derived settings from its user settings, its
// first seed and its files' composition (stats/derived_settings.h), for the
// command line and the library alike; --calibrate's values come later
// (calibrate_statistics).
void derive_search_settings(RunRecord& run);

// Everything the search reads before its first chunk, once the settings are
// read: the seeds, the loaded inputs (their streams are closed), the format's
// checks of them, the composition's tables, the derived settings; the progress
// dots unless `quiet`.
// A given `second` (loaded once for many searches, the library's target) is the
// second input, and `in` holds the first alone.
void start_search(RunRecord& run, InputFiles& in, bool quiet, const SeqFile* second = nullptr);

// The chunks the run searches, ascending: all of them, or the one -S selects.
std::vector<int> searched_chunks(const RunRecord& run);

// What one search changes: its two strand records, where the report's counters
// add up, and its result list; released with it.
struct SearchRecords {
    explicit SearchRecords(const RunRecord& run);
    ~SearchRecords();
    SearchRecords(const SearchRecords&) = delete;
    SearchRecords& operator=(const SearchRecords&) = delete;
    feature* forward;
    feature* reverse;
    ResultList result;
};

// Searches the chunks (ascending) of a whole run, side by side where the
// processors allow, each folded into the result in turn.
void search_whole(const RunRecord& run, SearchRecords& records, const std::vector<int>& chunks);

// The result in the order it is written (sort groups 4, 6 and 8 reorder the
// blocks of the whole list).
void order_result(const RunRecord& run, ResultList& result);
