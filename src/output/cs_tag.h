// The short form of the cs difference string, as minimap2 writes it in its cs
// tag: ":n" a run of n identical pairs, "*xy" a pair of second-file letter x
// and first-file letter y that differ, "+bases" first-file bases over a gap,
// "-bases" second-file bases over a gap; letters in lower case, read along the
// second file's forward strand (the first file's on the record's strand).
#pragma once

#include <string>

#include "output/record_view.h"

std::string cs_short(const RecordView& v);
