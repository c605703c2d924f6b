// The part file: what one part of a split search writes for the merge (the form is
// described in docs/part_file.md). Text lines, with exact values throughout, and
// an end line holding the record count and a checksum of everything before it, so
// that a part cut short or damaged is never taken for a complete one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/strand_counters.h"
#include "parts/checksum.h"
#include "parts/run_identity.h"

struct MA;

// One query sequence's search, as the merge folds it into the result.
struct ChunkRecord {
    int chunk = -1;
    int threshold = 0;                // the score threshold it was searched with
    StrandCounters forward, reverse;  // its counters alone, -O counts included
    // what its search wrote, in order: 'e' standard error, 'o' standard output
    std::vector<std::pair<char, std::string>> messages;
    MA* head = nullptr;  // its two strands' lists merged, in order
    MA* tail = nullptr;
};

struct PartHeader {
    int index = 0;  // I of --part I/N
    int count = 0;  // N
    RunIdentity run;
    std::vector<int> share;  // the query sequences of the part, ascending (0-based)
    int first2 = 0;          // each searched against the second-file sequences [first2, end2)
    int end2 = 0;
};

class PartWriter {
public:
    explicit PartWriter(FILE* out) : out_(out) {}
    void header(const PartHeader& h);
    void chunk(const ChunkRecord& c);
    void end();

private:
    void put(const std::string& text);
    FILE* out_;
    Checksum sum_;  // of every byte written before the end line
    int64_t chunks_ = 0;
};

struct PartFile {
    std::string name;
    PartHeader header;
    std::vector<ChunkRecord> chunks;
};

// The first line of every part file of this form (parts/part_reader.h reads them).
constexpr const char* kPartMagic = "trevo-part 2";

// Releases the alignment lists the part's records still hold.
void release_part_file(PartFile& part);
