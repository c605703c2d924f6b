// The command line's run: its options and files, the search, the output and the report.
#pragma once

#include "base/settings.h"

struct InputFiles;

// What the user set on the command line: the options read by their table and
// the files opened in the order given (a bad one ends the run with a message).
void read_command_line(Settings& settings, int argc, char** argv, InputFiles& in);

// One whole run; returns its exit status (errors end the process through end_process).
int run_trevo(int argc, char** argv);

// Releases what a run leaves beside its run record (the -o and --dotplot files
// it may have left open), so that a harness can run the program again in the
// same process, even after a run that ended with an error. A run starts and
// ends with it.
void release_run();
