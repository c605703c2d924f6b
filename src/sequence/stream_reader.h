// Reads an input stream once, whole, into memory; gzip-compressed input (one or
// more members, as bgzip writes) is decompressed on the way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Returns the stream's bytes (decompressed when the stream starts with the gzip
// magic). The stream is left open. Read errors and corrupt gzip data name `name`
// in a "* Error : " message and end the process with status 1, as does data
// compressed with bzip2, xz or zstd (named, with the command that decompresses it).
std::vector<uint8_t> read_whole_stream(const std::string& name, FILE* stream);
