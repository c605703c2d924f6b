// Reading a part file back for the merge. The file is checked as it is read: every
// size and count against the bytes the file holds, and every record against the
// inputs the merge loaded, so a file cut short, damaged or forged (with its checksum
// made to match) is refused with a message instead of being trusted.
#pragma once

#include <functional>
#include <string>

#include "parts/part_file.h"

struct SeqFile;

// What the merge's inputs allow a record to hold.
struct PartBounds {
    const SeqFile* first = nullptr;   // the query sequences (chunk, left1, right1)
    const SeqFile* second = nullptr;  // the sequences they are compared with (chunk2, left2, right2)
    int strand_mode = 2;              // 0 forward only, 1 reverse only, 2 both
};

// Reads a whole part file. `check_header` is called once the header is read,
// before any record: it ends the run when the part does not belong to it. A file
// that cannot be read, is not a regular file, is no part file, is incomplete,
// damaged or holds a record its inputs cannot hold ends the process with a
// "* Error : " message naming it. Whatever ends the read, the file is closed and
// the records read so far stay in `part` for release_part_file().
void read_part_file(const std::string& name, const PartBounds& bounds, PartFile& part,
                    const std::function<void(const PartFile&)>& check_header);
