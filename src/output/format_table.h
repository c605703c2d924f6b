// Every alignment output format, one row each: the six of -d and the formats
// other tools read (BLAST tabular, PAF, MAF, SAM, BED6), which name sequences by
// their ids. A run holds its format as the row's id.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "output/record_view.h"

struct RunRecord;

struct OutputFormat {
    const char* name;    // as --format takes it
    int display_number;  // as -d takes it, -1 for none
    // Before the first record; none when null.
    void (*write_header)(FILE* out, const RunRecord& run) = nullptr;
    // Before a record whose first-file sequence is not the previous record's; none when null.
    void (*write_sequence_line)(FILE* out, const RecordView& v) = nullptr;
    void (*write_record)(FILE* out, const RecordView& v) = nullptr;
    // After the records, once per searched first-file sequence no record aligns; none when null.
    void (*write_unaligned)(FILE* out, const RunRecord& run, int chunk1) = nullptr;
    // The records carry their SAM flag and mapping quality (RecordView::flag), found from the whole list.
    bool needs_roles = false;
    // Refuses, before the search, inputs the format cannot name; none when null.
    void (*check_inputs)(const RunRecord& run, const char* format_name) = nullptr;
};

// The ids are 0 to format_count() - 1.
int format_count();
const OutputFormat& output_format(int format);

// The id of a --format name or of a -d number; -1 for none.
int format_by_name(std::string_view name);
int format_by_display_number(int number);

// "positions, full, ..., bed6": every name format_by_name accepts, in table order.
std::string format_names();

// The chosen format's checks of the loaded inputs.
void check_format_inputs(const RunRecord& run, int format);
