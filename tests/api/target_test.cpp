// A target loaded once: its searches against the command line's PAF records
// (hit fields included), searches from several threads at once, and the stream
// of query sequences handed over in query order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../e2e/run_binary.h"
#include "trevo/trevo.h"

namespace {

// Results are compared as text: one helper writes an alignment as a PAF line, another does so for
// a whole result in its order, and a third runs the binary and cuts its output to the same fields.
// A plain vector comparison then covers the fields and the order of the hits together. Most tests
// take one way of searching as the reference for another: the binary for a loaded target, searches
// run alone for searches in threads, whole searches for streams. The rest pin exact warnings and
// errors, and the time a cancelled stream takes to end. Environment variables belong to the whole
// process, so the test that sets them unsets each before its next step.
const std::string kPieces = std::string(TREVO_TEST_DATA) + "/target_pieces.fa";
const std::string kCol = std::string(TREVO_TEST_DATA) + "/staph_col.fa";
const std::string kDwv = std::string(TREVO_EXAMPLES) + "/dwv.fasta";
const std::string kVdv = std::string(TREVO_EXAMPLES) + "/vdv1.fasta";

// A PAF line from the library's fields: the 11 columns, NM, tp and cs.
std::string paf_line(const trevo::Alignment& a) {
    std::ostringstream out;
    // Column 12 of PAF, the mapping quality, is left out here, so command_line_paf has to drop it
    // too. The tags must stand in the order in which the binary prints them, since whole lines are
    // compared.
    out << a.query_name << '\t' << a.query_length << '\t' << a.query_start << '\t' << a.query_end << '\t' << a.strand
        << '\t' << a.subject_name << '\t' << a.subject_length << '\t' << a.subject_start << '\t' << a.subject_end
        << '\t' << a.matches << '\t' << a.columns << "\tNM:i:" << a.nm << "\ttp:A:" << (a.is_primary ? 'P' : 'S')
        << "\tcs:Z:" << a.cs;
    return out.str();
}

std::vector<std::string> paf_lines(const trevo::Result& r) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < r.size(); ++i) lines.push_back(paf_line(r.at(i)));
    return lines;
}

// The command line's PAF lines with the same fields.
std::vector<std::string> command_line_paf(const std::string& files) {
    RunResult run = run_trevo("--format paf --cs " + files);
    // A failed run is recorded but does not stop the test; the comparison that follows then works
    // on whatever was printed.
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        std::string kept;
        for (size_t k = 0; k < 11; ++k) kept += (k ? "\t" : "") + f[k];
        // Starts at 12 to pass over f[11], the mapping quality. A tag is kept by its prefix, in
        // the order printed, and other tags are dropped because paf_line has no counterpart for
        // them.
        for (size_t k = 12; k < f.size(); ++k)
            if (f[k].rfind("NM:", 0) == 0 || f[k].rfind("tp:", 0) == 0 || f[k].rfind("cs:", 0) == 0) kept += "\t" + f[k];
        lines.push_back(kept);
    }
    return lines;
}

TEST(LibraryTarget, SearchesGiveTheCommandLinesRecordsOfThatQueryAndTarget) {
    struct Case {
        std::string query, target;
    } cases[] = {{kDwv, kVdv}, {kPieces, kCol}};
    for (const Case& c : cases) {
        const trevo::Target target(trevo::Input::file(c.target));
        const trevo::Result result = target.search(trevo::Input::file(c.query));
        // Without this, two empty lists would compare equal and the test would pass with nothing
        // found.
        ASSERT_GT(result.size(), 0u);
        EXPECT_EQ(paf_lines(result), command_line_paf(c.query + " " + c.target)) << c.query;
    }
}

TEST(LibraryTarget, SearchesFromSeveralThreadsAtOnceEachGiveTheirOwnResult) {
    const trevo::Target target(trevo::Input::file(kCol), trevo::Options({"--threads", "2"}));
    const trevo::Input queries[] = {trevo::Input::file(kPieces), trevo::Input::file(kDwv)};
    const trevo::Options strict({"-E", "1e-20"});
    // The six slots exist before any thread starts, so each thread assigns its own element, the
    // vector never reallocates and no lock is needed.
    std::vector<std::vector<std::string>> alone, together(6);
    for (const trevo::Input& q : queries) alone.push_back(paf_lines(target.search(q, strict)));
    std::vector<std::thread> threads;
    // k is captured by value because the loop goes on changing it. Threads 0, 2 and 4 search the
    // pieces and 1, 3 and 5 the other query, so both equal and different queries can overlap on
    // the one target.
    for (size_t k = 0; k < together.size(); ++k)
        threads.emplace_back([&, k] { together[k] = paf_lines(target.search(queries[k % 2], strict)); });
    for (std::thread& t : threads) t.join();
    for (size_t k = 0; k < together.size(); ++k) EXPECT_EQ(together[k], alone[k % 2]) << k;
}

TEST(LibraryTarget, StreamHandsEachQuerysAlignmentsOverInQueryOrder) {
    // the pieces as sequences, the first repeated further on
    std::vector<trevo::Sequence> pieces;
    std::istringstream in(read_file(kPieces));
    for (std::string line; std::getline(in, line);) {
        // The name is the whole header after '>', description included. An empty line gives '\0'
        // here and adds no bases.
        if (line[0] == '>')
            pieces.push_back({line.substr(1), ""});
        else
            pieces.back().bases += line;
    }
    // Two queries now hold the same bases, so their alignments can be told apart only by name or
    // query index.
    pieces.push_back({"again", pieces[0].bases});
    const trevo::Target target(trevo::Input::file(kCol));
    // The two extremes: with 1 each sequence fills a batch, and with 2^30 all the pieces fit in
    // one.
    for (int64_t batch : {int64_t{1}, int64_t{1} << 30}) {
        size_t next = 0;
        std::vector<std::string> names;
        std::vector<std::vector<std::string>> found;
        target.search_stream(
            [&](trevo::Sequence& s) {
                if (next == pieces.size()) return false;
                s = pieces[next++];
                return true;
            },
            [&](const trevo::Sequence& s, std::vector<trevo::Alignment>&& alignments) {
                names.push_back(s.name);
                std::vector<std::string> lines;
                for (const trevo::Alignment& a : alignments) {
                    // Alignments carry the name only up to its first space. For a name without
                    // one, such as "again", find gives npos and substr returns it whole.
                    EXPECT_EQ(a.query_name, s.name.substr(0, s.name.find(' ')));
                    lines.push_back(paf_line(a));
                }
                // Pushed even when there are no alignments, so found[k] stays in step with
                // pieces[k].
                found.push_back(lines);
            },
            trevo::Options(), batch);
        // Fatal on a mismatch, because the loops below index names and found up to pieces.size().
        ASSERT_EQ(names.size(), pieces.size());
        for (size_t k = 0; k < pieces.size(); ++k) EXPECT_EQ(names[k], pieces[k].name);
        if (batch == 1) {  // each sequence a search of its own
            for (size_t k = 0; k < pieces.size(); ++k)
                EXPECT_EQ(found[k], paf_lines(target.search(trevo::Input::sequences({pieces[k]})))) << k;
        } else {  // one search: its alignments, grouped by query
            const trevo::Result whole = target.search(trevo::Input::sequences(pieces));
            std::vector<std::string> grouped;
            for (const auto& lines : found) grouped.insert(grouped.end(), lines.begin(), lines.end());
            std::vector<std::string> expected;
            // Picks out the alignments query by query, keeping the order of the whole result
            // within each. The result itself therefore need not be grouped by query for the
            // comparison to hold.
            for (size_t q = 0; q < pieces.size(); ++q)
                for (size_t i = 0; i < whole.size(); ++i)
                    if (whole.at(i).query_index == static_cast<int>(q)) expected.push_back(paf_line(whole.at(i)));
            EXPECT_EQ(grouped, expected);
        }
    }
}

// Options are read once: each search they serve gives the warnings of their reading
// first, as the command line writes them, and a call's own options come after the
// target's.
TEST(LibraryTarget, OptionsReadOnceServeEverySearchWithTheirWarnings) {
    const trevo::Options gaps({"-G", "16,4"});
    const trevo::Target target(trevo::Input::file(kVdv), gaps);
    const std::string converted = "* Warning : \"gaps costs are converted into negative values\"";
    // The second round uses the same Options and Target again, so a warning given only on first
    // use would be missed here.
    for (int k = 0; k < 2; ++k) {
        const trevo::Result r = trevo::search(gaps, trevo::Input::file(kDwv), trevo::Input::file(kVdv));
        ASSERT_FALSE(r.warnings().empty());
        EXPECT_EQ(r.warnings()[0], converted);
        EXPECT_EQ(paf_lines(target.search(trevo::Input::file(kDwv))), paf_lines(r));
    }
    // The target's gap warning must still come first although this call brings options of its own.
    const trevo::Result strict = target.search(trevo::Input::file(kDwv), trevo::Options({"-E", "1e-20"}));
    EXPECT_EQ(strict.warnings()[0], converted);
    // Shows that the call's threshold took effect; it needs the pair to have at least one
    // alignment that 1e-20 excludes.
    EXPECT_LT(strict.size(), target.search(trevo::Input::file(kDwv)).size());
}

// The warnings come with their kind, in the order the command line writes them.
TEST(LibraryTarget, WarningsComeWithTheirKind) {
    std::string text = read_file(kDwv);
    // Four letters of the first sequence line stay ahead of the X, which becomes its fifth.
    text.insert(text.find('\n') + 5, "X");  // a letter the reader skips
    const trevo::Result r = trevo::search(trevo::Options({"-G", "16,4"}), trevo::Input::text(text, "dwv with X"),
                                          trevo::Input::file(kVdv));
    ASSERT_EQ(r.warnings().size(), 4u);
    EXPECT_EQ(r.warnings()[0], "* Warning : \"gaps costs are converted into negative values\"");
    EXPECT_EQ(r.warnings()[1].rfind("* Warning : file \"dwv with X\" : invalid character 'X'", 0), 0u) << r.warnings()[1];
    // Kinds run parallel to the warnings: entry 0 is the gap conversion, a "search" one, and entry
    // 1 the skipped letter, an "input" one.
    EXPECT_EQ(r.warning_kinds(), (std::vector<std::string>{"search", "input", "search", "search"}));
    const trevo::Target target(trevo::Input::text(text, "dwv with X"));
    // Loading the text alone gives just the input warning, word for word as the full search gave
    // it.
    EXPECT_EQ(target.warnings(), std::vector<std::string>{r.warnings()[1]});
}

// A search settles its processors and its environment settings as the command line
// does, and refuses the same bad values.
TEST(LibraryTarget, ReadsTheEnvironmentAsTheCommandLineDoes) {
    struct Case {
        const char *name, *value, *message;
    } cases[] = {
        {"TREVO_THREADS", "0", "* Error : TREVO_THREADS=\"0\" is not a number of threads (a whole number from 1)"},
        {"TREVO_SCAN_SEGMENT", "-1",
         "* Error : TREVO_SCAN_SEGMENT=\"-1\" is not a number of positions (0, or a whole number from 4096)"},
    };
    // Loaded before any variable is set, so the errors below can come only from the search reading
    // the environment.
    const trevo::Target target(trevo::Input::file(kVdv));
    for (const Case& c : cases) {
        setenv(c.name, c.value, 1);
        try {
            target.search(trevo::Input::file(kDwv));
            ADD_FAILURE() << c.name;
        } catch (const trevo::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Reached whether the search threw the expected error or returned, so the next case sees
        // only its own variable.
        unsetenv(c.name);
    }
    // 4096 is the smallest nonzero value that the message above allows.
    setenv("TREVO_SCAN_SEGMENT", "4096", 1);  // split wherever there is a pool: the same alignments
    const std::vector<std::string> split = paf_lines(target.search(trevo::Input::file(kDwv), trevo::Options({"--threads", "4"})));
    unsetenv("TREVO_SCAN_SEGMENT");
    EXPECT_EQ(split, paf_lines(target.search(trevo::Input::file(kDwv))));
}

TEST(LibraryTarget, RefusesLettersTheReaderWouldNotTakeNamingTheSequence) {
    try {
        // The first sequence shows that lower case, blanks and newlines are accepted. In the
        // second, M, K and V are all nucleotide codes, so L is the first letter refused, at
        // position 4 counted from 1.
        trevo::Input::sequences({{"ok", "ACGTN acgtn\n"}, {"protein", "MKVLAAGIV"}});
        ADD_FAILURE() << "no error";
    } catch (const trevo::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "sequence \"protein\" holds 'L' at position 4, not a nucleotide letter (ACGTURYKMSWBDHVN)");
    }
}

// A watched stream stops soon after its callback asks, inside a long batch's
// search or between short ones, with an Error of status 130; the target's next
// stream runs as before.
TEST(Target, AStopCallbackEndsAStream) {
    std::string copies;
    const std::string col = read_file(kCol);
    for (int i = 0; i < 400; ++i) copies += col;  // a search of seconds per query
    const trevo::Target target(trevo::Input::text(copies, "copies"));
    std::string bases;
    std::istringstream in(read_file(std::string(TREVO_TEST_DATA) + "/staph_n315.fa"));
    // Header lines are skipped and the remaining lines joined into one query.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '>') bases += line;
    // The large batch puts all four queries in one search, so the stop has to act inside it; with
    // 1 each query is a batch of its own.
    for (const int64_t batch : {int64_t{1} << 30, int64_t{1}}) {
        int given = 0;
        const auto asked = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        // Stays at the clock's epoch if nothing is thrown; the time check below then passes and
        // ADD_FAILURE alone reports the miss.
        std::chrono::steady_clock::time_point stopped_at{};
        try {
            target.search_stream(
                [&](trevo::Sequence& s) {
                    if (given == 4) return false;
                    s = {"n315_" + std::to_string(given++), bases};
                    return true;
                },
                [](const trevo::Sequence&, std::vector<trevo::Alignment>&&) {}, trevo::Options({"--threads", "1"}),
                batch, [&] { return std::chrono::steady_clock::now() >= asked; });
            ADD_FAILURE() << "the stream ended before it was stopped, batches of " << batch;
        } catch (const trevo::Error& e) {
            stopped_at = std::chrono::steady_clock::now();
            EXPECT_EQ(e.status(), 130);
            EXPECT_STREQ(e.what(), "the search was cancelled");
        }
        // Measured from the moment the callback starts to answer true, not from the start of the
        // stream.
        EXPECT_LT(stopped_at - asked, std::chrono::seconds(2)) << batch;
    }
    // This stream has a target of its own, loaded after both cancelled streams, and a callback
    // that never asks to stop.
    const trevo::Target small(trevo::Input::file(kVdv));
    std::vector<std::string> streamed;
    bool given = false;
    small.search_stream(
        [&](trevo::Sequence& s) {
            if (given) return false;
            std::istringstream dwv(read_file(kDwv));
            std::string line;
            std::getline(dwv, line);
            s.name = line.substr(1);
            for (; std::getline(dwv, line);) s.bases += line;
            // Sets the flag and returns true in one step, so the next call ends the stream after a
            // single sequence.
            return given = true;
        },
        [&](const trevo::Sequence&, std::vector<trevo::Alignment>&& found) {
            for (const trevo::Alignment& a : found) streamed.push_back(paf_line(a));
        },
        trevo::Options(), 250000, [] { return false; });
    // With one query the stream's order is that of the plain search, so no grouping is needed.
    EXPECT_EQ(streamed, paf_lines(small.search(trevo::Input::file(kDwv))));
}

}  // namespace
