/*
 * Turns a --format name or a -d number into an index into one constant table, and hands out the
 * row whose function pointers do the writing. The index is the format's id, so reordering rows
 * changes the ids. Members a row does not set keep the defaults of OutputFormat, null or false,
 * which means the step is skipped.
 */
#include "output/format_table.h"

#include "output/format_writers.h"

namespace {

// The six of -d first, in the order of their numbers.
const OutputFormat kFormats[] = {
    {.name = "positions", .display_number = 0, .write_record = write_positions_record},
    {.name = "full", .display_number = 1, .write_record = write_full_record},
    {.name = "tabular",
     .display_number = 2,
     .write_header = write_tabular_header,
     .write_record = write_tabular_record},
    {.name = "light", .display_number = 3, .write_header = write_light_header, .write_record = write_light_record},
    {.name = "bed",
     .display_number = 4,
     .write_header = write_bed_header,
     .write_sequence_line = write_track_line,
     .write_record = write_bed_record},
    {.name = "psl", .display_number = 5, .write_sequence_line = write_track_line, .write_record = write_psl_record},
    {.name = "blast6", .display_number = -1, .write_record = write_blast6_record, .check_inputs = check_ids_present},
    // tp needs the read's other records first, as SAM's flags do
    {.name = "paf",
     .display_number = -1,
     .write_record = write_paf_record,
     .needs_roles = true,
     .check_inputs = check_ids_present},
    {.name = "maf",
     .display_number = -1,
     .write_header = write_maf_header,
     .write_record = write_maf_record,
     .check_inputs = check_ids_present},
    {.name = "sam",
     .display_number = -1,
     .write_header = write_sam_header,
     .write_record = write_sam_record,
     .write_unaligned = write_sam_unaligned,
     .needs_roles = true,
     .check_inputs = check_sam_inputs},
    {.name = "bed6", .display_number = -1, .write_record = write_bed6_record, .check_inputs = check_ids_present},
};

// Taken from the table itself, so a new row is found by both lookups without another edit.
constexpr int kFormatCount = static_cast<int>(sizeof kFormats / sizeof kFormats[0]);

}  // namespace

int format_count() { return kFormatCount; }

// The index is not checked: a -1 from either lookup must be ruled out before calling this.
const OutputFormat& output_format(int format) { return kFormats[format]; }

int format_by_name(std::string_view name) {
    for (int id = 0; id < kFormatCount; ++id)
        if (name == kFormats[id].name) return id;
    return -1;
}

int format_by_display_number(int number) {
    // Rows without a -d number all hold -1, so the >= 0 test keeps a request for -1 from matching
    // blast6, the first of them.
    for (int id = 0; id < kFormatCount; ++id)
        if (kFormats[id].display_number >= 0 && number == kFormats[id].display_number) return id;
    return -1;
}

std::string format_names() {
    std::string list;
    for (const OutputFormat& f : kFormats) list += std::string(list.empty() ? "" : ", ") + f.name;
    return list;
}

void check_format_inputs(const RunRecord& run, int format) {
    const OutputFormat& f = output_format(format);
    // Null for the six -d formats, which accept the inputs as they are; the name tells a check
    // shared by several rows which format was chosen.
    if (f.check_inputs) f.check_inputs(run, f.name);
}
