#include "driver/search.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/environment.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/settings.h"
#include "cli/usage.h"
#include "driver/batch_search.h"
#include "driver/chunk_search.h"
#include "hits/feature.h"
#include "mask/repeat_mask.h"
#include "output/format_table.h"
#include "records/records.h"
#include "records/sorting.h"
#include "seeds/seed_set.h"
#include "sequence/composition.h"
#include "sequence/fasta_loader.h"
#include "sequence/seqfile.h"
#include "stats/derived_settings.h"
#include "stats/models.h"
#include "stats/scoring.h"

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

namespace {

// Soft-masks the loaded files for --mask; without -l, says when a file is largely
// lowercase already (soft-masked repeats that -l would skip).
void prepare_masking(const Settings& settings, SeqFile* first, SeqFile& second) {
    std::vector<SeqFile*> files = {&second};
    if (first) files.insert(files.begin(), first);
    if (settings.mask_repeats) {
        mask_repeats(files);
        return;
    }
    if (settings.mask_lowercase) return;
    for (const SeqFile* f : files)
        if (lowercase_share(*f) >= 0.2)
            warning(
                strprintf("file %s is %.0f %% lowercase (soft-masked repeats ?) : -l keeps seeds out of "
                          "lowercase, --mask masks repeats itself",
                          quoted_prefix(f->file_name).c_str(), 100.0 * lowercase_share(*f)));
}

// Loads the inputs into the run, with the tables of their composition.
void load_inputs(RunRecord& run, InputFiles& in, const SeqFile* loaded_second) {
    // the loader closes each stream it reads
    FILE* streams[2] = {in.streams[0], in.streams[1]};
    in.streams[0] = in.streams[1] = nullptr;
    if (loaded_second) {
        auto first = std::make_unique<SeqFile>();
        CreateData(in.names[0], streams[0], *first);
        run.trinuc_pair_prob = computeWordMutationProbabilities(first->trinuc_count, loaded_second->trinuc_count);
        // a loaded input's counts are fixed at its loading (load_search_input), so
        // this writes nothing to it, whichever threads search it at once
        run.background_freq = compute_background_frequencies(*first, const_cast<SeqFile&>(*loaded_second));
        run.pair_freq = compute_pair_frequencies(run.background_freq);
        run.own_first(std::move(first), *loaded_second);
        return;
    }
    std::unique_ptr<SeqFile> first, second = std::make_unique<SeqFile>();
    // SAM writes the reads' qualities (the first file's)
    const bool quality = run.settings.format == format_by_name("sam");
    if (in.count == 2) {
        first = std::make_unique<SeqFile>();
        first->keep_quality = quality;
        CreateData(in.names[0], streams[0], *first);
        CreateData(in.names[1], streams[1], *second);
    } else {
        second->keep_quality = quality;
        CreateData(in.names[0], streams[0], *second);
    }
    prepare_masking(run.settings, first.get(), *second);
    SeqFile& file1 = first ? *first : *second;
    // reads are the query: a read set given second would be the reference
    if (first && second->from_fastq && !first->from_fastq)
        warning("the second file holds reads: trevo takes the query first");
    run.trinuc_pair_prob = computeWordMutationProbabilities(file1.trinuc_count, second->trinuc_count);
    run.background_freq = compute_background_frequencies(file1, *second);
    run.pair_freq = compute_pair_frequencies(run.background_freq);
    run.own_files(std::move(first), std::move(second));
}

}  // namespace

void read_search_environment(Settings& settings) {
    // shorter segments spend most of their scan on the warm-up each one repeats
    constexpr int64_t kLeastScanSegment = 4096;
    int64_t segment = 0;
    if (environment_number("TREVO_SCAN_SEGMENT", kLeastScanSegment, INT32_MAX, "positions", segment, true))
        settings.scan_segment = static_cast<int>(segment);
}

void check_option_pairs(const Settings& settings) {
    // -L gives the statistics that --calibrate would measure
    if (settings.calibrate && settings.given_lambda > 0)
        cmdline_error(settings, "\"--calibrate\" measures lambda and K : it cannot be given with \"-L\"");
    // the other tools' -t is their threads; a trim of 1 or more is meant as that
    if (settings.trim >= 1) warning("-t is the trim of over-represented seeds; threads are --threads");
}

void derive_search_settings(RunRecord& run) {
    DerivedSettings& derived = run.settings;
    derived = derive_settings(run.settings, DerivationInputs{run.seeds[0].weight, run.pair_freq});
}

void start_search(RunRecord& run, InputFiles& in, bool quiet, const SeqFile* second) {
    Settings& settings = run.settings;
    int64_t batch_setting = 0;
    batch_bases_setting(batch_setting);  // a bad value is refused before any work, batches or not
    run.seeds = seed_set_of(settings.seed_patterns, settings.mask_lowercase);
    load_inputs(run, in, second);
    check_format_inputs(run, settings.format);
    derive_search_settings(run);
    if (settings.strand_mode != 0) run.data_rev = CreateDataReverseComplement(*run.file1);
    // the progress dots follow the first file's lengths
    if (!quiet)
        run.progress = std::make_unique<Progress>(
            ComputeDotsTable(run.file1->chunk_count, run.file1->chunksize, settings.strand_mode), settings.strand_mode,
            settings.selected_chunk);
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

SearchRecords::SearchRecords(const RunRecord& run) : forward(InitFeature(run)), reverse(InitFeature(run)) {}

SearchRecords::~SearchRecords() {
    release_feature(forward);
    release_feature(reverse);
    release_result_list(result);
}

namespace {

// A chunk searched beside others joins the result in turn: the alignments,
// counters, messages and order of the sequential run. A chunk that met the -O
// limit without taking its turn with the counts before it (-c 1) is searched
// again in turn, on the run's own records.
void commit_in_sequence(const RunRecord& run, SearchRecords& records, ChunkSlot& s, int& searched_again) {
    if (found_as_in_turn(*records.forward, *records.reverse, *s.fwd, *s.rev, s.threshold, run.settings.max_output,
                         s.base_f, s.base_r)) {
        replay_slot_messages(s);
        fold_slot(records.result, s, records.forward, records.reverse);
    } else {
        ++searched_again;
        s.said_f.clear();
        s.said_r.clear();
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
    int searched_again = 0;
    if (at_once > 1 || (settings.selected_chunk == 0 && batches_form(run, chunks)))
        search_side_by_side(
            run, chunks, at_once, [&](ChunkSlot& s) { commit_in_sequence(run, records, s, searched_again); },
            records.forward, records.reverse);
    else
        for (int m : chunks) search_chunk(run, records.result, records.forward, records.reverse, m);
    // for the tests: how many query sequences were searched a second time
    int64_t count_again = 0;
    if (environment_number("TREVO_COUNT_SEARCHED_AGAIN", 1, 1, "switches (1: on)", count_again))
        emit(stderr, strprintf("query sequences searched again: %d\n", searched_again));
}

void order_result(const RunRecord& run, ResultList& result) {
    const int g = run.sort_keys.group;
    if (g == 4 || g == 6 || g == 8) reorder_blocks(run.sort_keys, result.head, result.tail, 1u << 30);
}
