// One writer per --format beside the six of -d (each in the file named after it).
#pragma once

#include <cstdio>

#include "output/record_view.h"

struct MA;

void write_blast6_record(FILE* out, const RecordView& v);
// primary: tp:A:P, else tp:A:S (see record_roles.h).
void write_paf_record(FILE* out, const RecordView& v, bool primary);
void write_bed6_record(FILE* out, const RecordView& v);
void write_maf_header(FILE* out);
void write_maf_record(FILE* out, const RecordView& v);
// SAM needs the whole list first: one primary record per read.
void write_sam(FILE* out, const MA* list, long max_records);

// BLAST's tabular printing of E-values and bit scores.
void format_blast_evalue(char* buf, size_t size, double evalue);
void format_blast_bitscore(char* buf, size_t size, double bitscore);
