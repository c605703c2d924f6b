#include "driver/library_search.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>

#include "base/compute_slots.h"
#include "base/directtable.h"
#include "base/free_memory.h"
#include "base/messages.h"
#include "base/processors.h"
#include "base/settings.h"
#include "base/strand_counters.h"
#include "cli/options.h"
#include "cli/usage.h"
#include "driver/calibration.h"
#include "driver/memory_plan.h"
#include "driver/search.h"
#include "hits/feature.h"
#include "hits/work_stock.h"
#include "records/per_query_cap.h"
#include "records/records.h"
#include "sequence/fasta_loader.h"
#include "sequence/seqfile.h"
#include "stats/scoring.h"

namespace {

// The end of a library search, thrown by end_process on the searching thread.
struct SearchEnded {
    int status;
};

thread_local bool t_searching = false;
void (*g_outer_hook)(int) = nullptr;

// The searching thread's own error throws at once; an error on another thread of
// a library search (a strand, a worker) is kept by the search's processors, which
// stop its other threads, and the thread leaves its work. The command line's
// threads keep their end.
void end_library_search(int status) {
    Processors* p = bound_processors();
    const bool kept = p && p->keeps_failures();
    if (t_searching) {
        if (kept) p->fail(status);
        throw SearchEnded{status};
    }
    if (kept) {
        p->fail(status);
        throw SearchStopped{};
    }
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

// While one lives, the calling thread runs a library search: its messages and
// its error text kept, its end thrown as SearchEnded. What the search makes lives
// in its own run record, released when it ends (also after an error); searches
// in other threads share nothing with it.
class LibraryRun {
public:
    LibraryRun() {
        static std::once_flag hook_once;
        std::call_once(hook_once, [] {
            g_outer_hook = end_process_hook;
            end_process_hook = end_library_search;
        });
        t_searching = true;
        outer_capture_ = set_message_capture(&messages_);
        outer_sink_ = set_error_sink(&error_text_);
    }
    ~LibraryRun() {
        set_error_sink(outer_sink_);
        set_message_capture(outer_capture_);
        t_searching = false;
    }
    LibraryRun(const LibraryRun&) = delete;
    LibraryRun& operator=(const LibraryRun&) = delete;

    MessageCapture& messages() { return messages_; }
    SearchFailure failure(int status) { return SearchFailure(failure_message(error_text_, status), status); }

private:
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
void read_options(Settings& settings, const std::vector<std::string>& options) {
    std::vector<std::string> words{"trevo"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const int argc = static_cast<int>(argv.size());
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-' || argv[i][1] == '\0')
            cmdline_error(settings, std::string("\"") + argv[i] +
                                        "\" is not an option : inputs are given apart from the options");
        if (refused_option(argv[i]))
            cmdline_error(settings, std::string("\"") + argv[i] +
                                        "\" writes files or screens : a library search returns its alignments instead");
        parse_option(settings, argc, argv.data(), i);
    }
    check_option_pairs(settings);
}

// The streams of the inputs, each closed once it is read or the search ends.
class InputStreams {
public:
    InputStreams(const Settings& settings, const std::vector<SearchInput>& inputs) {
        if (inputs.empty() || inputs.size() > 2) cmdline_error(settings, "give one or two inputs");
        for (const SearchInput& input : inputs) {
            if (!input.from_memory) {
                // the system would open the path up to its NUL: another file
                if (input.name.find('\0') != std::string::npos) {
                    std::string shown;
                    for (const char c : input.name) shown += c ? std::string(1, c) : "\\0";
                    cmdline_error(settings, "Can't open file \"" + shown + "\" : a path cannot hold a NUL byte");
                }
                add_file_argument(settings, files_, input.name.c_str());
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
    InputFiles& files() { return files_; }

private:
    InputFiles files_;
};

}  // namespace

SearchOptions read_search_options(const std::vector<std::string>& options) {
    LibraryRun library;
    SearchOptions read;
    try {
        Settings parsed;
        read_options(parsed, options);
        read.settings = parsed.user();
    } catch (const SearchEnded& end) {
        throw library.failure(end.status);
    }
    read.warnings = library.messages().take_warnings();
    return read;
}

LoadedInput load_search_input(const SearchInput& input) {
    LibraryRun library;
    try {
        Settings settings;
        InputStreams in(settings, {input});
        auto file = std::make_shared<SeqFile>();
        FILE* stream = in.files().streams[0];
        in.files().streams[0] = nullptr;  // the loader closes it
        CreateData(in.name(0), stream, *file);
        // the counts of an input without bases, fixed as every search fixes them
        free_directtable(compute_background_frequencies(*file, *file));
        return LoadedInput{std::move(file), library.messages().take_warnings()};
    } catch (const SearchEnded& end) {
        throw library.failure(end.status);
    }
}

void library_search(const SearchOptions& options, const std::vector<SearchInput>& inputs,
                    const std::function<void(const SearchOutcome&)>& take, const SeqFile* second,
                    const std::atomic<bool>* cancel) {
    LibraryRun library;
    // a failed or stopped search's memory goes back too, once its threads are gone
    struct MemoryGivenBack {
        ~MemoryGivenBack() {
            if (std::uncaught_exceptions() > 0) release_free_memory();
        }
    } memory_given_back;
    // outlives the run record: its threads are joined and its records released first
    std::optional<Processors> processors;
    // the records this thread released of the search (its result's, once the run
    // record goes) go back for the next search's threads, however it ends
    struct RecordsGivenBack {
        ~RecordsGivenBack() { return_record_cache(); }
    } given_back;
    try {
        RunRecord run;
        WorkStock stock;
        run.stock = &stock;
        Settings& settings = run.settings;
        UserSettings& user = settings;
        user = options.settings;
        // the search's own processors, as the command line settles them: searches
        // of other threads beside this one keep within their own
        processors.emplace(usable_processors(settings.thread_count));
        processors->keep_failures(cancel);
        run.processors = &*processors;
        ProcessorsBound bound(&*processors);
        read_search_environment(settings);
        InputStreams in(settings, inputs);
        if (second && in.count() != 1) cmdline_error(settings, "give one query for a loaded target");
        settings.file_count = in.count();
        for (int k = 0; k < in.count(); ++k) settings.file_name[k] = in.name(k);
        if (second) {
            settings.file_count = 2;
            settings.file_name[1] = second->file_name;
        }
        start_search(run, in.files(), true, second);
        const std::vector<int> chunks = searched_chunks(run);
        plan_run_memory(run, chunks);
        if (settings.calibrate) calibrate_statistics(run);

        SearchRecords records(run);
        // the strand threads' messages join the search's, in the sequential order
        records.forward->messages = records.reverse->messages = &library.messages();
        search_whole(run, records, chunks);
        check_search_stop();
        order_result(run, records.result);
        cap_per_query(records.result, settings.max_output, settings.max_per_query);
        std::vector<CapturedWarning> warnings = options.warnings;
        for (CapturedWarning& w : library.messages().take_warnings()) warnings.push_back(std::move(w));
        take(SearchOutcome{run, records.result.head, static_cast<long>(settings.max_output), *records.forward,
                           *records.reverse, std::move(warnings)});
    } catch (const SearchEnded& end) {
        throw library.failure(end.status);
    } catch (const std::bad_alloc&) {
        // an allocation no error path caught, on this thread: the message of one escaping a thread
        throw SearchFailure("* Allocation Error :\"new\", function \"operator new()\"", 1);
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::resource_unavailable_try_again) throw;
        throw SearchFailure("ERROR :  cant create thread\nplease use mono-threaded trevo", 1);
    } catch (const SearchStopped&) {
        // cancelled, or another thread of the search failed (its text and status kept)
        if (processors->cancelled()) throw SearchFailure("the search was cancelled", kCancelledStatus);
        throw SearchFailure(failure_message(processors->failure_text(), processors->failure_status()),
                            processors->failure_status());
    }
    release_free_memory();
}
