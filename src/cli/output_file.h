// The -o file, created once the whole command line is known.
#pragma once

#include <string>

// Creates settings.output_name (through a temporary file when it is a regular
// one, see AtomicFile) into settings.output_file; does nothing when no -o was
// given. Refuses a name that designates one of the n input files (same device
// and inode; "-" is standard input), before anything is written.
void open_output_file(const std::string* inputs, int n);
