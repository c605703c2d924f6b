/*
 * Looks up the ids of a record's two sequences and stops the run when a sequence has none. The
 * returned views point into the files' stored names, so they last only as long as those.
 */
#include "output/sequence_id.h"

#include <string>

#include "base/messages.h"
#include "output/format_writers.h"
#include "records/records.h"
#include "records/run_record.h"

std::string_view first_id(const RunRecord& run, const MA* ma) { return sequence_id(*run.file1, ma->chunk1); }
std::string_view second_id(const RunRecord& run, const MA* ma) { return sequence_id(*run.file2, ma->chunk2); }

namespace {

void check_file_ids(const SeqFile& f, const char* format_name) {
    // The first unnamed sequence ends the run; the message numbers it from 1.
    for (int k = 0; k < f.chunk_count; ++k)
        if (sequence_id(f, k).empty())
            fatal_error(
                strprintf("* Error : sequence %d of \"%s\" has no name: the %s format names every sequence by "
                          "the first word of its header\n",
                          k + 1, f.file_name.c_str(), format_name));
}

}  // namespace

void check_ids_present(const RunRecord& run, const char* format_name) {
    check_file_ids(*run.file1, format_name);
    // When both pointers name the same file, one pass is enough.
    if (run.file2 != run.file1) check_file_ids(*run.file2, format_name);
}
