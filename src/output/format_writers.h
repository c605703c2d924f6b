// The writers of every output format, each in the file named after its format;
// output/format_table.cpp puts them in the format's row.
#pragma once

#include <cstdint>
#include <cstdio>

#include "output/record_view.h"

struct RunRecord;

// -d 0, and the first line of -d 1.
void write_positions_record(FILE* out, const RecordView& v);
void write_full_record(FILE* out, const RecordView& v);
void write_tabular_header(FILE* out, const RunRecord& run);
void write_tabular_record(FILE* out, const RecordView& v);
void write_light_header(FILE* out, const RunRecord& run);
void write_light_record(FILE* out, const RecordView& v);
// The track line before each first-file sequence's records of -d 4 and -d 5.
void write_track_line(FILE* out, const RecordView& v);
void write_bed_header(FILE* out, const RunRecord& run);
void write_bed_record(FILE* out, const RecordView& v);
void write_psl_record(FILE* out, const RecordView& v);

void write_blast6_record(FILE* out, const RecordView& v);
// tp:A:P for a primary or supplementary record, else tp:A:S (see record_roles.h).
void write_paf_record(FILE* out, const RecordView& v);
void write_bed6_record(FILE* out, const RecordView& v);
void write_maf_header(FILE* out, const RunRecord& run);
void write_maf_record(FILE* out, const RecordView& v);
void write_sam_header(FILE* out, const RunRecord& run);
// The primary record soft-clipped with the whole read and its qualities (FASTQ),
// a supplementary one hard-clipped to its aligned part, a secondary one
// soft-clipped without SEQ and QUAL, as minimap2 writes them.
void write_sam_record(FILE* out, const RecordView& v);
// An unmapped record (flag 4) for a read no record aligns.
void write_sam_unaligned(FILE* out, const RunRecord& run, int chunk1);

// Refuse, before the search, inputs the format cannot name (the format's name is
// in the message): a sequence without an id; for SAM also an id outside its
// grammar and a reference id given twice.
void check_ids_present(const RunRecord& run, const char* format_name);
void check_sam_inputs(const RunRecord& run, const char* format_name);

// The statistics line of -d 1: the probability of the mutations' spread over
// the three codon positions.
long double triplet_probability(int c0, int c1, int c2);
// The lowercase and N letters among codes[pos .. pos + count) (-d 5).
int count_lowercase(const uint8_t* codes, int pos, int count);
int count_N(const uint8_t* codes, int pos, int count);

// BLAST's tabular printing of E-values and bit scores.
void format_blast_evalue(char* buf, size_t size, double evalue);
void format_blast_bitscore(char* buf, size_t size, double bitscore);
