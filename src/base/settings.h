// The settings record, in two parts: what the user set (every option with its
// default, the seed patterns, the substitution table they give, the inputs) and
// what a search derives from it at its start (the chaining distances, the table
// corrected for the files' composition, lambda and K, the calibration's). The
// command line and the library fill the first; one step (derive_settings,
// stats/derived_settings.h) fills the second from it for both. A search copies
// the whole into its run record and reads it only from there, read-only; what
// changes while it runs (progress, work stock, processors) lives in the run
// record beside it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The 32 x 32 substitution table over the letter codes, first-file code by
// second-file code. The kernels read it through row pointers (rows(), or row 0
// as one table of 32 x 32 scores); copies are deep.
class ScoreMatrix {
public:
    ScoreMatrix() { point_rows(); }
    ScoreMatrix(const ScoreMatrix& other) : cells_(other.cells_) { point_rows(); }
    ScoreMatrix& operator=(const ScoreMatrix& other) {
        cells_ = other.cells_;
        return *this;
    }
    int* operator[](int i) { return rows_[i]; }
    const int* operator[](int i) const { return rows_[i]; }
    int* const* rows() const { return rows_.data(); }
    bool operator==(const ScoreMatrix& other) const { return cells_ == other.cells_; }

private:
    void point_rows() {
        for (int i = 0; i < 32; ++i) rows_[i] = cells_.data() + 32 * i;
    }
    std::array<int, 32 * 32> cells_{};
    std::array<int*, 32> rows_{};
};

// What the user set: the options with their defaults, the seed patterns, the
// substitution table the options give, the inputs named. Only the reading of
// options (and the environment a search reads at its start) writes it.
struct UserSettings {
    // Every default, the default seeds and the substitution table of -M 3.
    UserSettings();
    bool operator==(const UserSettings&) const = default;

    int format = 1;  // -d or --format: a row id of the output stage's format table (1: -d 1)
    int strand_mode = 2;
    bool mask_lowercase = false;
    bool cs_tag = false;        // --cs: PAF and SAM records end with the cs difference string
    bool mask_repeats = false;  // --mask: repeats made lowercase before the search (with -l)
    int sort_code = 70;
    std::string output_name;               // -o file name, empty for standard output
    FILE* output_file = nullptr;           // opened once the whole command line is read
    std::string dotplot_name;              // --dotplot file, empty for none
    int part_index = 0;                    // --part I/N: I, 0 for a whole run
    int part_count = 0;                    // N
    std::vector<std::string> merge_files;  // --merge part files, empty for none
    bool calibrate = false;                // --calibrate: gapped statistics measured on random sequences
    std::string command_line;              // as typed (without --merge and its part files), for SAM's @PG
    int thread_count = 0;                  // --threads, 0 when not given
    int64_t memory_budget = 0;             // --memory in bytes, 0 for the default share of the machine's
    // the length of a split scan's segments (TREVO_SCAN_SEGMENT): 0 never
    // splits, -1 lets the scan choose from the sequence and the processors
    int scan_segment = -1;
    int tandem_distance = 16;
    int max_output = 1000000;
    int max_per_query = 0;  // -N: each query sequence's best alignments reported, 0 for all
    int selected_chunk = 0;
    int matrix_index = 3;
    int match_cost = 5;
    int transversion_cost = -4;
    int transition_cost = -3;
    int other_cost = -4;
    int gap_open = -16;
    int gap_extend = -4;
    int xdrop = 25;
    double evalue = 10;
    // -L: lambda and K as given, -1 when the search derives them
    double given_lambda = -1;
    double given_K = -1;
    int window_min = 64;
    int window_max = 65536;
    double window_coef = 16;
    int hit_criterion = 2;
    double min_entropy = 2.8;
    double trim = 0.001;
    int mutation_rate = 25;
    int alpha = 5;
    int indel_rate = 8;

    // seed patterns in table order (increasing span, jokers as '-'); seeds/
    // builds their shapes
    std::vector<std::string> seed_patterns = {"###-#@-##@##", "###--#-#--#-###"};

    // The substitution table the options give (-M, -C, -q), the largest cost
    // any of them gave, and whether it was given cell by cell (then never
    // corrected for composition).
    ScoreMatrix matrix;
    int max_abs_cost = 0;
    bool full_matrix = false;

    // the inputs: their number and names
    int file_count = 0;
    std::string file_name[2];
};

// What a search derives from the user's settings at its start, in one step
// (derive_settings), and what --calibrate measures then: read-only for every
// stage after.
struct DerivedSettings {
    bool operator==(const DerivedSettings&) const = default;

    // the rates as fractions, and the chaining distances they give with the
    // first seed: the diagonal drift rho, the band delta, the reach
    double mutation_ratio = 0, indel_ratio = 0, alpha_ratio = 0;
    int rho = 0;
    int delta = 0;
    int chain_reach = 0;
    // The table searched with: the given one, corrected for the files'
    // composition unless given cell by cell.
    ScoreMatrix score_matrix;
    // The ungapped lambda and K: those of -L, else the composition's.
    double lambda = -1;
    double K = -1;
    // The gapped lambda and K of --calibrate (0 when not calibrated), the standard
    // error of that lambda, the number of random alignments it was fitted on and
    // where the sample came from (measured, or the cache file).
    double gapped_lambda = 0, gapped_K = 0, gapped_lambda_se = 0;
    int gapped_sample = 0;
    std::string calibration_source;

    // The lambda and K of E-values, bit scores and the -E threshold: the gapped ones
    // once calibrated, else the ungapped ones.
    double evalue_lambda() const { return gapped_lambda > 0 ? gapped_lambda : lambda; }
    double evalue_K() const { return gapped_lambda > 0 ? gapped_K : K; }
};

// Both parts of a search's settings. Made by default, its searched table is the
// given one (a search derives it again from the composition).
struct Settings : UserSettings, DerivedSettings {
    Settings() { score_matrix = matrix; }
    const UserSettings& user() const { return *this; }
    const DerivedSettings& derived() const { return *this; }
};

// The predefined scoring systems of -M: match, transversion, transition, other,
// gap open, gap extend.
extern const int kMatrixTable[5][6];

// Rebuilds the given table (matrix) from the four costs.
void build_matrix_from_costs(UserSettings& s);

// Rebuilds the given table from sixteen A/C/G/T values, row-major, first-sequence
// letter by second-sequence letter.
void build_matrix_from_values(UserSettings& s, const int values[16]);
