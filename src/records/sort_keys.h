// The order of -s: a criterion (units digit) and the blocks records move in
// (tens digit), bound to the files whose lengths some keys read.
#pragma once

#include <cstdint>
#include <vector>

#include "sequence/seqfile.h"

struct MA;

struct SortKeys {
    using Key = int (*)(const SortKeys&, const MA*);
    int code = 70;  // the -s code
    int group = 7;  // its tens digit
    int unit = 0;   // its criterion digit
    Key criterion = nullptr;
    Key block = nullptr;  // none for groups 0 to 3: every record is a block of its own
    // what the keys read of the files: the first file's sequence lengths (the
    // position criterion), the second file's sequence count (the combined block)
    const std::vector<int>* query_lengths = nullptr;
    uint32_t second_count = 0;

    // Larger keys come first; only bits 30 to 0 are sorted on.
    int key(const MA* m) const { return criterion(*this, m); }
    int block_of(const MA* m) const { return block(*this, m); }
};

// The keys of a -s code for a search of these files (file2 may be absent: a
// list sorted before any file is known).
SortKeys select_sort_keys(int sort_code, const SeqFile* file1, const SeqFile* file2);
