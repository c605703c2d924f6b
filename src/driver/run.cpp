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
#include "hits/chain_workers.h"
#include "hits/feature.h"
#include "output/dotplot.h"
#include "output/formats.h"
#include "output/named_formats.h"
#include "output/report.h"
#include "output/sam_format.h"
#include "output/writer.h"
#include "records/records.h"
#include "records/sorting.h"
#include "seeds/seeds.h"
#include "sequence/codes.h"
#include "sequence/composition.h"
#include "sequence/fasta_loader.h"
#include "sequence/seqfile.h"
#include "stats/composition_bias.h"
#include "stats/models.h"
#include "stats/scoring.h"

// The run's two strand records: the report reads them last.
static feature* g_forward = nullptr;
static feature* g_reverse = nullptr;

// Opens a file argument once; the open stream is what the loader reads later, so a
// pipe's data is never consumed by the check.
void add_file_argument(InputFiles& in, const char* arg) {
    if (in.count == 2) cmdline_error(std::string("Too many files : \"") + arg + "\" is the third one ...");
    const bool standard_input = std::strcmp(arg, "-") == 0;
    if (standard_input && in.count == 1 && in.names[0] == "-")
        cmdline_error("\"-\" (standard input) is given twice : it can be read only once");
    FILE* fp = standard_input ? stdin : std::fopen(arg, "rb");
    struct stat st {};
    if (fp && (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode))) {
        if (!standard_input) std::fclose(fp);
        fp = nullptr;
    }
    if (!fp) cmdline_error(std::string("Can't open file \"") + arg + "\"");
    in.names[in.count] = arg;
    in.streams[in.count] = fp;
    in.count++;
}

namespace {

void read_command_line(int argc, char** argv, InputFiles& in) {
    for (int i = 1; i < argc; ++i) {
        // a lone "-" is standard input
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            parse_option(argc, argv, i);
        else
            add_file_argument(in, argv[i]);
    }
    if (in.count == 0) cmdline_error("No file found ... give at least one file ...");
    // -L gives the statistics that --calibrate would measure
    if (settings.calibrate && settings.lambda > 0)
        cmdline_error("\"--calibrate\" measures lambda and K : it cannot be given with \"-L\"");
    settings.file_count = in.count;
    for (int k = 0; k < in.count; ++k) settings.file_name[k] = in.names[k];
}

void load_inputs(InputFiles& in) {
    if (in.count == 2) {
        file1 = new SeqFile();
        file2 = new SeqFile();
        CreateData(in.names[0], in.streams[0], *file1);
        CreateData(in.names[1], in.streams[1], *file2);
    } else {
        file2 = new SeqFile();
        CreateData(in.names[0], in.streams[0], *file2);
        file1 = file2;
    }
}

}  // namespace

void prepare_statistics() {
    dots_table = ComputeDotsTable(file1->chunk_count, file1->chunksize);
    trinuc_pair_prob = computeWordMutationProbabilities(file1->trinuc_count, file2->trinuc_count);
    background_freq = compute_background_frequencies(*file1, *file2);
    pair_freq = compute_pair_frequencies(background_freq);
    if (!settings.full_matrix && correct_composition_bias())
        warning("substitution matrix was modified due to sequences composition bias");
    if (settings.lambda < 0 && settings.K < 0) {
        settings.lambda = compute_lambda(pair_freq);
        settings.K = computeK(pair_freq, settings.lambda);
    }
    if (settings.strand_mode != 0) data_rev = CreateDataReverseComplement(*file1);
}

// The chunks the run searches, ascending: all of them, or the one -S selects.
std::vector<int> searched_chunks() {
    int first_chunk = 0;
    int end_chunk = file1->chunk_count;
    if (settings.selected_chunk > 0) {
        if (settings.selected_chunk > file1->chunk_count)
            cmdline_error("selected fastachunk does not exist in\"" + settings.file_name[0] +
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

namespace {

// A chunk searched beside others joins the result in turn: the alignments,
// counters, messages and order of the sequential run. A chunk that met the -O
// limit is searched again in turn, on the run's own records.
void commit_in_sequence(ChunkSlot& s) {
    if (found_as_in_turn(*g_forward, *g_reverse, *s.fwd, *s.rev, s.threshold)) {
        s.messages.replay();
        fold_slot(s, g_forward, g_reverse);
    } else {
        release_list(s.fwd->ma_head);
        release_list(s.rev->ma_head);
        s.fwd->ma_head = s.fwd->ma_tail = nullptr;
        s.rev->ma_head = s.rev->ma_tail = nullptr;
        s.messages.clear();
        search_chunk(g_forward, g_reverse, s.chunk);
    }
}

void search_whole(const std::vector<int>& chunks) {
    const int at_once = settings.selected_chunk == 0 ? chunks_at_once(chunks) : 1;
    if (at_once > 1 || (settings.selected_chunk == 0 && batches_form(chunks)))
        search_side_by_side(chunks, at_once, commit_in_sequence);
    else
        for (int m : chunks) search_chunk(g_forward, g_reverse, m);
}

// A split run is either one part or the merge of all of them.
void check_split_options() {
    if (settings.part_count > 0 && !settings.merge_files.empty())
        cmdline_error("\"--part\" and \"--merge\" can't be given together");
    if (settings.part_count > 0 && !settings.dotplot_name.empty())
        cmdline_error("\"--dotplot\" is drawn by the merge: leave it out of \"--part\" runs");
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

void write_result() {
    int g = settings.sort_group;
    if (g == 4 || g == 6 || g == 8) reorder_blocks(result_head, result_tail, 1u << 30);
    display_MA_list(result_head);
    finish_output();
    if (!settings.dotplot_name.empty()) write_dotplot(result_head, settings.max_output);
}

}  // namespace

void release_run() {
    alignment_file().discard();  // a run that ended early leaves its -o file open
    dotplot_file().discard();
    settings.output_file = nullptr;
    release_feature(g_forward);
    release_feature(g_reverse);
    release_chain_workers();
    g_forward = g_reverse = nullptr;
    release_merge();
    release_result_list();
    release_files();
    std::vector<int>().swap(dots_table);
    release_frequency_tables();
    release_word_mutation_probabilities();
    release_deltashift();
    set_lowercase_mask(false);
    if (settings.score_matrix) free_directtable(settings.score_matrix);
    settings.score_matrix = nullptr;
}

int run_trevo(int argc, char** argv) {
    install_failure_handlers();
    release_run();
    set_default_settings();
    select_sort_keys(settings.sort_code);
    init_progress();

    InputFiles in;
    std::vector<char*> recorded = without_merge_files(argc, argv);
    record_command_line(static_cast<int>(recorded.size()), recorded.data());
    read_command_line(argc, argv, in);
    check_split_options();
    check_dotplot_file(in.names, in.count);
    open_output_file(in.names, in.count);
    // a bad TREVO_THREADS stops the run here, before any work; from here on every
    // thread computes only while it holds one of these slots
    set_compute_slots(usable_threads());

    set_lowercase_mask(settings.mask_lowercase);
    prepare_seeds();
    compute_chaining_distances();
    initialise_deltashift();

    load_inputs(in);
    check_named_format_inputs();
    prepare_statistics();

    std::time_t start = std::time(nullptr);
    const std::vector<int> chunks = searched_chunks();
    if (settings.calibrate) calibrate_statistics();
    g_forward = InitFeature();
    g_reverse = InitFeature();

    if (settings.part_count > 0) {
        search_part(chunks, g_forward, g_reverse);
        finish_output();
    } else if (!settings.merge_files.empty()) {
        merge_parts(chunks, g_forward, g_reverse);
        write_result();
    } else {
        search_whole(chunks);
        write_result();
    }
    long elapsed = static_cast<long>(std::time(nullptr) - start);
    finish_progress();
    display_parameters();
    display_statistics(g_forward, g_reverse, elapsed);
    flush_all();
    release_run();
    return 0;
}
