// Program entry: start-up, the chunk loop and the end of the run.
#pragma once

#include <vector>

#include "records/run_record.h"
#include "records/sorting.h"

struct feature;

// One whole run; returns its exit status (errors end the process through end_process).
int run_trevo(int argc, char** argv);

// Releases what a run leaves beside its run record (the -o and --dotplot files
// it may have left open), so that a harness can run
// the program again in the same process, even after a run that ended with an
// error. A run starts and ends with it.
void release_run();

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
