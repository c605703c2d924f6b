// One search for a caller that takes the alignments itself (the library): the
// command line's steps, without its files, screens or report. Options are read
// by the command line's own table, the inputs come from files or memory, the
// chunks are searched and sorted as for the alignment list, and the caller
// reads the result while the run's files and tables are alive.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "base/settings.h"

struct MA;
struct SeqFile;
struct RunRecord;
struct StrandCounters;

// One input: a file (read as the command line reads it) or text in memory.
struct SearchInput {
    std::string name;       // the file's path, or the name messages give the text
    std::string_view text;  // the contents, when from memory (FASTA, FASTQ or 2bit)
    bool from_memory = false;
};

// What a finished search hands its caller, valid during the call only.
struct SearchOutcome {
    const RunRecord& run;           // the search: its settings, files and tables
    const MA* list;                 // in the order the alignment list is written
    long max_output;                // how many of them the list writes (-O)
    const StrandCounters& forward;  // the report's counters of each strand
    const StrandCounters& reverse;
    std::vector<CapturedWarning> warnings;  // the "* Warning : ..." lines, in order, without their end
};

// A search that ended as the command line would have ended the process: its
// status and the message it would have written (a command-line error without its
// "** ERROR:" lead and usage screen; every message without its last line end).
class SearchFailure : public std::runtime_error {
public:
    SearchFailure(const std::string& message, int status) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// Options read once by the command line's own table, for any number of searches:
// the settings they give (what the user set: each search derives the rest from
// them, as the command line does) and the warnings their reading wrote.
struct SearchOptions {
    UserSettings settings;
    std::vector<CapturedWarning> warnings;
};

// Reads options as a search reads them; throws SearchFailure. Options that write
// files or screens (-o, --format, --dotplot, --part, --merge, -h, -v) are refused.
SearchOptions read_search_options(const std::vector<std::string>& options);

// Searches the first input against the second, or one against itself, and calls
// `take` with the outcome (its warnings after those of the options' reading);
// everything the run made is released on return, also after an error. Throws
// SearchFailure. A given `second` (from load_search_input) is the second input,
// and `inputs` holds the first alone.
// Every failure of the search, on any of its threads (an allocation, a thread
// that cannot be made, an error a worker meets), throws SearchFailure once its
// threads have stopped; the process goes on. A set `cancel` stops the search
// within a fraction of a second: SearchFailure with kCancelledStatus.
void library_search(const SearchOptions& options, const std::vector<SearchInput>& inputs,
                    const std::function<void(const SearchOutcome&)>& take, const SeqFile* second = nullptr,
                    const std::atomic<bool>* cancel = nullptr);

// The status of a cancelled search, as a shell gives a program an interrupt ended.
constexpr int kCancelledStatus = 130;

// An input loaded and coded once, as a search loads it, for searches of many
// queries against it; the warnings the loader wrote. Throws SearchFailure.
struct LoadedInput {
    std::shared_ptr<const SeqFile> file;
    std::vector<CapturedWarning> warnings;
};
LoadedInput load_search_input(const SearchInput& input);
