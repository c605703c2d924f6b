// Program entry: start-up, the chunk loop and the end of the run.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// One whole run; returns its exit status (errors end the process through end_process).
int run_trevo(int argc, char** argv);

// The run's one or two input files, opened in the order given.
struct InputFiles {
    std::string names[2];
    FILE* streams[2] = {nullptr, nullptr};
    int count = 0;
};

// Opens a file argument once; the open stream is what the loader reads later, so a
// pipe's data is never consumed by the check.
void add_file_argument(InputFiles& in, const char* arg);

// The tables of the statistics, from the loaded files: the dots' quotas, the
// pair frequencies and the matrix's composition correction, lambda and K (unless
// given), the reversed query.
void prepare_statistics();

// The chunks the run searches, ascending: all of them, or the one -S selects.
std::vector<int> searched_chunks();

// Releases everything a run made (its files, tables, strand records and result
// list, and the -o stream) and puts back the tables its options changed, so that
// a harness can run the program again in the same process, even after a run
// that ended with an error. A run starts and ends with it.
void release_run();
