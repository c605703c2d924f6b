// What the first bytes of an input say it holds: a compression format, and once
// decompressed, FASTA or FASTQ text.
#pragma once

#include <cstddef>
#include <cstdint>

enum class Compression { none, gzip, bzip2, xz, zstd };

// Bytes enough to tell every format below apart.
constexpr size_t kMagicLength = 6;

// The compression whose magic number starts the n bytes at `head`.
Compression compression_of(const uint8_t* head, size_t n);

// "gzip", "bzip2", "xz", "zstd"; nullptr for none.
const char* compression_name(Compression c);

// FASTQ starts with '@' and its first record's sequence line(s) end at a line
// starting with '+' (before any line starting with '@' or '>'). '@' is no FASTA
// header mark, so no FASTA file with a first header is taken for FASTQ.
bool looks_like_fastq(const uint8_t* text, size_t size);
