// The alignment output stream: the -o file, else standard output.
#pragma once

#include <cstdio>

#include "output/atomic_file.h"

FILE* output_stream();

// The -o file: its stream is settings.output_file while the run writes it.
AtomicFile& alignment_file();

// Flushes the output stream and puts a complete -o file in place under its name;
// a write failure ends the run with an error naming it.
void finish_output();
