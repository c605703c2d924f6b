// The alignment output stream: the -o file, else standard output.
#pragma once

#include <cstdio>

#include "base/settings.h"
#include "output/atomic_file.h"

// The stream of settings.output_file, else standard output.
FILE* output_stream(const Settings& settings);

// The -o file: its stream is settings.output_file while the run writes it.
AtomicFile& alignment_file();

// Flushes the output stream and puts a complete -o file in place under its name;
// a write failure ends the run with an error naming it.
void finish_output(Settings& settings);
