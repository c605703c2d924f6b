// The progress display on standard error: the dots each strand writes while it
// scans, and the stage texts ("grouping ...") the strand threads write between
// stages.
#pragma once

#include <cstdint>
#include <vector>

// Progress-dot quota of each first-file chunk, set at start-up.
extern std::vector<int> dots_table;

// Progress-dot quota of each chunk (40 dots in all with both strands, else 80).
std::vector<int> ComputeDotsTable(int count, const std::vector<int>& chunksize);

// Writes the dots due at position cur of total for query chunk chunk1;
// dots_printed counts the strand's dots of this chunk.
void progress_dots(int64_t cur, int64_t total, int chunk1, int& dots_printed);

// Stage text number `point` (0 to 5): with both strands searched, only the second
// thread to arrive writes it; nothing unless one query sequence is selected.
void progress(int point, const char* text);

// Resets the stage counters (before the first chunk).
void init_progress();
