// A loaded multi-FASTA file: the codes of all its sequences ("chunks") one after
// the other, with a name, a length and a start offset per chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The first word of a header (how samtools and bedtools name a sequence), as a
// range of its chunk name: the blanks before it are skipped.
struct NameWord {
    uint32_t start = 0;
    uint32_t length = 0;
};

struct SeqFile {
    std::string file_name;      // as given on the command line
    std::vector<uint8_t> data;  // one code per accepted letter
    int64_t total = 0;          // accepted letters in the whole file
    int chunk_count = 0;
    std::vector<std::string> chunkname;
    std::vector<NameWord> chunkid;  // may be empty (a file built by hand): the whole name then
    std::vector<int> chunksize;
    std::vector<int64_t> chunkstart;  // offset of each chunk's first code in data
    uint64_t base_count[4] = {};      // A, C, G, T/U (either case)
    uint64_t trinuc_count[64] = {};   // 16*first + 4*second + third
    bool from_fastq = false;          // the text was FASTQ
    // Asked for before loading (SAM's QUAL): the FASTQ qualities, one byte per
    // code of every chunk, chunk after chunk; empty for other files.
    bool keep_quality = false;
    std::vector<uint8_t> quality;
    std::vector<int64_t> quality_start;  // offset of each chunk's first quality byte
};
