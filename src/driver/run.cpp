#include "driver/run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "cli/options.h"
#include "cli/output_file.h"
#include "driver/feature.h"
#include "driver/messages.h"
#include "driver/settings.h"
#include "driver/strand.h"
#include "output/formats.h"
#include "output/report.h"
#include "output/writer.h"
#include "records/records.h"
#include "records/sorting.h"
#include "seeds/seeds.h"
#include "sequence/codes.h"
#include "sequence/composition.h"
#include "sequence/fasta_loader.h"
#include "sequence/seqfile.h"
#include "stats/models.h"
#include "stats/scoring.h"

// The strand records live as long as the process: the report reads them last.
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
        fatal_error(strprintf("* Error : query sequence \"%s\" (%d bp) is too long to be compared with sequences of "
                              "up to %lld bp: their lengths must add up to less than 2147483647 bases\n",
                              file1->chunkname[m].c_str(), file1->chunksize[m], static_cast<long long>(longest2)));
}

void search_chunk(int m) {
    if (file1->chunksize[m] < settings.min_span)
        cmdline_error("selected query chunk \"" + settings.file_name[0] +
                      "\" is too small to be indexed, please change the seed with the -p ##-# parameter");
    check_comparable_lengths(m);
    double n = settings.selected_chunk > 0 ? static_cast<double>(file1->chunksize[m])
                                           : static_cast<double>(file1->total);
    int threshold = score_threshold(settings.K, settings.lambda, n, static_cast<double>(file2->total),
                                    settings.evalue);
    bool forward = settings.strand_mode != 1;
    bool reverse = settings.strand_mode != 0;
    g_forward->ma_head = g_forward->ma_tail = nullptr;
    g_reverse->ma_head = g_reverse->ma_tail = nullptr;
    if (forward) start_strand(g_forward, 0, m, threshold);
    if (reverse) start_strand(g_reverse, 1, m, threshold);
    if (forward) g_forward->thread.join();
    if (reverse) g_reverse->thread.join();

    MA* head = nullptr;
    MA* tail = nullptr;
    merge_strand_lists(g_forward, g_reverse, head, tail);
    if (settings.sort_group > 4) reorder_blocks(head, tail, 1u << 30);
    MergeSort_MALists(head, tail);
}

}  // namespace

int run_trevo(int argc, char** argv) {
    set_default_settings();
    select_sort_keys(settings.sort_code);
    init_progress();

    InputFiles in;
    read_command_line(argc, argv, in);
    open_output_file(in.names, in.count);

    if (settings.mask_lowercase)
        for (int c = 16; c < 32; ++c) seed_invalid[c] = 1;
    prepare_seeds();
    compute_chaining_distances();
    initialise_deltashift();

    load_inputs(in);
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

    for (int m = first_chunk; m < end_chunk; ++m) search_chunk(m);

    int g = settings.sort_group;
    if (g == 4 || g == 6 || g == 8) reorder_blocks(result_head, result_tail, 1u << 30);
    display_MA_list(result_head);
    finish_output();
    long elapsed = static_cast<long>(std::time(nullptr) - start);
    display_parameters();
    display_statistics(g_forward, g_reverse, elapsed);
    flush_all();
    return 0;
}
