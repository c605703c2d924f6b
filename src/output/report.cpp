/*
 * Prints a run's settings and its counters as plain text on standard error, apart from alignments
 * written to standard output. One function describes the input files, seeds and costs; the other
 * prints the statistical parameters, the work counters per strand and the time per phase. Both
 * only read the run record, and small helpers keep the forward, reverse and total columns in one
 * layout. A null file or strand is shown as zeros.
 */
#include "output/report.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "base/settings.h"
#include "base/strand_counters.h"
#include "records/run_record.h"
#include "seeds/seed_set.h"
#include "sequence/seqfile.h"
#include "stats/scoring.h"

// GC content in percent of file row `row` (0 first file, 1 second file).
static double gc_percent(const RunRecord& run, int row) {
    // Without a frequency table the report shows 0% instead of reading through a null pointer.
    if (!run.background_freq) return 0.0;
    // Columns 1 and 2 together make the GC share as a fraction: 0.2 and 0.3 give 50.
    return 100.0 * (run.background_freq[row][1] + run.background_freq[row][2]);
}

// Accepts a run whose first file is null: the chunk count and sizes then print as 0.
static void describe_first_file(const RunRecord& run, FILE* out) {
    const Settings& settings = run.settings;
    const SeqFile* f = run.file1;
    long chunks = f ? f->chunk_count : 0;
    long total = f ? static_cast<long>(f->total) : 0;
    // selected_chunk counts from 1, with 0 for the whole file.
    int k = settings.selected_chunk;
    if (k == 0) {
        std::fprintf(out, "\"%s\", %ld chunk(s), (overall size : %ld bp, GC: %2.2f%%)\n", settings.file_name[0].c_str(),
                     chunks, total, gc_percent(run, 0));
    } else {
        // Chunk 3 is chunksize[2]; the test keeps a number beyond the last chunk from indexing
        // past the array, and size 0 is printed for it.
        long size = (f && k <= f->chunk_count) ? f->chunksize[k - 1] : 0;
        std::fprintf(out, "\"%s\", %ld chunk(s), selected chunk: %ld (size : %ld bp, GC: %2.2f%%)\n",
                     settings.file_name[0].c_str(), chunks, static_cast<long>(k), size, gc_percent(run, 0));
    }
}

// Shows the run record as it stands at the call, so settings and seeds must be final before it.
void display_parameters(const RunRecord& run) {
    FILE* out = stderr;
    const Settings& s = run.settings;
    const SeedSet& seeds = run.seeds;
    std::fputs("\n", out);
    std::fputs("-------------------------------------------------------------------------------\n", out);
    // With a single input file only the first is described; file_name[1] is read in the other
    // branch alone.
    if (s.file_count < 2) {
        std::fputs("  DNA file : ", out);
        describe_first_file(run, out);
    } else {
        std::fputs("  first DNA file : ", out);
        describe_first_file(run, out);
        std::fputs("  second DNA file : ", out);
        const SeqFile* f = run.file2;
        std::fprintf(out, "\"%s\"  %ld chunk(s), (overall size : %ld bp,  GC: %2.2f%%)\n\n", s.file_name[1].c_str(),
                     f ? static_cast<long>(f->chunk_count) : 0L, f ? static_cast<long>(f->total) : 0L,
                     gc_percent(run, 1));
    }
    std::fputs("* Parameters\n", out);
    for (int i = 0; i < seeds.count(); ++i)
        std::fprintf(out, "  seed[%ld]: pattern = \"%s\", weight = %ld bits, span = %ld bases\n", static_cast<long>(i),
                     seeds[i].motif.c_str(), static_cast<long>(seeds[i].weight), static_cast<long>(seeds[i].span));
    // The second number, labelled mismatch, is the transversion cost. The casts make each argument
    // fit %ld whatever integer type the field has.
    std::fprintf(out, " original substitution costs (match,mismatch,transition,other) = %ld,%ld,%ld,%ld\n",
                 static_cast<long>(s.match_cost), static_cast<long>(s.transversion_cost),
                 static_cast<long>(s.transition_cost), static_cast<long>(s.other_cost));
    // One line for each row i, with j running over the columns; the comma goes before every entry
    // but the first, so no row ends in one.
    for (int i = 0; i < 4; ++i) {
        std::fputs("\t", out);
        for (int j = 0; j < 4; ++j) {
            if (j) std::fputs(",", out);
            std::fprintf(out, "%2ld", static_cast<long>(s.score_matrix[i][j]));
        }
        std::fputs("\n", out);
    }
    std::fprintf(out, "  gap costs (open,extend) = %ld,%ld\n", static_cast<long>(s.gap_open),
                 static_cast<long>(s.gap_extend));
    std::fprintf(out, "  x-drop cost = %ld\n", static_cast<long>(s.xdrop));
    std::fprintf(out, "  mutation rate = %ld%%\n", static_cast<long>(s.mutation_rate));
    std::fprintf(out, "  indels rate = %ld%%\n", static_cast<long>(s.indel_rate));
    std::fprintf(out, "  tolerance  = %ld%%\n", static_cast<long>(s.alpha));
}

// A strand that did not run may be passed as nullptr; it reads as all zeros.
static const StrandCounters& or_zero(const StrandCounters* f) {
    // Static storage zeroes the counters and keeps the object alive after the return, so the
    // reference stays valid.
    static const StrandCounters zero;
    return f ? *f : zero;
}

// The total is added in 64 bits before the cast to long. Callers pad the labels to one width so
// that the columns line up.
static void counter_line(FILE* out, const char* label, int64_t f, int64_t r) {
    std::fprintf(out, "  %s =   f:%9ld   r:%9ld   total:%9ld \n", label, static_cast<long>(f), static_cast<long>(r),
                 static_cast<long>(f + r));
}

// Times are kept in microseconds and shown in seconds; the share of a phase is
// truncated, so a run with no measured time shows 0%.
static void time_line(FILE* out, const char* label, int64_t f, int64_t r, double all_seconds) {
    // The added microsecond prevents a division by zero. It also pulls exact shares slightly down:
    // 2 s out of 4 s comes out just under 50 and prints as 49%.
    double fs = static_cast<double>(f) / 1e6;
    double rs = static_cast<double>(r) / 1e6;
    double share = 100.0 * (fs + rs) / (all_seconds + 1e-6);
    std::fprintf(out, "  %s cpu-time =   f:%8.2fs   r:%8.2fs   total:%8.2fs [%ld%%]\n", label, fs, rs, fs + rs,
                 static_cast<long>(std::trunc(share)));
}

// forward and reverse may each be null; after or_zero the rest of the function works on references
// and needs no further test.
void display_statistics(const RunRecord& run, const StrandCounters* forward, const StrandCounters* reverse,
                        long seconds) {
    FILE* out = stderr;
    const Settings& s = run.settings;
    const StrandCounters& f = or_zero(forward);
    const StrandCounters& r = or_zero(reverse);

    std::fputs("* Statistical parameters\n", out);
    std::fprintf(out, "  lambda = %g\n", s.lambda);
    std::fprintf(out, "  K      = %g\n", s.K);
    // A gapped_lambda above 0 marks a calibrated run; otherwise these two lines are left out.
    if (s.gapped_lambda > 0) {
        // --calibrate: the values of the E-values and bit scores, beside the ungapped ones
        std::fprintf(out,
                     "  calibrated lambda = %g (standard error %.2g, fitted on %d alignments of random sequences)\n",
                     s.gapped_lambda, s.gapped_lambda_se, s.gapped_sample);
        std::fprintf(out, "  calibrated K      = %g (%s)\n", s.gapped_K, s.calibration_source.c_str());
    }
    std::fprintf(out, "  rho    = %ld\n", static_cast<long>(s.rho));
    std::fprintf(out, "  delta  = %ld\n", static_cast<long>(s.delta));

    // One strand block only: a second block of never-updated zero counters tells nothing.
    std::fputs("  ----\n", out);
    counter_line(out, "# keys removed    ", f.keys_removed, r.keys_removed);
    std::fputs("  -\n", out);
    counter_line(out, "# single hit      ", f.single_hits, r.single_hits);
    // These two counts are printed for hit criterion 1 alone, which also changes the label of the
    // chain time below.
    if (s.hit_criterion == 1) {
        counter_line(out, "# single hit tests", f.single_hit_tests, r.single_hit_tests);
        counter_line(out, "# single hit ext.s", f.single_hit_exts, r.single_hit_exts);
    }
    counter_line(out, "# chains built    ", f.chains_built, r.chains_built);
    counter_line(out, "# align. tested   ", f.align_tested, r.align_tested);
    counter_line(out, "# align. detected ", f.align_detected, r.align_detected);
    std::fputs("  -\n", out);
    counter_line(out, "# grouping tests  ", f.grouping_tests, r.grouping_tests);
    counter_line(out, "# align. linked   ", f.align_linked, r.align_linked);
    counter_line(out, "# align. postpros ", f.align_postpros, r.align_postpros);
    std::fputs("  ----\n", out);

    const int64_t times[8] = {f.time_preproc, f.time_chain, f.time_align, f.time_postpro,
                              r.time_preproc, r.time_chain, r.time_align, r.time_postpro};
    double all = 0;
    // The base of the percentages is the sum of the eight phase times over both strands, not the
    // real time, so the truncated shares add up to at most 100%.
    for (int64_t t : times) all += static_cast<double>(t) / 1e6;
    time_line(out, "pre-proc.", f.time_preproc, r.time_preproc, all);
    time_line(out, s.hit_criterion == 1 ? "ch./h.(+)" : "chain.(+)", f.time_chain, r.time_chain, all);
    time_line(out, "align.(-)", f.time_align, r.time_align, all);
    time_line(out, "post-pro.", f.time_postpro, r.time_postpro, all);

    std::fprintf(out, "     real-time spent = %ds\n", static_cast<int>(seconds));
}
