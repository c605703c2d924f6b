// SAM's CIGAR of one alignment: the first file's sequence as the read, hard-clipped
// to its aligned part, pairs split into = and X.
#pragma once

#include <string>

#include "output/alignment_columns.h"
#include "output/record_view.h"

// "12H5=1X3=2I7=40H": the clips count the read's bases in the record's orientation.
// `clip` is 'H' or 'S' (soft clips keep the read's bases in SEQ).
std::string sam_cigar(const RecordView& v, const AlignmentColumns& cols, char clip = 'H');
