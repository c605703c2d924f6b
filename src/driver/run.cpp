#include "driver/run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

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
#include "driver/strand.h"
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

namespace {

struct InputFiles {
    std::string names[2];
    FILE* streams[2] = {nullptr, nullptr};
    int count = 0;
};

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

void read_command_line(int argc, char** argv, InputFiles& in) {
    for (int i = 1; i < argc; ++i) {
        // a lone "-" is standard input
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            parse_option(argc, argv, i);
        else
            add_file_argument(in, argv[i]);
    }
    if (in.count == 0) cmdline_error("No file found ... give at least one file ...");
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

void start_strand(feature* f, int reverse, int chunk, int threshold) {
    f->ma_head = f->ma_tail = nullptr;
    f->pos2.store(0, std::memory_order_relaxed);
    f->chunk2 = 0;
    f->diag_offset = 0;
    f->dots_printed = 0;
    f->min_score.store(threshold, std::memory_order_relaxed);
    const uint8_t* base = reverse ? data_rev.data() : file1->data.data();
    f->seq1 = base + file1->chunkstart[chunk];
    f->size1 = file1->chunksize[chunk];
    f->reverse = reverse;
    f->chunk1 = chunk;
    try {
        f->thread = std::thread(strand_thread, f);
    } catch (const std::system_error&) {
        std::fputs("ERROR :  cant create thread\n", stderr);
        std::fputs("please use mono-threaded trevo\n", stderr);
        end_process(1);
    }
}

// Diagonals and their ring tables are ints: a query chunk and the longest sequence
// it is compared with must add up (with the scan's margins) to less than 2^31.
void check_comparable_lengths(int m) {
    int64_t longest2 = 0;
    for (int len : file2->chunksize) longest2 = std::max<int64_t>(longest2, len);
    int64_t need = static_cast<int64_t>(file1->chunksize[m]) + longest2 + 16388 + settings.rho + settings.delta;
    if (need >= INT32_MAX)
        fatal_error(
            strprintf("* Error : query sequence \"%s\" (%d bp) is too long to be compared with sequences of "
                      "up to %lld bp: their lengths must add up to less than 2147483647 bases\n",
                      file1->chunkname[m].c_str(), file1->chunksize[m], static_cast<long long>(longest2)));
}

// The errors that stop the run at a query chunk that cannot be searched.
void check_chunk(int m) {
    if (file1->chunksize[m] < settings.min_span)
        cmdline_error("selected query chunk \"" + settings.file_name[0] +
                      "\" is too small to be indexed, please change the seed with the -p ##-# parameter");
    check_comparable_lengths(m);
}

bool chunk_searchable(int m) {
    int64_t longest2 = 0;
    for (int len : file2->chunksize) longest2 = std::max<int64_t>(longest2, len);
    return file1->chunksize[m] >= settings.min_span &&
           static_cast<int64_t>(file1->chunksize[m]) + longest2 + 16388 + settings.rho + settings.delta < INT32_MAX;
}

int chunk_threshold(int m) {
    double n =
        settings.selected_chunk > 0 ? static_cast<double>(file1->chunksize[m]) : static_cast<double>(file1->total);
    return score_threshold(settings.K, settings.lambda, n, static_cast<double>(file2->total), settings.evalue);
}

void start_chunk(feature* fwd, feature* rev, int m, int threshold) {
    fwd->ma_head = fwd->ma_tail = nullptr;
    rev->ma_head = rev->ma_tail = nullptr;
    if (settings.strand_mode != 1) start_strand(fwd, 0, m, threshold);
    if (settings.strand_mode != 0) start_strand(rev, 1, m, threshold);
}

void join_chunk(feature* fwd, feature* rev) {
    if (fwd->thread.joinable()) fwd->thread.join();
    if (rev->thread.joinable()) rev->thread.join();
}

// Merges the chunk's two strand lists and folds them into the result list.
void fold_chunk(feature* fwd, feature* rev) {
    MA* head = nullptr;
    MA* tail = nullptr;
    merge_strand_lists(fwd, rev, head, tail);
    // the merged list owns the records now
    fwd->ma_head = fwd->ma_tail = nullptr;
    rev->ma_head = rev->ma_tail = nullptr;
    if (settings.sort_group > 4) reorder_blocks(head, tail, 1u << 30);
    MergeSort_MALists(head, tail);
}

void search_chunk(int m) {
    check_chunk(m);
    start_chunk(g_forward, g_reverse, m, chunk_threshold(m));
    join_chunk(g_forward, g_reverse);
    fold_chunk(g_forward, g_reverse);
}

// A query chunk searched on its own pair of strand records, beside others; its
// messages wait in `messages` until the chunks before it are done.
struct ChunkSlot {
    feature* fwd = nullptr;
    feature* rev = nullptr;
    MessageCapture messages;
    int chunk = -1;
    int threshold = 0;
};

// The tables one chunk's search holds while it runs: the diagonal ring of each
// strand and, per seed, its key tables and position list.
int64_t chunk_table_bytes(int m) {
    const int64_t L1 = file1->chunksize[m];
    int64_t ring = 1;
    while (ring <= L1 + 16388 + settings.rho + settings.delta) ring <<= 1;
    int64_t per_strand = ring * static_cast<int64_t>(sizeof(int) + sizeof(tuple*));
    for (int s = 0; s < settings.seed_count; ++s) {
        const int64_t keys = int64_t{1} << settings.seed_weight[s];
        per_strand += 4 * (4 * keys + L1);
    }
    return per_strand * (settings.strand_mode == 2 ? 2 : 1);
}

// Tables beyond those of the largest chunk that chunks searched side by side may hold.
constexpr int64_t kSideBySideBytes = int64_t{1} << 30;

// How many chunks of the range are searched at once: one per processor (the two
// strands of a chunk and its chaining share it), within the table budget.
int chunks_at_once(int first, int end) {
    int k = std::min(usable_threads(), end - first);
    int64_t largest = 0;
    for (int m = first; m < end; ++m) largest = std::max(largest, chunk_table_bytes(m));
    while (k > 1 && (k - 1) * largest > kSideBySideBytes) --k;
    return std::max(k, 1);
}

// Whether a chunk searched beside the others found what the sequential run would:
// it did unless, counted after the chunks before it, a class of candidate scores
// above its threshold passed the -O limit, which would have raised the threshold.
bool found_as_in_turn(const ChunkSlot& s) {
    for (int i = 0; i < 32; ++i) {
        const int64_t raised = (int64_t{1} << i) - 1;
        if (s.threshold >= raised) continue;
        if (int64_t{g_forward->MAcount[i]} + s.fwd->MAcount[i] > settings.max_output) return false;
        if (int64_t{g_reverse->MAcount[i]} + s.rev->MAcount[i] > settings.max_output) return false;
    }
    return true;
}

void release_list(feature* f) {
    for (MA* ma = f->ma_head; ma;) {
        MA* next = ma->next;
        release_MA(ma);
        ma = next;
    }
    f->ma_head = f->ma_tail = nullptr;
}

// The chunks first .. end - 1 searched k at a time, each folded into the result in
// turn: the alignments, counters, messages and order of the sequential run. A chunk
// that met the -O limit is searched again in turn, on the run's own records.
void search_chunks_side_by_side(int first, int end, int k) {
    std::vector<ChunkSlot> slots(static_cast<size_t>(k));
    std::vector<ChunkSlot*> free_slots;
    for (ChunkSlot& s : slots) {
        s.fwd = InitFeature();
        s.rev = InitFeature();
        s.fwd->messages = s.rev->messages = &s.messages;
        free_slots.push_back(&s);
    }
    std::deque<ChunkSlot*> running;
    auto commit_oldest = [&] {
        ChunkSlot& s = *running.front();
        running.pop_front();
        join_chunk(s.fwd, s.rev);
        if (found_as_in_turn(s)) {
            s.messages.replay();
            add_counts(*g_forward, *s.fwd);
            add_counts(*g_reverse, *s.rev);
            fold_chunk(s.fwd, s.rev);
        } else {
            release_list(s.fwd);
            release_list(s.rev);
            s.messages.clear();
            search_chunk(s.chunk);
        }
        free_slots.push_back(&s);
    };
    for (int m = first; m < end; ++m) {
        if (!chunk_searchable(m)) {
            while (!running.empty()) commit_oldest();
            check_chunk(m);
        }
        if (free_slots.empty()) commit_oldest();
        ChunkSlot* s = free_slots.back();
        free_slots.pop_back();
        static_cast<StrandCounters&>(*s->fwd) = StrandCounters();
        static_cast<StrandCounters&>(*s->rev) = StrandCounters();
        s->chunk = m;
        s->threshold = chunk_threshold(m);
        start_chunk(s->fwd, s->rev, m, s->threshold);
        running.push_back(s);
    }
    while (!running.empty()) commit_oldest();
    for (ChunkSlot& s : slots) {
        release_feature(s.fwd);
        release_feature(s.rev);
    }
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
    release_run();
    set_default_settings();
    select_sort_keys(settings.sort_code);
    init_progress();

    InputFiles in;
    record_command_line(argc, argv);
    read_command_line(argc, argv, in);
    check_dotplot_file(in.names, in.count);
    open_output_file(in.names, in.count);
    usable_threads();  // a bad TREVO_THREADS stops the run here, before any work

    set_lowercase_mask(settings.mask_lowercase);
    prepare_seeds();
    compute_chaining_distances();
    initialise_deltashift();

    load_inputs(in);
    check_named_format_inputs();
    prepare_statistics();

    std::time_t start = std::time(nullptr);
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
    g_forward = InitFeature();
    g_reverse = InitFeature();

    const int at_once = settings.selected_chunk == 0 ? chunks_at_once(first_chunk, end_chunk) : 1;
    if (at_once > 1)
        search_chunks_side_by_side(first_chunk, end_chunk, at_once);
    else
        for (int m = first_chunk; m < end_chunk; ++m) search_chunk(m);

    int g = settings.sort_group;
    if (g == 4 || g == 6 || g == 8) reorder_blocks(result_head, result_tail, 1u << 30);
    display_MA_list(result_head);
    finish_output();
    if (!settings.dotplot_name.empty()) write_dotplot(result_head, settings.max_output);
    long elapsed = static_cast<long>(std::time(nullptr) - start);
    display_parameters();
    display_statistics(g_forward, g_reverse, elapsed);
    flush_all();
    release_run();
    return 0;
}
