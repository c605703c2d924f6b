// Program entry: start-up, the chunk loop and the end of the run.
#pragma once

// One whole run; returns its exit status (errors end the process through end_process).
int run_trevo(int argc, char** argv);

// Releases everything a run made (its files, tables, strand records and result
// list, and the -o stream) and puts back the tables its options changed, so that
// a harness can run the program again in the same process, even after a run
// that ended with an error. A run starts and ends with it.
void release_run();
