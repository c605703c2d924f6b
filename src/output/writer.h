// The alignment output stream: the -o file, else standard output.
#pragma once

#include <cstdio>

FILE* output_stream();

// Flushes the output stream; a write failure ends the run with an error naming it.
void finish_output();
