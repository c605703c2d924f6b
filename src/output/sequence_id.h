// A sequence's id in the formats other tools read: the first word of its FASTA
// header, as samtools faidx and bedtools name it.
#pragma once

#include <string_view>

#include "sequence/seqfile.h"

inline std::string_view sequence_id(const SeqFile& f, int chunk) {
    std::string_view name = f.chunkname[chunk];
    if (static_cast<size_t>(chunk) >= f.chunkid.size()) return name;
    const NameWord& w = f.chunkid[chunk];
    return name.substr(w.start < name.size() ? w.start : name.size(), w.length);
}

// The ids of a record's two sequences: first file, second file.
struct MA;
struct RunRecord;
std::string_view first_id(const RunRecord& run, const MA* ma);
std::string_view second_id(const RunRecord& run, const MA* ma);
