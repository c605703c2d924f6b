// The --dotplot file, checked once the whole command line is known.
#pragma once

#include <string>

struct Settings;

// Refuses a name that designates a file the run reads (one of the n input files
// or a part file of --merge) or the -o file, or
// whose folder cannot take a new file, before anything is computed.
void check_dotplot_file(const Settings& settings, const std::string* inputs, int n);
