// The progress display on standard error: the dots each strand writes while it
// scans, and the stage texts ("grouping ...") the strand threads write between
// stages. On a terminal the dots are shown as one live line instead (the share
// of the dots due so far, the time elapsed and an estimate of the time left),
// replaced by the dots themselves once the search ends.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Progress-dot quota of each chunk (40 dots in all with both strands, else 80).
std::vector<int> ComputeDotsTable(int count, const std::vector<int>& chunksize, int strand_mode);

// One search's progress: its dot quotas and its stage counters. A quiet one
// writes nothing (the calibration's searches, a library caller's).
class Progress {
public:
    // strand_mode and selected_chunk as the settings hold them; no quota is due
    // for a chunk outside `quota`.
    Progress(std::vector<int> quota, int strand_mode, int selected_chunk, bool quiet = false);

    // Writes the dots due at position cur of total for query chunk chunk1;
    // dots_printed counts the strand's dots of this chunk.
    void dots(int64_t cur, int64_t total, int chunk1, int& dots_printed) const;

    // The live line's measure of the work: the scan `scanner` (one strand's scan
    // of one query sequence or batch) holding `query_bases` query bases has
    // reached position `cur` of the second file (positions counted as for the
    // dots). Its share is query bases times second-file bases done over the
    // run's total, so it holds with many short query sequences, whose dots come
    // in lumps. Nothing unless the live line is on.
    void scanned(const void* scanner, int64_t query_bases, int64_t cur);
    // The work the live line's share counts to: searched query bases times
    // second-file bases, per strand searched.
    void set_total_work(double work) { total_work_ = work; }

    // Stage text number `point` (0 to 5): with both strands searched, only the
    // second thread to arrive writes it; nothing unless one query sequence is selected.
    void stage(int point, const char* text);

    // Whether chunk m earns dots.
    bool dotted(int m) const { return !quiet_ && m >= 0 && m < static_cast<int>(quota_.size()) && quota_[m] > 0; }

private:
    std::vector<int> quota_;
    int strand_mode_;
    int selected_chunk_;
    bool quiet_;
    double total_work_ = 0;
    struct Point {
        std::mutex lock;
        int count = 0;
    } points_[6];
};

// The live line stands for the dots of standard error, which the process has
// one of: chosen when standard error is a terminal, before the first search.
void start_live_line();

// Ends the live line, writing the dots it stood for (nothing without it).
void finish_live_line();

// Takes the live line off the terminal before the alignments are written to it
// (standard output on the same terminal); it is drawn again at the next report.
void clear_live_line_for_output();

// The live line's text for `done` dots of `total` after `elapsed` seconds.
std::string progress_line(int done, int total, double elapsed);
