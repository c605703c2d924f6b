#include "output/formats.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "base/progress.h"
#include "base/settings.h"
#include "output/format_table.h"
#include "output/record_roles.h"
#include "output/record_view.h"
#include "output/writer.h"
#include "records/per_query_cap.h"
#include "records/records.h"
#include "records/run_record.h"
#include "sequence/seqfile.h"

void display_MA_list(const RunRecord& run, const MA* list, int format) {
    const OutputFormat& f = output_format(format);
    FILE* out = output_stream(run.settings);
    // standard output on the terminal of the live line: the line makes way
    if (isatty(fileno(out)) == 1) clear_live_line_for_output();
    if (f.write_header) f.write_header(out, run);
    const std::vector<const MA*> records = first_records(list, run.settings.max_output);
    // the roles are those of the whole list, so that -N keeps its records byte for byte
    const std::vector<int> flags = f.needs_roles ? record_flags(run, records) : std::vector<int>();
    const std::vector<int> mapqs = f.needs_roles ? record_mapqs(run, records, flags) : std::vector<int>();
    const std::vector<bool> kept = kept_per_query(records, run.settings.max_per_query);
    int prev_chunk1 = -1;  // none before the first record
    for (size_t i = 0; i < records.size(); ++i) {
        if (!kept[i]) continue;
        RecordView v = view_of(run, records[i]);
        if (f.needs_roles) {
            v.flag = flags[i];
            v.mapq = mapqs[i];
        }
        if (f.write_sequence_line && records[i]->chunk1 != prev_chunk1) f.write_sequence_line(out, v);
        prev_chunk1 = records[i]->chunk1;
        f.write_record(out, v);
    }
    if (!f.write_unaligned) return;
    // the searched query sequences that no reported record aligns, in file order
    std::vector<bool> aligned(static_cast<size_t>(run.file1->chunk_count), false);
    for (size_t i = 0; i < records.size(); ++i)
        if (kept[i]) aligned[static_cast<size_t>(records[i]->chunk1)] = true;
    const int selected = run.settings.selected_chunk;
    for (int k = 0; k < run.file1->chunk_count; ++k)
        if (!aligned[static_cast<size_t>(k)] && (selected == 0 || k == selected - 1)) f.write_unaligned(out, run, k);
}
