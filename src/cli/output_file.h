// The -o file, created once the whole command line is known.
#pragma once

#include <string>

struct Settings;

// What the run reads that `name` designates (same device and inode, "-" being
// standard input): "an input file" (one of the n inputs), "a part file of
// \"--merge\"", or nullptr for neither.
const char* file_read_by_run(const Settings& settings, const std::string& name, const std::string* inputs, int n);

// Creates settings.output_name (through a temporary file when it is a regular
// one, see AtomicFile) into settings.output_file; does nothing when no -o was
// given. Refuses a name that designates a file the run reads (file_read_by_run),
// before anything is written.
void open_output_file(Settings& settings, const std::string* inputs, int n);
