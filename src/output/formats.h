// Writing the alignment list in the run's format.
#pragma once

struct MA;
struct RunRecord;

// The first max_output records of the list (found by `run`) in the format of
// that id (output/format_table.h), to the run's output stream.
void display_MA_list(const RunRecord& run, const MA* list, int format);
