/*
 * Builds the help screen on standard error and reports command-line errors in front of it. An
 * error goes from cmdline_error through emit_error, then either ends the process at once when an
 * error sink is set, or falls into usage, which prints its groups from top to bottom and ends the
 * process itself. The screen mixes fixed text, compile-time tables and limits, and the fields of
 * the Settings it is given, which it reads without changing. Neither function returns, so a caller
 * such as open_output_file needs no return or cleanup path after reporting.
 */
#include "cli/usage.h"

#include <cstdio>
#include <cstdlib>

#include "base/messages.h"
#include "base/settings.h"
#include "cli/presets.h"
#include "cli/seed_patterns.h"
#include "seeds/seed_set.h"

namespace {

// The field width pads the string on the left to 79 columns, so the breaks between option groups
// keep one width.
void separator(FILE* f) { std::fprintf(f, "%79s\n", ""); }

// One -M row: match, transversion, transition, gap open, gap extend.
long cell(int row, int column) { return kMatrixTable[row][column]; }

}  // namespace

// The defaults are read from s at the moment of the call, so they follow what was parsed before
// it: an error met after --sensitive shows 33 for -m, 6 for -i and 60 for -X. A new option needs
// its own entry here, since nothing in the screen is generated from the parser.
void usage(const Settings& s, int status) {
    FILE* f = stderr;
    std::fputs("*  usage:\n", f);
    std::fputs("  trevo [options] { file.mfas | file1.mfas file2.mfas }\n", f);
    std::fputs("      -h       display this Help screen\n", f);
    std::fputs(
        "      -d <int>    0 : Display alignment positions (kept for compatibility)\n"
        "                  1 : Display alignment positions + alignments + stats (default)\n"
        "                  2 : Display blast-like tabular output\n"
        "                  3 : Display light tabular output (better for post-processing)\n"
        "                  4 : Display BED file output\n"
        "                  5 : Display PSL file output\n",
        f);
    // The first six names follow the order of the -d codes above, so light stands for 3 and psl
    // for 5; a change to either list has to keep that order.
    std::fputs(
        "      --format <str> output format by name: positions, full, tabular, light, bed, psl\n"
        "                  (-d 0 to 5), or for other tools blast6, paf, maf, sam, bed6\n"
        "                  (these name each sequence by the first word of its header)\n"
        "      --dotplot <str> also draw the alignments in a dot plot (file ending .png or .svg)\n",
        f);
    std::fputs(
        "      --part <int>/<int> search only part I of N of the first file's sequences\n"
        "                  and write a part file for --merge (same inputs and options)\n"
        "      --merge <str>... write the output of the whole run from its N part files\n"
        "                  (every argument up to the next option is a part file)\n",
        f);
    std::fputs(
        "      -r <int>    0 : process forward (query) strand\n"
        "                  1 : process Reverse complement strand\n"
        "                  2 : process both forward and Reverse complement strands (default)\n",
        f);
    std::fputs("      -o <str> Output file\n", f);
    std::fputs("      -l       mask Lowercase regions (seed algorithm only)\n", f);
    std::fputs("      --mask   soft-mask repeats (tandem, low complexity, interspersed), then as -l\n", f);
    // These rows go through fputs, where a lone % is plain text. Moved into an fprintf format, "%
    // id" would be read as a conversion and would have to be written with %%.
    std::fputs(
        "      -s <int> Sort according to\n"
        "                  0 : alignment scores\n"
        "                  1 : entropy\n"
        "                  2 : mutual information (experimental)\n"
        "                  3 : both entropy and score\n"
        "                  4 : positions on the 1st file\n"
        "                  5 : positions on the 2nd file\n"
        "                  6 : alignment % id\n"
        "                  7 : 1st file sequence % id\n"
        "                  8 : 2nd file sequence % id\n",
        f);
    std::fputs(
        "                  10-18 : (0-8) + sort by first fasta chunks first\n"
        "                  20-28 : (0-8) + sort by second fasta chunks first\n"
        "                  30-38 : (0-8) + sort by both first/second chunks first\n",
        f);
    // Codes build on the earlier ranges while the last digit keeps naming the criterion: 42 sorts
    // as 12 does, first-file chunks first, and also orders the chunk results by criterion 2.
    std::fputs(
        "                  40-48 : (10-18) + sort chunk results with (0-8) criterion (first fasta file)\n"
        "                  50-58 : (20-28) + sort chunk results with (0-8) criterion (second fasta file)\n"
        "                  60-68 : (30-38) + sort chunk results with (0-8) criterion (first fasta file)\n"
        "                  70-75 : (30-38) + sort chunk results with (0-8) criterion (second fasta file)\n"
        "                  80-85 : (30-38) + sort chunk results with (0-8) criterion (both fasta files)\n",
        f);
    std::fputs("      -v       display the current Version\n", f);
    separator(f);

    // The -M table is fixed: it shows the predefined systems, not the current costs.
    std::fputs(
        "      -M <int> select a scoring Matrix (default 3):\n"
        "               [Match,Transversion,Transition],(Gopen,Gext)\n",
        f);
    // Rows are printed two to a line, 0 with 1 and then 2 with 3, and row 4 follows alone because
    // the count is odd. Column 3 of the table is skipped: the gap costs are read from columns 4
    // and 5. Adding a system means changing both this loop bound and the single row after it.
    for (int r = 0; r < 4; r += 2)
        std::fprintf(f, "               %2ld : [%3ld,%3ld,%3ld],(%3ld,%3ld)  %2ld : [%3ld,%3ld,%3ld],(%3ld,%3ld)\n",
                     static_cast<long>(r), cell(r, 0), cell(r, 1), cell(r, 2), cell(r, 4), cell(r, 5),
                     static_cast<long>(r + 1), cell(r + 1, 0), cell(r + 1, 1), cell(r + 1, 2), cell(r + 1, 4),
                     cell(r + 1, 5));
    std::fprintf(f, "               %2ld : [%3ld,%3ld,%3ld],(%3ld,%3ld)\n", 4L, cell(4, 0), cell(4, 1), cell(4, 2),
                 cell(4, 4), cell(4, 5));
    std::fputs(
        "      -C <int>[,<int>[,<int>[,<int>]]]\n"
        "               reset match/mismatch/transistion/other Costs (penalties)\n"
        "               you can also give the 16 values of matrix (ACGT order)\n",
        f);
    std::fputs("      -G <int>,<int> reset Gap opening/extension penalties\n", f);
    std::fputs("      -L <real>,<real> reset Lambda and K parameters of Gumbel law\n", f);
    std::fputs(
        "      --calibrate  measure gapped Lambda and K on random sequences of the run's\n"
        "               scoring and composition, for E-values and bit scores (cached)\n",
        f);
    // The casts to long here and below make each argument match %ld whatever integer type the
    // field has; a mismatch in a variadic call is undefined behaviour.
    std::fprintf(f, "      -X <int>  Xdrop threshold score (default %ld)\n", static_cast<long>(s.xdrop));
    // Two significant digits are kept, so 0.001 prints as such, while 100 prints as 1e+02.
    std::fprintf(f, "      -E <int>  E-value threshold (default %1.2g)\n", s.evalue);
    // The upper bound of 6 is the entropy in bits of 64 equally frequent trinucleotides, log2(64).
    std::fprintf(f,
                 "      -e <real> low complexity filter :\n"
                 "                minimal allowed Entropy of trinucleotide distribution\n"
                 "                ranging between 0 (no filter) and 6 (default %1.2f)\n",
                 s.min_entropy);
    separator(f);

    std::fprintf(f, "      -O <int> limit number of Output alignments (default %ld)\n",
                 static_cast<long>(s.max_output));
    std::fprintf(f, "      -N <int> the N best alignments per query sequence (default %ld: all)\n",
                 static_cast<long>(s.max_per_query));
    // Sequences count from 1, as calibrate_statistics shows by reading chunksize[selected_chunk -
    // 1]; that leaves 0 free to mean the whole file.
    std::fprintf(f,
                 "      -S <int> Select sequence from the first multi-fasta file (default %ld)\n"
                 "                 * use 0 to select the full first multi-fasta file\n",
                 static_cast<long>(s.selected_chunk));
    std::fprintf(f,
                 "      -T <int> forbid aligning too close regions (e.g. Tandem repeats)\n"
                 "               valid for single sequence comparison only (default %ld bp)\n",
                 static_cast<long>(s.tandem_distance));
    separator(f);

    // The limit comes from kMaxSeeds, the constant parse_seed_patterns checks against, so the
    // screen and the check stay in step.
    std::fprintf(f,
                 "      -p <str> seed Pattern(s)\n"
                 "                 * use '#' for match\n"
                 "                 * use '@' for match or transition\n"
                 "                 * use '-' or '_' for joker\n"
                 "                 * use ',' for seed separator (max: %ld seeds)\n"
                 "                 - example with one seed :\n"
                 "                    trevo file.fas -p  \"#@#--##--#-##@#\"\n"
                 "                 - example with two complementary seeds :\n"
                 "                    trevo file.fas -p \"##-#-#@#-##@-##,##@#--@--##-#--###\"\n",
                 static_cast<long>(kMaxSeeds));
    // The opening quote is written here and the closing one by the last round of the loop, in
    // place of a comma: seeds ## and #@# give "##,#@#". The list therefore needs at least one
    // pattern, which parse_seed_patterns ensures for its own result. After a -p the seeds appear
    // as stored, ordered by span, and a -p that fails its checks leaves the earlier ones on show.
    std::fputs("                 (default  \"", f);
    for (size_t i = 0; i < s.seed_patterns.size(); ++i)
        std::fprintf(f, "%s%c", s.seed_patterns[i].c_str(), i + 1 == s.seed_patterns.size() ? '"' : ',');
    std::fputs(")\n", f);
    std::fprintf(f, "      -c <int> seed hit Criterion : 1 or 2 seeds to consider a hit (default %ld)\n",
                 static_cast<long>(s.hit_criterion));
    separator(f);

    std::fprintf(f,
                 "      -t <real> Trim out over-represented seeds codes\n"
                 "                ranging between 0.0 (no trim) and +inf (default %1.2g)\n",
                 s.trim);
    // In an fprintf format %% prints one percent sign, so a value of 5 shows as 5%.
    std::fprintf(f, "      -a <int> statistical tolerance Alpha (%%) (default %ld%%)\n", static_cast<long>(s.alpha));
    std::fprintf(f, "      -i <int> Indel rate (%%)                  (default %ld%%)\n",
                 static_cast<long>(s.indel_rate));
    std::fprintf(f, "      -m <int> Mutation rate (%%)               (default %ld%%)\n",
                 static_cast<long>(s.mutation_rate));
    separator(f);

    std::fprintf(f,
                 "      -W <int>,<int> Window <min,max> range for post-processing and grouping\n"
                 "                     alignments (default <%ld,%ld>)\n",
                 static_cast<long>(s.window_min), static_cast<long>(s.window_max));
    std::fprintf(f,
                 "      -w <real> Window size coefficient for post-processing and grouping\n"
                 "                alignments (default %g)\n"
                 "                NOTE : -w 0 disables post-processing\n",
                 s.window_coef);
    separator(f);

    // The table ends at the entry with a null name, so a new preset shows up here without any
    // change. The string returned by preset_expansion is a temporary that lives until the end of
    // the full expression, which keeps c_str() valid during the call.
    for (const Preset* p = all_presets(); p->name; ++p)
        std::fprintf(f, "      %s %s\n                  %s\n", p->name, p->purpose, preset_expansion(*p).c_str());
    std::fputs("                  (a preset is the options it stands for: options after it override it)\n", f);
    separator(f);

    std::fputs(
        "      --threads <int> number of threads that compute at once (default: every\n"
        "               processor the process may run on; 1: the sequential run)\n"
        "      TREVO_THREADS=<int> (environment) number of processors to use\n"
        "               (default: all the process may run on; 1: the sequential run)\n"
        "               (--threads wins over it)\n"
        "      --memory <size> memory the run plans within, e.g. 800M or 4G (default:\n"
        "               3/4 of the physical or cgroup memory, 1/2 of ulimit -v)\n",
        f);
    // usage is declared [[noreturn]], so control must not come back from this call.
    end_process(status);
}

// The message is emitted before the screen, and parts is joined by concatenation rather than used
// as a format here, so a % in a file name or pattern is not expanded at this step. Both paths end
// with status 1.
void cmdline_error(const Settings& s, const std::string& parts) {
    emit_error("** ERROR:\n  " + parts + "\n");
    if (error_sink()) end_process(1);  // the caller keeps the message, without the screen
    usage(s, 1);
}
