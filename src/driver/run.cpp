#include "driver/run.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/compute_slots.h"
#include "base/directtable.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/settings.h"
#include "base/strand_counters.h"
#include "base/work_pool.h"
#include "cli/dotplot_file.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/usage.h"
#include "driver/calibration.h"
#include "driver/chunk_search.h"
#include "driver/merge_run.h"
#include "driver/part_run.h"
#include "hits/work_stock.h"
#include "hits/feature.h"
#include "output/dotplot.h"
#include "output/format_table.h"
#include "output/formats.h"
#include "output/report.h"
#include "output/sam_format.h"
#include "output/writer.h"
#include "records/records.h"
#include "records/sorting.h"
#include "seeds/seed_set.h"
#include "sequence/codes.h"
#include "sequence/composition.h"
#include "sequence/fasta_loader.h"
#include "sequence/seqfile.h"
#include "stats/composition_bias.h"
#include "stats/models.h"
#include "stats/scoring.h"

namespace {

struct InputFiles {
    std::string names[2];
    FILE* streams[2] = {nullptr, nullptr};
    int count = 0;
};

// Opens a file argument once; the open stream is what the loader reads later, so a
// pipe's data is never consumed by the check.
void add_file_argument(const Settings& settings, InputFiles& in, const char* arg) {
    if (in.count == 2) cmdline_error(settings, std::string("Too many files : \"") + arg + "\" is the third one ...");
    const bool standard_input = std::strcmp(arg, "-") == 0;
    if (standard_input && in.count == 1 && in.names[0] == "-")
        cmdline_error(settings, "\"-\" (standard input) is given twice : it can be read only once");
    FILE* fp = standard_input ? stdin : std::fopen(arg, "rb");
    struct stat st {};
    if (fp && (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode))) {
        if (!standard_input) std::fclose(fp);
        fp = nullptr;
    }
    if (!fp) cmdline_error(settings, std::string("Can't open file \"") + arg + "\"");
    in.names[in.count] = arg;
    in.streams[in.count] = fp;
    in.count++;
}

void read_command_line(Settings& settings, int argc, char** argv, InputFiles& in) {
    for (int i = 1; i < argc; ++i) {
        // a lone "-" is standard input
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            parse_option(settings, argc, argv, i);
        else
            add_file_argument(settings, in, argv[i]);
    }
    if (in.count == 0) cmdline_error(settings, "No file found ... give at least one file ...");
    // -L gives the statistics that --calibrate would measure
    if (settings.calibrate && settings.lambda > 0)
        cmdline_error(settings, "\"--calibrate\" measures lambda and K : it cannot be given with \"-L\"");
    settings.file_count = in.count;
    for (int k = 0; k < in.count; ++k) settings.file_name[k] = in.names[k];
}

// Loads the inputs into the run, with the tables of their composition.
void load_inputs(RunRecord& run, InputFiles& in) {
    std::unique_ptr<SeqFile> first, second = std::make_unique<SeqFile>();
    if (in.count == 2) {
        first = std::make_unique<SeqFile>();
        CreateData(in.names[0], in.streams[0], *first);
        CreateData(in.names[1], in.streams[1], *second);
    } else {
        CreateData(in.names[0], in.streams[0], *second);
    }
    SeqFile& file1 = first ? *first : *second;
    run.trinuc_pair_prob = computeWordMutationProbabilities(file1.trinuc_count, second->trinuc_count);
    run.background_freq = compute_background_frequencies(file1, *second);
    run.pair_freq = compute_pair_frequencies(run.background_freq);
    run.own_files(std::move(first), std::move(second));
}

// The composition may change the substitution table, and gives lambda and K
// unless -L gave them; the progress dots follow the first file's lengths.
void prepare_statistics(RunRecord& run) {
    Settings& settings = run.settings;
    run.progress = std::make_unique<Progress>(
        ComputeDotsTable(run.file1->chunk_count, run.file1->chunksize, settings.strand_mode), settings.strand_mode,
        settings.selected_chunk);
    if (!settings.full_matrix && correct_composition_bias(settings.score_matrix, run.pair_freq))
        warning("substitution matrix was modified due to sequences composition bias");
    if (settings.lambda < 0 && settings.K < 0) {
        settings.lambda = compute_lambda(run.pair_freq, settings.score_matrix);
        settings.K = computeK(run.pair_freq, settings.score_matrix, settings.lambda);
    }
    if (settings.strand_mode != 0) run.data_rev = CreateDataReverseComplement(*run.file1);
}

// The chunks the run searches, ascending: all of them, or the one -S selects.
std::vector<int> searched_chunks(const RunRecord& run) {
    const Settings& settings = run.settings;
    int first_chunk = 0;
    int end_chunk = run.file1->chunk_count;
    if (settings.selected_chunk > 0) {
        if (settings.selected_chunk > run.file1->chunk_count)
            cmdline_error(settings, "selected fastachunk does not exist in\"" + settings.file_name[0] +
                          "\" file , please check your -S parameter");
        first_chunk = settings.selected_chunk - 1;
        end_chunk = settings.selected_chunk;
    } else {
        warning("the -S 0 parameter enumerates all the first file chunks, indexing one at a time : it can be slow !!");
    }
    std::vector<int> chunks;
    for (int m = first_chunk; m < end_chunk; ++m) chunks.push_back(m);
    return chunks;
}

// A split run is either one part or the merge of all of them.
void check_split_options(const Settings& settings) {
    if (settings.part_count > 0 && !settings.merge_files.empty())
        cmdline_error(settings, "\"--part\" and \"--merge\" can't be given together");
    if (settings.part_count > 0 && !settings.dotplot_name.empty())
        cmdline_error(settings, "\"--dotplot\" is drawn by the merge: leave it out of \"--part\" runs");
}

// The command line without --merge and its part files: what the merge records
// (in SAM's @PG line) is the whole run's.
std::vector<char*> without_merge_files(int argc, char** argv) {
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && (std::strcmp(argv[i], "--merge") == 0 || std::strncmp(argv[i], "--merge=", 8) == 0)) {
            while (i + 1 < argc && argv[i + 1][0] != '-') ++i;
            continue;
        }
        kept.push_back(argv[i]);
    }
    return kept;
}

void write_result(RunRecord& run, ResultList& result) {
    Settings& settings = run.settings;
    const int g = run.sort_keys.group;
    if (g == 4 || g == 6 || g == 8) reorder_blocks(run.sort_keys, result.head, result.tail, 1u << 30);
    display_MA_list(run, result.head, settings.format);
    finish_output(settings);
    if (!settings.dotplot_name.empty()) write_dotplot(run, result.head, settings.max_output);
}

}  // namespace

SearchRecords::SearchRecords(const RunRecord& run) : forward(InitFeature(run)), reverse(InitFeature(run)) {}

SearchRecords::~SearchRecords() {
    release_feature(forward);
    release_feature(reverse);
    release_result_list(result);
}

namespace {

// A chunk searched beside others joins the result in turn: the alignments,
// counters, messages and order of the sequential run. A chunk that met the -O
// limit is searched again in turn, on the run's own records.
void commit_in_sequence(const RunRecord& run, SearchRecords& records, ChunkSlot& s) {
    if (found_as_in_turn(*records.forward, *records.reverse, *s.fwd, *s.rev, s.threshold, run.settings.max_output)) {
        s.messages.replay();
        fold_slot(records.result, s, records.forward, records.reverse);
    } else {
        release_list(s.fwd->ma_head);
        release_list(s.rev->ma_head);
        s.fwd->ma_head = s.fwd->ma_tail = nullptr;
        s.rev->ma_head = s.rev->ma_tail = nullptr;
        s.messages.clear();
        search_chunk(run, records.result, records.forward, records.reverse, s.chunk);
    }
}

}  // namespace

void search_whole(const RunRecord& run, SearchRecords& records, const std::vector<int>& chunks) {
    const Settings& settings = run.settings;
    const int at_once = settings.selected_chunk == 0 ? chunks_at_once(run, chunks) : 1;
    if (at_once > 1 || (settings.selected_chunk == 0 && batches_form(run, chunks)))
        search_side_by_side(run, chunks, at_once,
                            [&](ChunkSlot& s) { commit_in_sequence(run, records, s); });
    else
        for (int m : chunks) search_chunk(run, records.result, records.forward, records.reverse, m);
}

void release_run() {
    alignment_file().discard();  // a run that ended early leaves its -o file open
    dotplot_file().discard();
}

int run_trevo(int argc, char** argv) {
    install_failure_handlers();
    release_run();
    start_live_line();

    RunRecord run;
    WorkStock stock;
    run.stock = &stock;
    Settings& settings = run.settings;
    InputFiles in;
    std::vector<char*> recorded = without_merge_files(argc, argv);
    settings.command_line = command_line_text(static_cast<int>(recorded.size()), recorded.data());
    read_command_line(settings, argc, argv, in);
    check_split_options(settings);
    check_dotplot_file(settings, in.names, in.count);
    open_output_file(settings, in.names, in.count);
    // a bad TREVO_THREADS stops the run here, before any work; from here on every
    // thread computes only while it holds one of these slots
    set_compute_slots(usable_threads(settings.thread_count));

    run.seeds = seed_set_of(settings.seed_patterns, settings.mask_lowercase);
    compute_chaining_distances(settings, run.seeds[0].weight);

    load_inputs(run, in);
    check_format_inputs(run, settings.format);
    prepare_statistics(run);

    std::time_t start = std::time(nullptr);
    const std::vector<int> chunks = searched_chunks(run);
    if (settings.calibrate) calibrate_statistics(run);
    if (settings.part_count > 0) {
        const PartShare share = part_share(run, chunks);
        run.second_range = SecondRange{share.first2, share.end2};
    }
    SearchRecords records(run);

    if (settings.part_count > 0) {
        search_part(run, chunks, records.forward, records.reverse);
        finish_output(settings);
    } else if (!settings.merge_files.empty()) {
        merge_parts(run, records.result, chunks, records.forward, records.reverse);
        write_result(run, records.result);
    } else {
        search_whole(run, records, chunks);
        write_result(run, records.result);
    }
    long elapsed = static_cast<long>(std::time(nullptr) - start);
    finish_live_line();
    display_parameters(run);
    display_statistics(run, records.forward, records.reverse, elapsed);
    flush_all();
    release_run();
    return 0;
}
