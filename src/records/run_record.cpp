/*
 * Ties the lifetime of a search's files and tables to its record, and binds the sort keys to the
 * files just taken.
 */
#include "records/run_record.h"

#include "base/directtable.h"
#include "base/processors.h"

RunRecord::~RunRecord() {
    for (double** table : {background_freq, pair_freq, trinuc_pair_prob})
        if (table) free_directtable(table);
}

int RunRecord::processor_count() const { return processors ? processors->count() : 1; }

void RunRecord::own_files(std::unique_ptr<SeqFile> first, std::unique_ptr<SeqFile> second) {
    owned_[0] = std::move(first);
    owned_[1] = std::move(second);
    file2 = owned_[1].get();
    // A single input file comes in as second, with first null.
    file1 = owned_[0] ? owned_[0].get() : file2;
    // Reads settings.sort_code now, so the settings must be filled in before; the keys keep a
    // pointer to file1's sequence lengths.
    sort_keys = select_sort_keys(settings.sort_code, file1, file2);
}

void RunRecord::own_first(std::unique_ptr<SeqFile> first, const SeqFile& second) {
    owned_[0] = std::move(first);
    file1 = owned_[0].get();
    file2 = &second;
    sort_keys = select_sort_keys(settings.sort_code, file1, file2);
}
