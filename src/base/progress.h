// The progress display on standard error: the dots each strand writes while it
// scans, and the stage texts ("grouping ...") the strand threads write between
// stages. On a terminal the dots are shown as one live line instead (the share
// of the dots due so far, the time elapsed and an estimate of the time left),
// replaced by the dots themselves once the search ends.
#pragma once

#include <cstdint>
#include <string>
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

// Resets the stage counters (before the first chunk) and chooses the live line
// when standard error is a terminal and `may_draw` (a library search draws
// nothing: its caller owns the terminal).
void init_progress(bool may_draw = true);

// Ends the live line, writing the dots it stood for (nothing without it).
void finish_progress();

// The live line's text for `done` dots of `total` after `elapsed` seconds.
std::string progress_line(int done, int total, double elapsed);
