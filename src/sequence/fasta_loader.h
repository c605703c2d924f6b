// The multi-FASTA loader: reads a file once (plain or gzip-compressed, seekable or
// not), validates it and stores its codes, chunks and counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sequence/seqfile.h"

// Loads the file `name` from the already opened `stream` (closed on return) into
// `out`, adding to out's counters. Every error writes its message and ends the
// process with status 1.
void CreateData(const std::string& name, FILE* stream, SeqFile& out);

// The same two passes over bytes already in memory (uncompressed FASTA text).
void CreateDataFromBuffer(const std::string& name, const uint8_t* bytes, size_t size, SeqFile& out);

// The same, storing the codes in place over `text`, whose storage becomes out.data.
void CreateDataInPlace(const std::string& name, std::vector<uint8_t>&& text, SeqFile& out);
