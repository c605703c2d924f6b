// trevo as a library: load sequences, search them with the options of the
// command line, walk the alignments. Every search is independent: two threads
// may search at once, with different options, on the same or different inputs.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trevo {

// What the command line would have written to standard error before ending with
// a non-zero status, without the usage screen, the "** ERROR:" line before a
// command-line error and the last line end: "Can't open file ...",
// "* Error : ...", an unknown option and so on. status() is the exit status.
class Error : public std::runtime_error {
public:
    Error(const std::string& message, int status) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// One named sequence given from memory.
struct Sequence {
    std::string name;   // the header line without '>'
    std::string bases;  // the letters, as a FASTA line holds them
};

// One input: a file the command line could read (FASTA, FASTQ, 2bit, gzip or
// bgzip), the same contents in memory (FASTA or FASTQ text, or those bytes), or
// a list of sequences (a name with a line end or bases with a '>' throw Error).
class Input {
public:
    static Input file(const std::string& path);
    static Input text(std::string contents, const std::string& name = "<memory>");
    static Input sequences(const std::vector<Sequence>& sequences, const std::string& name = "<memory>");

    const std::string& name() const { return name_; }
    bool is_file() const { return is_file_; }
    const std::string& contents() const { return contents_; }  // empty for a file

private:
    std::string name_;
    std::string contents_;
    bool is_file_ = false;
};

// The command line's options, parsed by the command line's own table: {"-E",
// "1e-5", "--fast"} means what it means there. Output options (-o, --format,
// --dotplot, --part, --merge) are refused: a library search returns records.
class Options {
public:
    Options() = default;
    explicit Options(const std::vector<std::string>& args);  // throws Error
    const std::vector<std::string>& args() const { return args_; }

private:
    std::vector<std::string> args_;
};

// One alignment, with the values the command line prints for it. The first
// input is the query (indexed), the second the subject (scanned).
struct Alignment {
    std::string query_name;    // the first word of the query's header
    std::string subject_name;  // the first word of the subject's header
    int64_t query_length = 0;
    int64_t subject_length = 0;
    // 0-based, end excluded, on the forward strand of each sequence
    int64_t query_start = 0, query_end = 0;
    int64_t subject_start = 0, subject_end = 0;
    char strand = '+';  // '-': the query's reverse complement aligns to the subject
    int score = 0;
    double bit_score = 0;
    double evalue = 0;
    double identity = 0;  // percent, as -d 2 prints it
    int64_t columns = 0, mismatches = 0, gap_opens = 0;
    std::string cigar;  // SAM's (=, X, I, D, H), the query read along the subject
};

// The report's counters, summed over both strands.
struct Counters {
    int64_t keys_removed = 0, single_hits = 0, single_hit_tests = 0, single_hit_exts = 0, align_tested = 0,
            chains_built = 0, align_detected = 0, grouping_tests = 0, align_postpros = 0, align_linked = 0;
};

class Result {
public:
    Result();
    ~Result();
    Result(Result&&) noexcept;
    Result& operator=(Result&&) noexcept;

    // Alignments in the order the command line writes them (its -s and -O).
    size_t size() const;
    // made on demand: a large result is walked without a copy of every record;
    // std::out_of_range past the end
    Alignment at(size_t i) const;
    std::vector<Alignment> alignments() const;
    const Counters& counters() const;
    // The "* Warning : ..." texts the search wrote, in order.
    const std::vector<std::string>& warnings() const;

    struct State;

private:
    explicit Result(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    friend Result search(const Options&, const Input&, const Input*);
};

// Searches the query against the subject, or one input against itself.
Result search(const Options& options, const Input& query, const Input* subject);
inline Result search(const Options& options, const Input& query, const Input& subject) {
    return search(options, query, &subject);
}
inline Result search(const Options& options, const Input& input) { return search(options, input, nullptr); }

}  // namespace trevo
