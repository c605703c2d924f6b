// The -o file, created once the whole command line is known.
#pragma once

#include <string>

// Creates (or truncates) settings.output_name into settings.output_file; does
// nothing when no -o was given. Refuses a name that designates one of the n
// input files (same device and inode), before anything is written.
void open_output_file(const std::string* inputs, int n);
