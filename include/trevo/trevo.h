// trevo as a library: load sequences, search them with the options of the
// command line, walk the alignments. Every search is independent: two threads
// may search at once, with different options, on the same or different inputs,
// each on at most the processors its own --threads gives it (by default every
// processor the process may run on).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trevo {

// The library's version, as the command line's -v gives it.
inline constexpr const char* kVersion = "1.14";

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

// The command line's options, parsed once, by the command line's own table, when
// made: {"-E", "1e-5", "--fast"} means what it means there. Output options (-o,
// --format, --dotplot, --part, --merge) are refused: a library search returns
// records. Copies share the parsed settings.
class Options {
public:
    Options();
    explicit Options(const std::vector<std::string>& args);  // throws Error
    const std::vector<std::string>& args() const { return args_; }

    struct State;
    const State& state() const { return *state_; }

private:
    std::vector<std::string> args_;
    std::shared_ptr<const State> state_;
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
    // false for another place of bases a better alignment of the same query holds
    // (SAM's secondary flag, PAF's tp:A:S)
    bool is_primary = true;
    int64_t nm = 0;         // mismatches + inserted + deleted bases (SAM's and PAF's NM)
    int64_t matches = 0;    // identical pairs (PAF's column 10)
    std::string cs;         // the short cs difference string (--cs), without "cs:Z:"
    int query_index = 0;    // the query's place in the first input (from 0)
    int subject_index = 0;  // the subject's place in the second input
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
    // The "* Warning : ..." texts the search wrote, in order, and the kind of
    // each: "input" for a letter an input's reader skipped, else "search".
    const std::vector<std::string>& warnings() const;
    const std::vector<std::string>& warning_kinds() const;

    struct State;

private:
    explicit Result(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    friend class Target;
    friend Result search(const Options&, const Input&, const Input*);
    friend Result search(const Options&, const Input&, const Input*, const std::function<bool()>&);
};

// The second input of searches loaded and coded once; search() and
// search_stream() then search query sequences against it, from any number of
// threads at once, each as the command line would search that query file against
// this target file (the E-value's search space: the query given to that call
// against the whole target). Copies share the loaded sequences.
class Target {
public:
    // `options` come before each search's own (a search's options override them).
    explicit Target(const Input& input, const Options& options = Options());  // throws Error
    Result search(const Input& query, const Options& options = Options()) const;

    // The query sequences next() gives (it returns false after the last), searched
    // in batches of about batch_bases letters, each batch a search of its own;
    // take() receives each query sequence's alignments, in query order, as soon
    // as its batch is searched, so that memory stays bounded by the batch.
    void search_stream(const std::function<bool(Sequence&)>& next,
                       const std::function<void(const Sequence&, std::vector<Alignment>&&)>& take,
                       const Options& options = Options(), int64_t batch_bases = 250000) const;

    // The same, watched as trevo::search(options, query, subject, stop) is: `stop`
    // is called on the calling thread about ten times a second while a search
    // runs (and between batches of a stream); once it returns true the search
    // stops and Error of status 130 is thrown.
    Result search(const Input& query, const Options& options, const std::function<bool()>& stop) const;
    void search_stream(const std::function<bool(Sequence&)>& next,
                       const std::function<void(const Sequence&, std::vector<Alignment>&&)>& take,
                       const Options& options, int64_t batch_bases, const std::function<bool()>& stop) const;

    const std::string& name() const;
    size_t size() const;                               // its sequences
    int64_t total_length() const;                      // their letters
    const std::vector<std::string>& warnings() const;  // the loader's

    struct State;

private:
    std::shared_ptr<const State> state_;
};

// Searches the query against the subject, or one input against itself.
Result search(const Options& options, const Input& query, const Input* subject);
inline Result search(const Options& options, const Input& query, const Input& subject) {
    return search(options, query, &subject);
}
inline Result search(const Options& options, const Input& input) { return search(options, input, nullptr); }

// The same search, watched: `stop` is called on the calling thread about ten
// times a second while the search runs on a thread of its own; once it returns
// true the search's threads stop (within a fraction of a second), its memory is
// given back and search() throws Error with status 130, "the search was
// cancelled". Any failure of a search, on any of its threads, is an Error: the
// host process goes on.
Result search(const Options& options, const Input& query, const Input* subject, const std::function<bool()>& stop);

}  // namespace trevo
