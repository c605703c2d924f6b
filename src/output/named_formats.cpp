/*
 * Turns a --format name into the run's settings, checks the inputs against the chosen format and
 * writes the alignment list in it. One table serves the lookup, the list of names and the error
 * text. The format is read from the global settings, so these must be filled in before the check,
 * and the check belongs before the writing. SAM and PAF need the records together before the first
 * line, while the other formats are written as the list is walked.
 */
#include "output/named_formats.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "output/named_format_writers.h"
#include "output/record_roles.h"
#include "output/record_view.h"
#include "output/sam_format.h"
#include "output/sequence_id.h"
#include "output/writer.h"
#include "records/records.h"
#include "sequence/seqfile.h"

namespace {

struct FormatName {
    const char* name;
    int display_mode;  // -1: a named format
    NamedFormat named;
};

// The order here is the order format_names prints. A row has either a display_mode of 0 or more
// with NamedFormat::none, or -1 with its own named value.
const FormatName kFormatNames[] = {
    {"positions", 0, NamedFormat::none}, {"full", 1, NamedFormat::none},  {"tabular", 2, NamedFormat::none},
    {"light", 3, NamedFormat::none},     {"bed", 4, NamedFormat::none},   {"psl", 5, NamedFormat::none},
    {"blast6", -1, NamedFormat::blast6}, {"paf", -1, NamedFormat::paf},   {"maf", -1, NamedFormat::maf},
    {"sam", -1, NamedFormat::sam},       {"bed6", -1, NamedFormat::bed6},
};

// Six rows share NamedFormat::none, so that value would give "positions"; the caller has already
// returned for none.
const char* name_of(NamedFormat f) {
    for (const FormatName& n : kFormatNames)
        if (n.named == f) return n.name;
    return "";
}

void check_ids_present(const SeqFile& f) {
    for (int k = 0; k < f.chunk_count; ++k)
        if (sequence_id(f, k).empty())
            fatal_error(
                strprintf("* Error : sequence %d of \"%s\" has no name: the %s format names every sequence by "
                          "the first word of its header\n",
                          k + 1, f.file_name.c_str(), name_of(settings.named_format)));
}

}  // namespace

bool format_by_name(const std::string& name, int& display_mode, NamedFormat& named_format) {
    for (const FormatName& n : kFormatNames)
        if (name == n.name) {
            // A named format leaves display_mode as it was, but named_format is set for either
            // kind: "psl" gives 5 and none, "paf" changes only named_format. An unknown name
            // changes neither.
            if (n.display_mode >= 0) display_mode = n.display_mode;
            named_format = n.named;
            return true;
        }
    return false;
}

std::string format_names() {
    std::string list;
    for (const FormatName& n : kFormatNames) list += std::string(list.empty() ? "" : ", ") + n.name;
    return list;
}

void check_named_format_inputs() {
    if (settings.named_format == NamedFormat::none) return;
    check_ids_present(*file1);
    // Both pointers are the same when one loaded file serves as both sides, and it is then checked
    // once.
    if (file2 != file1) check_ids_present(*file2);
    if (settings.named_format == NamedFormat::sam) check_sam_names();
}

void write_named_format(MA* list) {
    FILE* out = output_stream();
    const NamedFormat format = settings.named_format;
    if (format == NamedFormat::sam) {
        write_sam(out, list, settings.max_output);
        return;
    }
    if (format == NamedFormat::paf) {
        // tp needs the read's other records first, as SAM's flags do
        const std::vector<const MA*> records = first_records(list, settings.max_output);
        // flags[i] belongs to records[i], so both loops must use the same cut list.
        const std::vector<int> flags = record_flags(records);
        for (size_t i = 0; i < records.size(); ++i) write_paf_record(out, view_of(records[i]), paf_primary(flags[i]));
        return;
    }
    if (format == NamedFormat::maf) write_maf_header(out);
    long written = 0;
    for (const MA* ma = list; ma && written < settings.max_output; ma = ma->next, ++written) {
        RecordView v = view_of(ma);
        switch (format) {
            case NamedFormat::blast6:
                write_blast6_record(out, v);
                break;
            case NamedFormat::maf:
                write_maf_record(out, v);
                break;
            case NamedFormat::bed6:
                write_bed6_record(out, v);
                break;
            // SAM and PAF have returned above, and none has no writer here.
            default:
                break;
        }
    }
}
