#include "cli/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory_limits.h"
#include "base/messages.h"
#include "base/settings.h"
#include "cli/cost_list.h"
#include "cli/presets.h"
#include "cli/seed_patterns.h"
#include "cli/usage.h"
#include "output/dotplot.h"
#include "output/format_table.h"

namespace {

[[noreturn]] void fail(const Settings& s, const char* opt, const char* text) {
    cmdline_error(s, std::string("\"") + opt + "\"" + text);
}

// Advances index to the value of argv[index]; the value is the next argument
// whatever it starts with, so negative numbers can be given.
const char* take_value(const Settings& s, int argc, char** argv, int& index, const char* missing) {
    if (index + 1 >= argc) fail(s, argv[index], missing);
    return argv[++index];
}

// Base-10, leading blanks and a sign accepted. The value must be a number to its
// last character: a forgotten value would otherwise read a file name as 0.
void read_int(const Settings& s, int argc, char** argv, int& index, int& dest, long low, long high) {
    const char* opt = argv[index];
    const char* value = take_value(s, argc, argv, index, " found without argument");
    errno = 0;
    char* end;
    long v = std::strtol(value, &end, 10);
    if (errno == ERANGE || end == value || *end != '\0')
        fail(s, opt, " is not followed by an integer or by an integer outside the range");
    if (v < low || v > high) fail(s, opt, " is followed by an integer outside the range");
    dest = static_cast<int>(v);
}

// Read whole, like integers. An underflow is not an error: it reads as the tiny
// or zero value and meets the bounds. A NaN lies in no range.
void read_real(const Settings& s, int argc, char** argv, int& index, double& dest, double low, double high) {
    const char* opt = argv[index];
    const char* value = take_value(s, argc, argv, index, " found without argument");
    errno = 0;
    char* end;
    double v = std::strtod(value, &end);
    if ((errno == ERANGE && std::fabs(v) == HUGE_VAL) || end == value || *end != '\0')
        fail(s, opt, " is not followed by a double");
    if (!(v >= low && v <= high)) fail(s, opt, " is followed by a double outside the range");
    dest = v;
}

// "<int>,<int>" as "%ld,%ld" reads it: blanks may precede each number, the comma
// must follow the first number at once, and the second ends the value.
// An overflowing number reads as LONG_MAX or LONG_MIN and fails the bounds.
void read_pair(const Settings& s, int argc, char** argv, int& index, int& dest1, long low1, long high1, int& dest2,
               long low2, long high2) {
    const char* opt = argv[index];
    const char* value = take_value(s, argc, argv, index, " found without argument");
    char* end1;
    long a = std::strtol(value, &end1, 10);
    char* end2 = end1;
    long b = 0;
    if (end1 != value && *end1 == ',') b = std::strtol(end1 + 1, &end2, 10);
    if (end1 == value || *end1 != ',' || end2 == end1 + 1 || *end2 != '\0')
        fail(s, opt, " is not followed by an <int>,<int>");
    if (a < low1 || a > high1 || b < low2 || b > high2) fail(s, opt, " is followed by integers  outside the range");
    dest1 = static_cast<int>(a);
    dest2 = static_cast<int>(b);
}

// "I/N" of --part: two whole numbers around a slash, 1 <= I <= N <= kMaxParts.
void read_part(Settings& s, int argc, char** argv, int& index) {
    constexpr long kMaxParts = 1000000;
    const char* opt = argv[index];
    const char* value = take_value(s, argc, argv, index, " found without argument");
    errno = 0;
    char* end1;
    long i = std::strtol(value, &end1, 10);
    char* end2 = end1;
    long n = 0;
    if (end1 != value && *end1 == '/') n = std::strtol(end1 + 1, &end2, 10);
    if (errno == ERANGE || end1 == value || *end1 != '/' || end2 == end1 + 1 || *end2 != '\0')
        fail(s, opt, " is not followed by an <int>/<int> (part I of N)");
    if (n < 1 || n > kMaxParts || i < 1 || i > n)
        fail(s, opt, " is followed by integers outside the range (1 <= I <= N <= 1000000)");
    s.part_index = static_cast<int>(i);
    s.part_count = static_cast<int>(n);
}

// Every argument after --merge up to the next option names a part file.
void read_merge_files(Settings& s, int argc, char** argv, int& index) {
    const char* opt = argv[index];
    const size_t before = s.merge_files.size();
    while (index + 1 < argc && argv[index + 1][0] != '-') s.merge_files.push_back(argv[++index]);
    if (s.merge_files.size() == before) fail(s, opt, " found without part file");
}

// "<real>,<real>" as "%lf,%lf" reads it, the second number ending the value.
void read_lambda_k(Settings& s, int argc, char** argv, int& index) {
    const char* opt = argv[index];
    const char* value = take_value(s, argc, argv, index, " found without argument");
    char* end1;
    double l = std::strtod(value, &end1);
    char* end2 = end1;
    double k = 0;
    if (end1 != value && *end1 == ',') k = std::strtod(end1 + 1, &end2);
    if (end1 == value || *end1 != ',' || end2 == end1 + 1 || *end2 != '\0')
        fail(s, opt, " is not followed by an <real>,<real>");
    if (!(l >= 1e-9 && l <= 1e9 && k >= 1e-9 && k <= 1e9)) fail(s, opt, " is followed by integers outside the range");
    s.given_lambda = l;
    s.given_K = k;
}

struct IntOption {
    const char* short_name;
    const char* long_name;
    int Settings::*dest;
    long low, high;
};

struct RealOption {
    const char* short_name;
    const char* long_name;
    double Settings::*dest;
    double low, high;
};

constexpr long kIntMax = 2147483647L;

const IntOption kIntOptions[] = {
    {"-r", "--reverse", &Settings::strand_mode, 0, 2},
    {"-T", "--Tandems", &Settings::tandem_distance, 0, kIntMax},
    {"-O", "--nbO", &Settings::max_output, 1, kIntMax},
    {"-N", "--max-per-query", &Settings::max_per_query, 0, kIntMax},
    {"-S", "--nbs", &Settings::selected_chunk, 0, kIntMax},
    {"-X", "--Xdrop", &Settings::xdrop, 0, 100},
    {"-c", "--hitcriterion", &Settings::hit_criterion, 1, 2},
    {"-m", "--mutations", &Settings::mutation_rate, 0, 99},
    {"-a", "--alpha", &Settings::alpha, 1, 99},
    {"-i", "--indels", &Settings::indel_rate, 0, 100},
};

const RealOption kRealOptions[] = {
    {"-E", "--Expectation", &Settings::evalue, 1e-100, 1e10},
    {"-w", "--window", &Settings::window_coef, 0, 1e16},
    {"-e", "--entropy", &Settings::min_entropy, 0, 6},
    {"-t", "--trim", &Settings::trim, 0, 1e100},
};

bool is(const char* arg, const char* short_name, const char* long_name) {
    return std::strcmp(arg, short_name) == 0 || std::strcmp(arg, long_name) == 0;
}

void make_non_positive(int& v) { v = -std::abs(v); }

// "--name=value": the option is read as "--name" followed by "value" in its own
// argument, then index is moved back to the arguments the caller gave.
void parse_joined_value(Settings& s, int argc, char** argv, int& index, const char* equals) {
    std::string name(argv[index], static_cast<size_t>(equals - argv[index]));
    std::string value(equals + 1);
    std::vector<char*> split(argv, argv + index);
    split.push_back(name.data());
    split.push_back(value.data());
    split.insert(split.end(), argv + index + 1, argv + argc);
    int at = index;
    parse_option(s, static_cast<int>(split.size()), split.data(), at);
    if (at == index) cmdline_error(s, "\"" + name + "\" takes no value : \"" + argv[index] + "\"");
    index = at - 1;  // the value was part of argv[index]
}

}  // namespace

void parse_option(Settings& s, int argc, char** argv, int& index) {
    const char* opt = argv[index];
    if (opt[0] == '-' && opt[1] == '-')
        if (const char* equals = std::strchr(opt, '=')) {
            parse_joined_value(s, argc, argv, index, equals);
            return;
        }

    for (const IntOption& o : kIntOptions)
        if (is(opt, o.short_name, o.long_name)) {
            read_int(s, argc, argv, index, s.*o.dest, o.low, o.high);
            return;
        }
    for (const RealOption& o : kRealOptions)
        if (is(opt, o.short_name, o.long_name)) {
            read_real(s, argc, argv, index, s.*o.dest, o.low, o.high);
            return;
        }

    if (is(opt, "-d", "--display")) {
        int number = 0;
        read_int(s, argc, argv, index, number, INT_MIN, INT_MAX);
        const int format = format_by_display_number(number);
        if (format < 0) fail(s, opt, " is followed by an integer outside the range");
        s.format = format;
    } else if (is(opt, "-h", "--help")) {
        usage(s, 0);
    } else if (is(opt, "-v", "--version")) {
        std::fputs("version 1.14\n", stderr);
        end_process(0);
    } else if (is(opt, "-l", "--lowercase")) {
        s.mask_lowercase = true;
    } else if (std::strcmp(opt, "--cs") == 0) {
        s.cs_tag = true;
    } else if (std::strcmp(opt, "--mask") == 0) {
        s.mask_repeats = true;
        s.mask_lowercase = true;
    } else if (is(opt, "-s", "--sort")) {
        read_int(s, argc, argv, index, s.sort_code, 0, 89);
        if (s.sort_code % 10 == 9) fail(s, opt, " is followed by integers outside the range");
    } else if (is(opt, "-o", "--output")) {
        // Only the name is kept here: the file is created once the inputs are
        // known, so that it can never truncate one of them.
        const char* name = take_value(s, argc, argv, index, " found without filename");
        // An empty name can't be created, and would read as "no -o" later.
        if (*name == '\0') cmdline_error(s, "Can't create file \"\"");
        // "-" is standard output, as for the tools alignments are piped to
        s.output_name = std::strcmp(name, "-") == 0 ? "" : name;
    } else if (is(opt, "-M", "--Matrix")) {
        read_int(s, argc, argv, index, s.matrix_index, 0, 4);
        const int* row = kMatrixTable[s.matrix_index];
        s.match_cost = row[0];
        s.transversion_cost = row[1];
        s.transition_cost = row[2];
        s.other_cost = row[3];
        s.gap_open = row[4];
        s.gap_extend = row[5];
        s.full_matrix = false;
        build_matrix_from_costs(s);
    } else if (is(opt, "-C", "--Costs")) {
        const char* value = take_value(s, argc, argv, index, " found without argument");
        parse_cost_list(s, opt, value);
    } else if (is(opt, "-G", "--Gaps")) {
        read_pair(s, argc, argv, index, s.gap_open, -100000, 100000, s.gap_extend, -100000, 100000);
        if (s.gap_open > 0 || s.gap_extend > 0) {
            warning("gaps costs are converted into negative values");
            make_non_positive(s.gap_open);
            make_non_positive(s.gap_extend);
        }
    } else if (is(opt, "-L", "--Lambda")) {
        read_lambda_k(s, argc, argv, index);
    } else if (is(opt, "-W", "--Windows")) {
        read_pair(s, argc, argv, index, s.window_min, 0, kIntMax, s.window_max, 0, kIntMax);
    } else if (is(opt, "-p", "--pattern")) {
        const char* value = take_value(s, argc, argv, index, " found without motif");
        parse_seed_patterns(s, opt, value);
    } else if (const Preset* preset = find_preset(opt)) {
        apply_preset(s, *preset);
    } else if (std::strcmp(opt, "--format") == 0) {
        const char* value = take_value(s, argc, argv, index, " found without format name");
        const int format = format_by_name(value);
        if (format < 0)
            cmdline_error(s,
                          std::string("\"--format\" is followed by \"") + value + "\", not one of " + format_names());
        s.format = format;
    } else if (std::strcmp(opt, "--threads") == 0) {
        read_int(s, argc, argv, index, s.thread_count, 1, kIntMax);
    } else if (std::strcmp(opt, "--memory") == 0) {
        const char* value = take_value(s, argc, argv, index, " found without a size");
        if (!parse_memory_size(value, s.memory_budget)) fail(s, opt, " is not followed by a size such as 800M or 4G");
    } else if (std::strcmp(opt, "--calibrate") == 0) {
        s.calibrate = true;
    } else if (std::strcmp(opt, "--dotplot") == 0) {
        const char* name = take_value(s, argc, argv, index, " found without filename");
        if (dotplot_kind(name) == DotplotKind::none)
            cmdline_error(s, std::string("\"--dotplot\" file \"") + name + "\" must end in .png or .svg");
        s.dotplot_name = name;
    } else if (std::strcmp(opt, "--part") == 0) {
        read_part(s, argc, argv, index);
    } else if (std::strcmp(opt, "--merge") == 0) {
        read_merge_files(s, argc, argv, index);
    } else {
        fail(s, opt, " is not a valid argument");
    }
}
