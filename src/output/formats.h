// Writing the alignment list in the run's format.
#pragma once

struct MA;

// The first settings.max_output records of the list in the format of that id
// (output/format_table.h), to the output stream.
void display_MA_list(const MA* list, int format);
