// Every command-line error: its exact message, then the usage screen, status 1.
#include <gtest/gtest.h>

#include "base/settings.h"
#include "cli_harness.h"

namespace {

// n one-letter seeds, with `tail` after them.
std::vector<std::string> many_seeds(int n, const std::string& tail = "") {
    // The string starts with one seed and the loop adds n - 1 more, so many_seeds(33) is 33 "#"
    // joined by 32 commas, one seed above the 32 that are accepted. An n below 1 still gives one
    // seed.
    std::string v = "#";
    for (int i = 1; i < n; ++i) v += ",#";
    // The tail becomes part of the pattern value, not a separate argument. With n = 32 and tail
    // "," the value ends in an empty 33rd seed, and the row expects the complaint about too many
    // seeds, not the one about an empty seed.
    return {"-p", v + tail};
}

// Counts down its own copy of n, so zero or a negative n gives an empty string. The weight row
// uses repeat("#_", 14) + "@": 14 "#" at 2 bits each, nothing for the "_", and 1 bit for the "@"
// make 29, one bit over the limit of 28.
std::string repeat(const std::string& s, int n) {
    std::string out;
    while (n-- > 0) out += s;
    return out;
}

// One failing command line and the text it must produce. The message quotes the option as it was
// typed, so short and long spellings of one option need different text; for a joined value such as
// --threads=two only the part before the equals sign is quoted.
struct ErrorRow {
    // Holds the arguments without the program name, which parse_all puts in front. An earlier
    // option may be valid: in "-X", "3", "--Xdrop" the first one parses and the second one fails
    // for want of a value.
    std::vector<std::string> args;
    // Plain text, not a regular expression. Its blanks count: some messages start with a blank or
    // " -", and the pair reader's range message has two blanks before "outside".
    std::string message;  // the parts written after "** ERROR:\n  "
};

// The rows fix which check speaks first as well as the wording. For -S, 2147483648 is one above
// the largest int and counts as out of range, while the twenty-digit value of -T counts as no
// integer at all; the pair reader of --Windows reports the same twenty digits as out of range. For
// -s, 90 fails the bounds of the whole number, whereas 19 and 89 pass them and fail on a digit,
// which gives "integers" in place of "an integer". The array is filled by calls to many_seeds and
// repeat, so both must be defined above it.
const ErrorRow kErrorRows[] = {
    // value missing at the end of the command line
    {{"-d"}, "\"-d\" found without argument"},
    {{"-X", "3", "--Xdrop"}, "\"--Xdrop\" found without argument"},
    {{"-E"}, "\"-E\" found without argument"},
    {{"-G"}, "\"-G\" found without argument"},
    {{"-W"}, "\"-W\" found without argument"},
    {{"-C"}, "\"-C\" found without argument"},
    {{"-L"}, "\"-L\" found without argument"},
    {{"-s"}, "\"-s\" found without argument"},
    {{"-M"}, "\"-M\" found without argument"},
    {{"-o"}, "\"-o\" found without filename"},
    {{"--output"}, "\"--output\" found without filename"},
    {{"-p"}, "\"-p\" found without motif"},
    // integer reader
    {{"-T", "99999999999999999999"}, "\"-T\" is not followed by an integer or by an integer outside the range"},
    {{"-d", "7"}, "\"-d\" is followed by an integer outside the range"},
    {{"--display", "-1"}, "\"--display\" is followed by an integer outside the range"},
    {{"-O", "0"}, "\"-O\" is followed by an integer outside the range"},
    {{"-S", "2147483648"}, "\"-S\" is followed by an integer outside the range"},
    {{"-a", "0"}, "\"-a\" is followed by an integer outside the range"},
    {{"-c", "3"}, "\"-c\" is followed by an integer outside the range"},
    {{"-X", "101"}, "\"-X\" is followed by an integer outside the range"},
    {{"-m", "100"}, "\"-m\" is followed by an integer outside the range"},
    {{"-i", "101"}, "\"-i\" is followed by an integer outside the range"},
    {{"-r", "3"}, "\"-r\" is followed by an integer outside the range"},
    {{"-M", "5"}, "\"-M\" is followed by an integer outside the range"},
    {{"-s", "90"}, "\"-s\" is followed by an integer outside the range"},
    {{"-s", "19"}, "\"-s\" is followed by integers outside the range"},
    {{"--sort", "89"}, "\"--sort\" is followed by integers outside the range"},
    // real reader
    {{"-E", "1e999"}, "\"-E\" is not followed by a double"},
    {{"-t", "-1e400"}, "\"-t\" is not followed by a double"},
    {{"-E", "1e-101"}, "\"-E\" is followed by a double outside the range"},
    {{"-e", "6.0001"}, "\"-e\" is followed by a double outside the range"},
    {{"-e", "nan"}, "\"-e\" is followed by a double outside the range"},
    {{"-w", "inf"}, "\"-w\" is followed by a double outside the range"},
    {{"-t", "-0.5"}, "\"-t\" is followed by a double outside the range"},
    // pair reader
    {{"-G", "16"}, "\"-G\" is not followed by an <int>,<int>"},
    {{"-G", "16 ,4"}, "\"-G\" is not followed by an <int>,<int>"},
    {{"-W", ",5"}, "\"-W\" is not followed by an <int>,<int>"},
    {{"-W", "5,"}, "\"-W\" is not followed by an <int>,<int>"},
    {{"-W", "-1,5"}, "\"-W\" is followed by integers  outside the range"},
    {{"--Windows", "1,99999999999999999999"}, "\"--Windows\" is followed by integers  outside the range"},
    {{"-G", "-100001,-4"}, "\"-G\" is followed by integers  outside the range"},
    // -L
    {{"-L", "0.3"}, "\"-L\" is not followed by an <real>,<real>"},
    {{"-L", "x,0.1"}, "\"-L\" is not followed by an <real>,<real>"},
    {{"-L", "0,0.1"}, "\"-L\" is followed by integers outside the range"},
    {{"--Lambda", "0.3,1e10"}, "\"--Lambda\" is followed by integers outside the range"},
    // -C
    {{"-C", "5,99999999999999999999"}, "\"-C\" is not followed by a list of integers"},
    {{"-C", "3000000000"}, "\"-C\" is not followed by a list of integers"},
    {{"-C", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17"}, " -\"-C\" has too many arguments"},
    {{"-C", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,"}, " -\"-C\" has too many arguments"},
    {{"-C", "5,-4,-3,-4,1"}, " -\"-C\" has an incorrect number of arguments"},
    {{"--Costs", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"}, " -\"--Costs\" has an incorrect number of arguments"},
    // values must be numbers to their last character, so a forgotten value (the
    // next argument being a file name) can't shift the command line
    {{"-d", "two"}, "\"-d\" is not followed by an integer or by an integer outside the range"},
    {{"-d", "2x"}, "\"-d\" is not followed by an integer or by an integer outside the range"},
    {{"-d", "dwv.fa"}, "\"-d\" is not followed by an integer or by an integer outside the range"},
    {{"--display", ""}, "\"--display\" is not followed by an integer or by an integer outside the range"},
    {{"-S", "1 "}, "\"-S\" is not followed by an integer or by an integer outside the range"},
    {{"-T", "0x10"}, "\"-T\" is not followed by an integer or by an integer outside the range"},
    {{"-O", "1.5"}, "\"-O\" is not followed by an integer or by an integer outside the range"},
    {{"-s", "-"}, "\"-s\" is not followed by an integer or by an integer outside the range"},
    {{"-M", "+"}, "\"-M\" is not followed by an integer or by an integer outside the range"},
    {{"-E", "1e-10x"}, "\"-E\" is not followed by a double"},
    {{"-E", "abc"}, "\"-E\" is not followed by a double"},
    {{"-E", ""}, "\"-E\" is not followed by a double"},
    {{"--entropy", " 1.5xyz"}, "\"--entropy\" is not followed by a double"},
    {{"-t", "1e"}, "\"-t\" is not followed by a double"},
    {{"-w", "vdv1.fasta"}, "\"-w\" is not followed by a double"},
    {{"-G", "-8,-2junk"}, "\"-G\" is not followed by an <int>,<int>"},
    {{"-W", "64,65536,"}, "\"-W\" is not followed by an <int>,<int>"},
    {{"-W", ""}, "\"-W\" is not followed by an <int>,<int>"},
    {{"-L", "0.3,0.1x"}, "\"-L\" is not followed by an <real>,<real>"},
    {{"-L", "0.3,"}, "\"-L\" is not followed by an <real>,<real>"},
    {{"-C", "5,x"}, "\"-C\" is not followed by a list of integers"},
    {{"-C", "5,-4x"}, "\"-C\" is not followed by a list of integers"},
    {{"-C", "3x, -2 ,junk"}, "\"-C\" is not followed by a list of integers"},
    {{"-C", "3, -2 ,0"}, "\"-C\" is not followed by a list of integers"},
    {{"-C", "5,"}, "\"-C\" is not followed by a list of integers"},
    {{"-C", ",5"}, "\"-C\" is not followed by a list of integers"},
    {{"-C", ""}, "\"-C\" is not followed by a list of integers"},
    {{"-C", "genome.fa"}, "\"-C\" is not followed by a list of integers"},
    // -o whose name can never be created
    {{"-o", ""}, "Can't create file \"\""},
    // -p
    {{"-p", "---"}, " pattern \"---\"  doesn't have any \"#\" or \"@\" symbol"},
    {{"--pattern", ""}, " pattern \"\"  doesn't have any \"#\" or \"@\" symbol"},
    {many_seeds(33), " pattern \"-p\" has too many seeds"},
    {many_seeds(32, ","), " pattern \"-p\" has too many seeds"},
    {{"-p", "#,,#"}, " pattern \"#,,#\" has an empty seed"},
    {{"-p", "#,"}, " pattern \"#,\" has an empty seed"},
    {{"-p", ",#"}, " pattern \",#\" has an empty seed"},
    {{"-p", "##-#,###############"},
     "\"-p\" seed \"###############\" has a weight of 30 bits, more than the 28 bits the key index can hold "
     "(it keeps two tables of 2^weight ints, 1 GiB each at 28 bits)"},
    {{"--pattern", repeat("#_", 14) + "@"},
     "\"--pattern\" seed \"" + repeat("#_", 14) +
         "@\" has a weight of 29 bits, more than the 28 bits the key index can hold (it keeps two tables of "
         "2^weight ints, 1 GiB each at 28 bits)"},
    // unknown options: exact whole-argument matches only
    {{"--matrix", "2"}, "\"--matrix\" is not a valid argument"},
    {{"-"}, "\"-\" is not a valid argument"},
    {{"--"}, "\"--\" is not a valid argument"},
    {{"-dd", "1"}, "\"-dd\" is not a valid argument"},
    {{"--disp", "1"}, "\"--disp\" is not a valid argument"},
    {{"-H"}, "\"-H\" is not a valid argument"},
    // --threads and the joined values of long options
    {{"--threads", "0"}, "\"--threads\" is followed by an integer outside the range"},
    {{"--threads=two"}, "\"--threads\" is not followed by an integer or by an integer outside the range"},
    {{"--threads="}, "\"--threads\" is not followed by an integer or by an integer outside the range"},
    {{"--memory"}, "\"--memory\" found without a size"},
    {{"--memory", "0"}, "\"--memory\" is not followed by a size such as 800M or 4G"},
    {{"--memory", "-1G"}, "\"--memory\" is not followed by a size such as 800M or 4G"},
    {{"--memory", "4X"}, "\"--memory\" is not followed by a size such as 800M or 4G"},
    {{"--memory=lots"}, "\"--memory\" is not followed by a size such as 800M or 4G"},
    {{"--calibrate=1"}, "\"--calibrate\" takes no value : \"--calibrate=1\""},
    {{"--matrix=2"}, "\"--matrix\" is not a valid argument"},
    {{"--format=pafx"}, "\"--format\" is followed by \"pafx\", not one of positions, full, tabular, light, bed, psl, "
                        "blast6, paf, maf, sam, bed6"},
};

// EXPECT_EXIT runs the parse in a child process, so the exit that each row provokes ends the child
// and the loop goes on to the next row. A row fails if the parse returns, if the status is not 1
// or if standard error does not match. The failure is not fatal to the test, so a single run
// reports every row that is wrong.
TEST(OptionErrors, EachRowPrintsItsMessageAndTheUsageScreenThenExits1) {
    for (const ErrorRow& row : kErrorRows) {
        // All rows share the same source line, so the trace is what tells which row failed.
        SCOPED_TRACE(row.message);
        // The child works on its own copy of the settings and leaves the parent's untouched. The
        // reset removes what a test run earlier in the same process may have stored in the shared
        // object.
        settings = Settings();
        // The leading ^ ties the match to the first character of standard error, so a warning
        // printed before the error would fail the row. There is no $ at the end: the text after
        // the "usage:" line is left unchecked. The message has to be escaped because it is matched
        // as an extended regular expression; in "2^weight ints" a bare ^ would be an anchor, and
        // the parentheses around the remark on the two tables would form a group instead of
        // matching themselves.
        EXPECT_EXIT(parse_all(row.args), ::testing::ExitedWithCode(1),
                    "^\\*\\* ERROR:\n  " + regex_escape(row.message) + "\n\\*  usage:\n");
    }
}

}  // namespace
