// A search split into parts (--part I/N) and merged (--merge) writes what the whole
// run writes, alignments and report (times aside); the merge refuses parts that do
// not make up one split run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "parts/checksum.h"
#include "run_binary.h"

namespace {

// The closing slash lets a file name be appended directly.
const std::string kGolden = data_path("golden") + "/";
// The closing space lets options follow directly, as in kPair + "-d 1".
const std::string kPair = kGolden + "query.fa " + kGolden + "target.fa ";
// two query sequences against eight: more parts than query sequences divide the
// second file's sequences too
const std::string kPieces = kGolden + "target.fa " + data_path("target_pieces.fa") + " ";

// Both numbers are in the name, so a split in 2 and a split in 3 can lie side by side. Two splits
// into the same number of parts write the same files: the later one replaces the earlier.
std::string part_name(int i, int n) { return scratch_dir() + "/split_" + std::to_string(i) + "_of_" + std::to_string(n); }

// Runs the n parts of `args`; returns the --merge arguments.
std::string run_parts(const std::string& args, int n, const std::string& prefix = "") {
    // Begins with a space, so callers append the result straight to their own arguments. It has to
    // come after the options, because the names that follow --merge are read as part files.
    std::string merge = " --merge";
    for (int i = 1; i <= n; ++i) {
        const RunResult p = run_trevo(
            args + " --part " + std::to_string(i) + "/" + std::to_string(n) + " -o " + part_name(i, n), prefix);
        // EXPECT rather than ASSERT: gtest's ASSERT macros need a function that returns void. A
        // failed part is therefore recorded and the loop goes on, so the caller's merge may fail
        // after it.
        EXPECT_EQ(p.status, 0) << args << " part " << i << "\n" << p.err;
        // With -o the part goes to its file, so nothing may be left on standard output.
        EXPECT_TRUE(p.out.empty());
        merge += " " + part_name(i, n);
    }
    return merge;
}

// One row of the table below: `args` holds the input files and options, given alike to the whole
// run, to each part and to the merge.
struct SplitCase {
    const char* what;
    std::string args;
    bool same_report;  // with both strands, -O warnings interleave with the dots as they happen
};

class SplitRun : public ::testing::TestWithParam<SplitCase> {};

// Compares one whole run with the merge of its parts, for two split sizes. The whole run is the
// reference for both, so it is made once, before the loop.
TEST_P(SplitRun, MergedPartsWriteWhatTheWholeRunWrites) {
    const SplitCase& c = GetParam();
    // Only this run is set to one thread. The parts and the merge run without the setting, so the
    // comparison also spans different thread settings.
    const RunResult whole = run_trevo(c.args, "TREVO_THREADS=1 ");
    ASSERT_EQ(whole.status, 0) << whole.err;
    // 3 parts of the three query sequences, and 5 (two of them empty)
    for (int n : {3, 5}) {
        // The parts run while this argument is being built, so their files exist before the merge
        // starts.
        const RunResult merged = run_trevo(c.args + run_parts(c.args, n));
        ASSERT_EQ(merged.status, 0) << c.what << "\n" << merged.err;
        // Comparing inside EXPECT_TRUE keeps a failure message to the row's name instead of
        // printing both outputs in full.
        EXPECT_TRUE(merged.out == whole.out) << c.what << " in " << n << " parts: the alignments differ";
        // The alignments are compared for all rows, the report only where the order of its
        // messages is fixed.
        if (c.same_report) {
            EXPECT_EQ(without_times(merged.err), without_times(whole.err)) << c.what;
        }
    }
}

// Tests are named by row index, because gtest allows no spaces or commas in a name and `what` has
// both. A row inserted in the middle renumbers those after it. The one row with same_report false
// combines -O with a search of both strands; the other -O rows pass -r 0.
INSTANTIATE_TEST_SUITE_P(
    Runs, SplitRun,
    ::testing::Values(SplitCase{"alignment text, both strands", kPair + "-d 1", true},
                      SplitCase{"PSL sorted by first-file identity in blocks", kPair + "-d 5 -s 47", true},
                      SplitCase{"single hits, sorted by second file", kPair + "-c 1 -s 25 -d 2", true},
                      SplitCase{"BED by both files", kPair + "-s 85 -d 4 -r 1", true},
                      SplitCase{"the -O limit met in the first chunk", kPair + "-O 2 -r 0 -d 0", true},
                      SplitCase{"the -O limit, both strands", kPair + "-O 6 -d 3 -s 63", false},
                      SplitCase{"SAM", kPair + "--format sam", true},
                      SplitCase{"MAF", kPair + "--format maf -r 0", true},
                      SplitCase{"a multi-sequence file against itself", kGolden + "query.fa -d 5", true},
                      SplitCase{"one selected sequence", kPair + "-S 2 -d 1", true},
                      SplitCase{"second file divided, both strands", kPieces + "-d 1", true},
                      SplitCase{"second file divided, sorted by second file", kPieces + "-c 1 -s 25 -d 2", true},
                      SplitCase{"second file divided, in blocks of both", kPieces + "-s 85 -d 4", true},
                      SplitCase{"second file divided, the -O limit", kPieces + "-O 3 -r 0 -d 0", true},
                      SplitCase{"second file divided, one selected sequence", kPieces + "-S 2 --format sam", true}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return "case" + std::to_string(info.index); });

// The first record of a FASTA text.
std::string first_record(const std::string& fasta) { return fasta.substr(0, fasta.find('>', 1)); }

// With a single query sequence there is nothing to divide in the first file, so the six parts have
// to share out the second one.
TEST(SplitRun, OneQuerySequenceIsSplitAlongTheSecondFile) {
    const std::string query = scratch_dir() + "/one_query.fa";
    // first_record looks for '>' from position 1, past the first header, so the query is the first
    // sequence of target.fa alone.
    write_file(query, first_record(read_file(kGolden + "target.fa")));
    const std::string args = query + " " + data_path("target_pieces.fa") + " -d 2";
    const RunResult whole = run_trevo(args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const RunResult merged = run_trevo(args + run_parts(args, 6));
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_TRUE(merged.out == whole.out);
    EXPECT_EQ(without_times(merged.err), without_times(whole.err));
    // eight second-file sequences in six consecutive ranges, none empty
    std::string ranges;
    // The share line is the same in all six parts, since they search the same query sequence; what
    // tells them apart is the line "second", collected here in part order.
    for (int i = 1; i <= 6; ++i) {
        const std::string text = read_file(part_name(i, 6));
        EXPECT_NE(text.find("\nshare 1 0\n"), std::string::npos) << i;
        // `at` is the newline before "second ", and the two together are 8 characters. If `at` is
        // 100 in "\nsecond 2 4\n", the range starts at 108 and the next newline is at 111, so 111
        // - 100 - 8 = 3 characters are taken: "2 4".
        const size_t at = text.find("\nsecond ");
        ranges += text.substr(at + 8, text.find('\n', at + 1) - at - 8) + ";";
    }
    // Each pair is a start and an end that is not included: 2 4 covers sequences 2 and 3. Each
    // range starts where the one before it ended, and the sizes 1, 1, 2, 1, 1, 2 add up to the
    // eight sequences.
    EXPECT_EQ(ranges, "0 1;1 2;2 4;4 5;5 6;6 8;");
}

// One sequence against one cannot be divided at all. An empty part still has to succeed, write a
// part file and be accepted by the merge.
TEST(SplitRun, OneSequenceAgainstOneLeavesPartsEmptyAndSaysSoOnce) {
    const std::string target = read_file(kGolden + "target.fa");
    const std::string a = scratch_dir() + "/one_a.fa", b = scratch_dir() + "/one_b.fa";
    write_file(a, first_record(target));
    // The rest of target.fa from its second header on. This needs a second record: without one,
    // find returns npos and substr throws.
    write_file(b, target.substr(target.find('>', 1)));
    const std::string args = a + " " + b + " -d 2";
    const RunResult part = run_trevo(args + " --part 2/3 -o " + scratch_dir() + "/empty.part");
    ASSERT_EQ(part.status, 0) << part.err;
    const std::string said =
        "* Warning : \"--part 2/3: 1 query sequence(s) against 1 second-file sequence(s) fill only 1 of the 3 parts, "
        "the others are empty: split into 1 part(s)\"";
    // Needed beside the next check: if the warning were absent, find and rfind would both return
    // npos and compare equal.
    EXPECT_NE(part.err.find(said), std::string::npos) << part.err;
    // The first and the last occurrence are the same one, so the warning is given once.
    EXPECT_EQ(part.err.find(said), part.err.rfind(said));
    // The empty part records no query sequence and the empty range 0 0.
    EXPECT_NE(read_file(scratch_dir() + "/empty.part").find("\nshare 0\nsecond 0 0\n"), std::string::npos);
    const RunResult merged = run_trevo(args + run_parts(args, 3));
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_TRUE(merged.out == run_trevo(args).out);
}

TEST(SplitRun, TheMergeDrawsTheDotPlotOfTheWholeRun) {
    const std::string whole_svg = scratch_dir() + "/whole.svg";
    const std::string merged_svg = scratch_dir() + "/merged.svg";
    ASSERT_EQ(run_trevo(kPair + "-d 0 --dotplot " + whole_svg).status, 0);
    // --dotplot is given to the merge alone, since a --part run refuses it. The merge must accept
    // parts made without it.
    const RunResult merged = run_trevo(kPair + "-d 0 --dotplot " + merged_svg + run_parts(kPair + "-d 0", 2));
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(read_file(merged_svg), read_file(whole_svg));
}

// One merge that has to be refused, with the message expected for it.
struct Refusal {
    const char* what;
    std::string merge;    // what follows the options of the merge
    std::string message;  // the start of its error line
};

// Makes sound parts first, then damaged copies under other names, so that each row has one thing
// wrong and the originals stay usable for the rest.
TEST(SplitRun, TheMergeRefusesWhatIsNotOneCompleteSplitRun) {
    const std::string args = kPair + "-d 2";
    // The returned arguments are not used: the rows name the parts one by one, to leave out,
    // repeat or mix them. The splits in 3 and in 2 coexist because their file names differ.
    run_parts(args, 3);
    run_parts(args, 2);
    const std::string p1 = part_name(1, 3), p2 = part_name(2, 3), p3 = part_name(3, 3);
    const std::string text = read_file(p1);
    const std::string cut = scratch_dir() + "/cut_part";
    // The cut takes the last 30 characters whatever lines they fall in. The `unended` copy below
    // is cut exactly before its end line instead, so all its records are whole.
    write_file(cut, text.substr(0, text.size() - 30));
    const std::string edited = scratch_dir() + "/edited_part";
    std::string changed = text;
    // "\nma " is 4 characters, so this is the first character after "ma" in the first alignment
    // record. The length stays the same and only the content changes, which the checksum has to
    // notice. The character must not be a '7' already, or the copy would equal the original.
    changed[changed.find("\nma ") + 4] = '7';
    write_file(edited, changed);
    const std::string unended = scratch_dir() + "/unended_part";
    write_file(unended, text.substr(0, text.rfind("end ")));
    const std::string other = scratch_dir() + "/other.fa";
    write_file(other, read_file(kGolden + "query.fa") + ">extra\nACGTTGCAACGTAGCTAGCTAGCATCGATCGACTAGCTAGCATCG\n");

    // In these messages "there" is the value stored in the part file and "here" the value of the
    // merge: parts made without -E hold 10, and the merge given -E 1 has 1.
    const Refusal rows[] = {
        {"a missing part", args + " --merge " + p1 + " " + p3, "* Error : part 2 of 3 is missing"},
        {"a repeated part", args + " --merge " + p1 + " " + p2 + " " + p2 + " " + p3,
         "* Error : part 2 of 3 is given twice"},
        {"a part of another split", args + " --merge " + p1 + " " + p2 + " " + part_name(2, 2),
         "* Error : part file \"" + part_name(2, 2) + "\" is part 2 of 2, but"},
        {"a part cut short", args + " --merge " + cut + " " + p2 + " " + p3,
         "* Error : part file \"" + cut + "\" is incomplete"},
        {"a part without its end line", args + " --merge " + unended + " " + p2 + " " + p3,
         "* Error : part file \"" + unended + "\" is incomplete"},
        {"a part changed", args + " --merge " + edited + " " + p2 + " " + p3,
         "* Error : part file \"" + edited + "\" is damaged"},
        {"not a part file", args + " --merge " + kGolden + "target.fa " + p2 + " " + p3,
         "* Error : \"" + kGolden + "target.fa\" is not a trevo part file"},
        {"other options", args + " -E 1 --merge " + p1 + " " + p2 + " " + p3,
         "* Error : part file \"" + p1 + "\" was made with other options: evalue is 10 there, 1 here"},
        {"another sort", args + " -s 4 --merge " + p1 + " " + p2 + " " + p3,
         "* Error : part file \"" + p1 + "\" was made with other options: sort is 70 there, 4 here"},
        {"the inputs in the other order", kGolden + "target.fa " + kGolden + "query.fa -d 2 --merge " + p1 + " " + p2 +
             " " + p3,
         "* Error : part file \"" + p1 + "\" was made from the same inputs in the other order: give \"" + kGolden +
             "query.fa\" first and \"" + kGolden + "target.fa\" second, as the parts had them\n"},
        {"other inputs", other + " " + kGolden + "target.fa -d 2 --merge " + p1 + " " + p2 + " " + p3,
         "* Error : part file \"" + p1 + "\" was made from other inputs: its first file"},
        {"a file compared with itself", kGolden + "query.fa -d 2 --merge " + p1 + " " + p2 + " " + p3,
         "* Error : part file \"" + p1 + "\" was made from 2 input file(s), this run has 1"},
        {"an unreadable part", args + " --merge /nonexistent/part " + p2,
         "* Error : cannot read part file \"/nonexistent/part\""},
    };
    for (const Refusal& row : rows) {
        const RunResult r = run_trevo(row.merge);
        EXPECT_EQ(r.status, 1) << row.what;
        // The newline in front requires the message to start a line of its own; what follows it on
        // that line is left open.
        EXPECT_NE(r.err.find("\n" + row.message), std::string::npos) << row.what << "\n" << r.err;
        // A refused merge must not leave partial alignments on standard output.
        EXPECT_TRUE(r.out.empty()) << row.what;
    }
}

// --calibrate sets the thresholds: given to the merge of parts made without it
// (or the other way round), the message names it rather than the parts' shares.
TEST(SplitRun, TheMergeNamesACalibrationThePartsDidNotHave) {
#ifdef TREVO_SANITIZED
    // GTEST_SKIP returns from the test, so nothing below runs in a sanitized build.
    GTEST_SKIP() << "a calibration is too slow under the sanitizers";
#endif
    // Used for the commands given --calibrate, parts and merge alike, and keeps their cache
    // directory inside the scratch directory rather than the user's own.
    const std::string cache = "XDG_CACHE_HOME=" + scratch_dir() + "/split_cache ";
    const std::string args = kPair + "-d 2";
    // These files are overwritten by the calibrated split below, which also has 2 parts, so the
    // merge that needs uncalibrated parts has to run before it.
    const std::string plain = run_parts(args, 2);
    const RunResult calibrated = run_trevo(args + " --calibrate" + plain, cache);
    EXPECT_EQ(calibrated.status, 1);
    EXPECT_NE(calibrated.err.find("* Error : part file \"" + part_name(1, 2) +
                                  "\" was made with other options: calibrated_lambda is (none) there, "),
              std::string::npos)
        << calibrated.err;
    const std::string measured = run_parts(args + " --calibrate", 2, cache);
    // The opposite mismatch: the parts now hold a calibrated value and the merge has none, so
    // "(none)" moves to the "here" side.
    const RunResult uncalibrated = run_trevo(args + measured);
    EXPECT_EQ(uncalibrated.status, 1);
    EXPECT_NE(uncalibrated.err.find("calibrated_lambda is "), std::string::npos) << uncalibrated.err;
    EXPECT_NE(uncalibrated.err.find(" there, (none) here"), std::string::npos) << uncalibrated.err;
    // With --calibrate on both sides the same parts merge, which shows that the refusals came from
    // the mismatch alone.
    const RunResult merged = run_trevo(args + " --calibrate" + measured, cache);
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, run_trevo(args + " --calibrate", cache).out);
}

TEST(SplitRun, SplitOptionErrorsShowTheUsageScreen) {
    const std::string range = "\"--part\" is followed by integers outside the range (1 <= I <= N <= 1000000)";
    const std::string form = "\"--part\" is not followed by an <int>/<int> (part I of N)";
    const std::pair<std::string, std::string> rows[] = {
        {"--part 0/3", range},
        {"--part 4/3", range},
        {"--part 1/0", range},
        {"--part 2", form},
        {"--part 1/3x", form},
        {"--part /3", form},
        {"--merge", "\"--merge\" found without part file"},
        {"--merge -d 2", "\"--merge\" found without part file"},
        {"--part 1/2 --merge x.part", "\"--part\" and \"--merge\" can't be given together"},
        {"--part 1/2 --dotplot a.svg", "\"--dotplot\" is drawn by the merge: leave it out of \"--part\" runs"},
    };
    for (const auto& [args, message] : rows) {
        const RunResult r = run_trevo(kPair + args);
        EXPECT_EQ(r.status, 1) << args;
        // The text is matched from the error heading to the usage line, so the message must be
        // complete and the only one between them.
        EXPECT_NE(r.err.find("** ERROR:\n  " + message + "\n*  usage:\n"), std::string::npos) << args << "\n" << r.err;
    }
}

// The failure comes from the input, a sequence of 8 bases, and not from the options, so the run
// gets past its argument checks before it stops.
TEST(SplitRun, APartThatFailsLeavesNoPartFile) {
    const std::string query = scratch_dir() + "/with_tiny.fa";
    write_file(query, read_file(kGolden + "query.fa") + ">tiny\nACGTACGT\n");
    const std::string args = query + " " + kGolden + "target.fa -d 2";
    // the tiny sequence is the last of the four and the shortest: part 2 of 2 gets it
    const std::string failed = scratch_dir() + "/failed.part";
    const RunResult r = run_trevo(args + " --part 2/2 -o " + failed);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is too small to be indexed"), std::string::npos) << r.err;
    // A stream that cannot be opened is not good, so this holds when no file was left under the
    // name.
    EXPECT_FALSE(std::ifstream(failed).good());
    // The other part of the same split does not get the tiny sequence and succeeds.
    EXPECT_EQ(run_trevo(args + " --part 1/2 -o " + scratch_dir() + "/fine.part").status, 0);
}

TEST(SplitRun, APartWrittenToStandardOutputMerges) {
    const std::string args = kPair + "-d 3";
    const RunResult whole = run_trevo(args);
    const std::string first = scratch_dir() + "/stdout_1.part";
    // Without -o the part itself is written to standard output, and is saved below as a file.
    const RunResult part = run_trevo(args + " --part 1/2");
    ASSERT_EQ(part.status, 0);
    write_file(first, part.out);
    // Writes both parts as files, but only part 2 is merged from here; part 1 is the captured
    // output.
    run_parts(args, 2);
    const RunResult merged = run_trevo(args + " --merge " + first + " " + part_name(2, 2));
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_TRUE(merged.out == whole.out);
}

// The end line made to match what is before it, as a forger would.
std::string resealed(const std::string& text) {
    // The + 1 keeps the newline before "end" in the body, so the checksum covers all lines above
    // the end line, line breaks included.
    const size_t end = text.rfind("\nend ") + 1;
    const std::string body = text.substr(0, end);
    // The number between "end " and the next space is kept as it was. In "end 120 ..." starting at
    // 0, the space is at 7, and 7 - 0 - 4 = 3 characters give "120". The edits made below replace
    // a line by a line, so the number of lines does not change.
    const std::string count = text.substr(end + 4, text.find(' ', end + 4) - end - 4);
    Checksum sum;
    sum.add(body);
    return body + "end " + count + " " + hex_checksum(sum.value()) + "\n";
}

// The first alignment record of a part with field k (0 is "ma") made `value`.
std::string with_ma_field(const std::string& text, size_t k, const std::string& value) {
    // Steps over the leading newline; `to` stops before the closing one, so both line breaks
    // survive the edit.
    const size_t from = text.find("\nma ") + 1;
    const size_t to = text.find('\n', from);
    std::vector<std::string> fields = split_fields(text.substr(from, to - from), ' ');
    // at() throws if the record has fewer fields than expected, where [] would write out of
    // bounds.
    fields.at(k) = value;
    std::string line;
    for (const std::string& f : fields) line += (line.empty() ? "" : " ") + f;
    return text.substr(0, from) + line + text.substr(to);
}

std::string repeated(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

// The first forward-strand counters line of a part made "counters f" + `values`.
std::string with_counters_f(const std::string& text, const std::string& values) {
    // `values` must begin with a space, since it is put directly after "counters f". The old
    // values are dropped up to the end of the line.
    const size_t from = text.find("\ncounters f ") + 1;
    return text.substr(0, from) + "counters f" + values + text.substr(text.find('\n', from));
}

// A part whose checksum was made to match after its records were changed is still
// checked record by record against the inputs: a record they cannot hold ends
// the merge with a message, whatever the format that would have read it.
TEST(SplitRun, AForgedPartIsRefusedWhateverItsChecksum) {
    // A link takes the place of part 1, so the same merge arguments serve all rows while only the
    // file behind the link is rewritten.
    const std::string args = kPair + "-d 2";
    const std::string merge = run_parts(args, 3);
    const std::string p1 = part_name(1, 3), p2 = part_name(2, 3);
    const std::string text = read_file(p1);
    const std::string forged = scratch_dir() + "/forged.part";
    const std::string kept = p1 + ".kept";
    // The sound part is set aside and put back at the end. Its text was read before this, and the
    // link may point to a file that does not exist yet.
    ASSERT_EQ(std::rename(p1.c_str(), kept.c_str()), 0);
    ASSERT_EQ(symlink(forged.c_str(), p1.c_str()), 0);
    // Index, within an "ma" record, of the tuple count; the first tuple's numbers start at the
    // next field.
    const size_t tuples = 24;
    // `message` is what follows the quoted file name. In the last row 9223372036854775807 is the
    // largest signed 64-bit value, so adding even 1 to it passes the range.
    struct Row {
        const char* what;
        std::string text;
        std::string message;
    } rows[] = {
        {"a target sequence that does not exist", with_ma_field(text, 2, "99"), "is damaged (line"},
        {"an alignment past the query's end", with_ma_field(text, 6, "2000000000"), "is damaged (line"},
        {"a negative start", with_ma_field(text, 4, "-5"), "is damaged (line"},
        {"a tuple outside its alignment", with_ma_field(text, tuples + 1, "1"), "is damaged (line"},
        {"a tuple count past the line", with_ma_field(text, tuples, "2147483647"), "is damaged (line"},
        {"counters that overflow the run's", with_counters_f(text, repeated(" 9223372036854775807", 14) + repeated(" 0", 32)),
         "is damaged (its counters add up past their range)"},
    };
    for (const Row& row : rows) {
        // Resealing makes the end line agree with the changed text, so the refusal has to come
        // from the checks on the records and counters.
        write_file(forged, resealed(row.text));
        // The parts were made with -d 2. The expected message is about damage and not about other
        // options, so a merge may choose an output format of its own.
        for (const char* format : {"-d 1", "--format sam", "-d 5"}) {
            const RunResult r = run_trevo(kPair + format + merge);
            EXPECT_EQ(r.status, 1) << row.what << " " << format << "\n" << r.err.substr(0, 500);
            EXPECT_NE(r.err.find("* Error : part file \"" + p1 + "\" " + row.message), std::string::npos)
                << row.what << " " << format << "\n" << r.err.substr(0, 500);
            EXPECT_TRUE(r.out.empty()) << row.what << " " << format;
        }
    }
    // Removes the link, not the file it points to, which frees the name for the part set aside.
    std::remove(p1.c_str());
    ASSERT_EQ(std::rename(kept.c_str(), p1.c_str()), 0);
    EXPECT_EQ(read_file(p2).empty(), false);
}

// -o and --dotplot never replace a part file the merge reads, under any name.
TEST(SplitRun, TheMergeNeverWritesOverItsParts) {
    const std::string args = kPair + "-d 2";
    const std::string merge = run_parts(args, 3);
    const std::string p1 = part_name(1, 3), p2 = part_name(2, 3), p3 = part_name(3, 3);
    // Contents before the refused commands, compared at the end to show that no part was touched.
    const std::string before[] = {read_file(p1), read_file(p2), read_file(p3)};
    const std::string link = scratch_dir() + "/part_link.svg";
    // symlink fails if the name exists, so one left by an earlier run is removed first; if there
    // is none, the failed removal does not matter.
    std::remove(link.c_str());
    ASSERT_EQ(symlink(p3.c_str(), link.c_str()), 0);
    // The same file spelled differently: D/split_2_of_3 becomes D/./split_2_of_3. Comparing the
    // names as text would not find the match.
    const std::string dotted = scratch_dir() + "/./" + p2.substr(scratch_dir().size() + 1);
    const std::pair<std::string, std::string> rows[] = {
        {args + " -o " + p1 + merge, "\"-o\" output file \"" + p1 + "\" is also a part file of \"--merge\""},
        {args + " -o " + dotted + merge, "\"-o\" output file \"" + dotted + "\" is also a part file of \"--merge\""},
        {args + " -o " + link + merge, "\"-o\" output file \"" + link + "\" is also a part file of \"--merge\""},
        {args + " --dotplot " + link + merge,
         "\"--dotplot\" file \"" + link + "\" is also a part file of \"--merge\""},
    };
    for (const auto& [command, message] : rows) {
        const RunResult r = run_trevo(command);
        EXPECT_EQ(r.status, 1) << command;
        // The message quotes the name as it was given, dotted path or link, not the part file it
        // leads to.
        EXPECT_NE(r.err.find("** ERROR:\n  " + message + "\n"), std::string::npos) << command << "\n" << r.err;
    }
    EXPECT_EQ(read_file(p1), before[0]);
    EXPECT_EQ(read_file(p2), before[1]);
    EXPECT_EQ(read_file(p3), before[2]);
    std::remove(link.c_str());
}

}  // namespace
