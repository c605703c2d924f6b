#include "driver/library_search.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "base/compute_slots.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/settings.h"
#include "base/strand_counters.h"
#include "base/work_pool.h"
#include "cli/options.h"
#include "cli/usage.h"
#include "driver/calibration.h"
#include "driver/chunk_search.h"
#include "driver/run.h"
#include "hits/feature.h"
#include "records/sorting.h"
#include "seeds/seeds.h"
#include "sequence/codes.h"
#include "sequence/fasta_loader.h"
#include "sequence/seqfile.h"
#include "stats/models.h"

namespace {

// The engine still keeps a run's settings, files and tables in process globals,
// so library searches take turns. Removed once the run record passes state.
std::mutex g_library_search_lock;

// The end of a library search, thrown by end_process on the searching thread.
struct SearchEnded {
    int status;
};

thread_local bool t_searching = false;
void (*g_outer_hook)(int) = nullptr;

void end_library_search(int status) {
    if (t_searching) throw SearchEnded{status};
    if (g_outer_hook) g_outer_hook(status);  // another thread's end is not ours to take
}

// "** ERROR:\n  <text>\n" of a command-line error, "* Error : <text> \n" of the
// others: the text without the lead of the first kind and without the line end.
std::string failure_message(std::string text, int status) {
    static constexpr std::string_view kCommandLineLead = "** ERROR:\n  ";
    if (text.compare(0, kCommandLineLead.size(), kCommandLineLead) == 0) text.erase(0, kCommandLineLead.size());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) text = "the search ended with status " + std::to_string(status);
    return text;
}

// The "* Warning : ..." lines among the texts a search wrote to standard error.
std::vector<std::string> warning_lines(const std::vector<std::pair<FILE*, std::string>>& parts) {
    static constexpr std::string_view kLead = "* Warning : ";
    std::vector<std::string> lines;
    for (const auto& [stream, text] : parts) {
        if (stream != stderr) continue;
        for (size_t at = text.find(kLead); at != std::string::npos; at = text.find(kLead, at + 1)) {
            const size_t end = text.find('\n', at);
            std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

// While one lives, the calling thread runs a library search: alone, from default
// settings, its messages and its error text kept, its end thrown as SearchEnded,
// and everything it made released when it ends (also after an error).
class LibraryRun {
public:
    LibraryRun() : guard_(g_library_search_lock) {
        static std::once_flag hook_once;
        std::call_once(hook_once, [] {
            g_outer_hook = end_process_hook;
            end_process_hook = end_library_search;
        });
        t_searching = true;
        outer_capture_ = set_message_capture(&messages_);
        outer_sink_ = set_error_sink(&error_text_);
        release_run();
        set_default_settings();
        select_sort_keys(settings.sort_code);
        init_progress(false);
    }
    ~LibraryRun() {
        release_run();
        set_error_sink(outer_sink_);
        set_message_capture(outer_capture_);
        t_searching = false;
    }
    LibraryRun(const LibraryRun&) = delete;
    LibraryRun& operator=(const LibraryRun&) = delete;

    MessageCapture& messages() { return messages_; }
    SearchFailure failure(int status) { return SearchFailure(failure_message(error_text_, status), status); }

private:
    std::lock_guard<std::mutex> guard_;
    MessageCapture messages_;
    std::string error_text_;
    MessageCapture* outer_capture_ = nullptr;
    std::string* outer_sink_ = nullptr;
};

bool refused_option(const char* arg) {
    static const char* const kRefused[] = {"-o",      "--output", "--format", "--dotplot", "--part",
                                           "--merge", "-h",       "--help",   "-v",        "--version"};
    const char* equals = std::strncmp(arg, "--", 2) == 0 ? std::strchr(arg, '=') : nullptr;
    const size_t length = equals ? static_cast<size_t>(equals - arg) : std::strlen(arg);
    for (const char* name : kRefused)
        if (std::strlen(name) == length && std::strncmp(arg, name, length) == 0) return true;
    return false;
}

// The command line's parse of the options alone: a library search takes its
// inputs apart and writes nothing but its result.
void read_options(const std::vector<std::string>& options) {
    std::vector<std::string> words{"trevo"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const int argc = static_cast<int>(argv.size());
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-' || argv[i][1] == '\0')
            cmdline_error(std::string("\"") + argv[i] +
                          "\" is not an option : inputs are given apart from the options");
        if (refused_option(argv[i]))
            cmdline_error(std::string("\"") + argv[i] +
                          "\" writes files or screens : a library search returns its alignments instead");
        parse_option(argc, argv.data(), i);
    }
    if (settings.calibrate && settings.lambda > 0)
        cmdline_error("\"--calibrate\" measures lambda and K : it cannot be given with \"-L\"");
}

// The streams of the inputs, each closed once it is read or the search ends.
class InputStreams {
public:
    explicit InputStreams(const std::vector<SearchInput>& inputs) {
        if (inputs.empty() || inputs.size() > 2) cmdline_error("give one or two inputs");
        for (const SearchInput& input : inputs) {
            if (!input.from_memory) {
                add_file_argument(files_, input.name.c_str());
                continue;
            }
            // an empty text reads as an empty file, which the loader refuses by name
            FILE* fp = input.text.empty() ? std::fopen("/dev/null", "rb")
                                          : fmemopen(const_cast<char*>(input.text.data()), input.text.size(), "rb");
            if (!fp) alloc_error("stream", "fmemopen");
            files_.names[files_.count] = input.name;
            files_.streams[files_.count++] = fp;
        }
    }
    ~InputStreams() {
        for (FILE*& fp : files_.streams)
            if (fp && fp != stdin) std::fclose(fp);
    }
    InputStreams(const InputStreams&) = delete;
    InputStreams& operator=(const InputStreams&) = delete;

    int count() const { return files_.count; }
    const std::string& name(int k) const { return files_.names[k]; }

    // Loads input k into `out` (the loader closes its stream).
    void load(int k, SeqFile& out) {
        FILE* fp = files_.streams[k];
        files_.streams[k] = nullptr;
        CreateData(files_.names[k], fp, out);
    }

private:
    InputFiles files_;
};

void load_streams(InputStreams& in) {
    file2 = new SeqFile();
    if (in.count() == 2) {
        file1 = new SeqFile();
        in.load(0, *file1);
        in.load(1, *file2);
    } else {
        in.load(0, *file2);
        file1 = file2;
    }
}

// A chunk searched beside others joins the result in turn, as on the command line.
void commit_in_sequence(ChunkSlot& s, feature* fwd, feature* rev) {
    if (found_as_in_turn(*fwd, *rev, *s.fwd, *s.rev, s.threshold)) {
        s.messages.replay();
        fold_slot(s, fwd, rev);
    } else {
        release_list(s.fwd->ma_head);
        release_list(s.rev->ma_head);
        s.fwd->ma_head = s.fwd->ma_tail = nullptr;
        s.rev->ma_head = s.rev->ma_tail = nullptr;
        s.messages.clear();
        search_chunk(fwd, rev, s.chunk);
    }
}

// The strand records of one search, released with it.
struct StrandRecords {
    feature* fwd = InitFeature();
    feature* rev = InitFeature();
    ~StrandRecords() {
        release_feature(fwd);
        release_feature(rev);
    }
};

void search_chunks(const std::vector<int>& chunks, feature* fwd, feature* rev) {
    const int at_once = settings.selected_chunk == 0 ? chunks_at_once(chunks) : 1;
    if (at_once > 1 || (settings.selected_chunk == 0 && batches_form(chunks)))
        search_side_by_side(chunks, at_once, [&](ChunkSlot& s) { commit_in_sequence(s, fwd, rev); });
    else
        for (int m : chunks) search_chunk(fwd, rev, m);
}

}  // namespace

void check_search_options(const std::vector<std::string>& options) {
    LibraryRun run;
    try {
        read_options(options);
    } catch (const SearchEnded& end) {
        throw run.failure(end.status);
    }
}

void library_search(const std::vector<std::string>& options, const std::vector<SearchInput>& inputs,
                    const std::function<void(const SearchOutcome&)>& take) {
    LibraryRun run;
    try {
        read_options(options);
        InputStreams in(inputs);
        settings.file_count = in.count();
        for (int k = 0; k < in.count(); ++k) settings.file_name[k] = in.name(k);
        set_compute_slots(usable_threads());

        set_lowercase_mask(settings.mask_lowercase);
        prepare_seeds();
        compute_chaining_distances();
        initialise_deltashift();

        load_streams(in);
        prepare_statistics();
        const std::vector<int> chunks = searched_chunks();
        if (settings.calibrate) calibrate_statistics();

        StrandRecords strands;
        // the strand threads' messages join the search's, in the sequential order
        strands.fwd->messages = strands.rev->messages = &run.messages();
        search_chunks(chunks, strands.fwd, strands.rev);
        const int g = settings.sort_group;
        if (g == 4 || g == 6 || g == 8) reorder_blocks(result_head, result_tail, 1u << 30);
        take(SearchOutcome{result_head, static_cast<long>(settings.max_output), *strands.fwd, *strands.rev,
                           warning_lines(run.messages().take())});
    } catch (const SearchEnded& end) {
        throw run.failure(end.status);
    }
}
