// The part-file reader on damaged and forged files: whatever a file holds, the read
// either gives back what the writer wrote or ends with one short message and
// status 1, allocating no more than the file and the inputs allow, and closing
// the file. Forged files are "resealed": their end line is made to match.
#include "parts/part_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "parts/checksum.h"
#include "records/records.h"
#include "sequence/seqfile.h"

#include "../support/ma_builder.h"
#include "part_file_harness.h"

namespace {

// Only the difference between two calls means something: the count includes the . and .. entries
// and the descriptor opendir itself holds, the same surplus each time.
int open_descriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Changes the first match only. A pattern that is not found fails the test, so a table row that no
// longer fits the writer's format cannot pass as an unchanged file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The end line made to match what is before it, as a forger would.
std::string resealed(const std::string& text) {
    // Takes the last match, so a line inside a message that starts with "end" is not mistaken for
    // the record. The + 1 leaves the line break before it in the body, which the checksum covers.
    const size_t end = text.rfind("\nend ") + 1;
    const std::string body = text.substr(0, end);
    int chunks = 0;
    // Counts the lines that begin with "chunk "; the unchanged part has two, so its end line
    // starts "end 2". A message holding such a line would be counted as well, so the fixture's
    // message must have none.
    for (size_t at = 0; (at = body.find("\nchunk ", at)) != std::string::npos; ++at) ++chunks;
    Checksum sum;
    sum.add(body);
    return body + "end " + std::to_string(chunks) + " " + hex_checksum(sum.value()) + "\n";
}

// The real writer makes a small valid part, good_, for each test; the damage rows alter copies of
// its text and read them against query_ and target_. Those rows search for literal text, so a
// value changed in written_part() has to be changed in them too.
class PartReader : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so nothing is read or written
        // without a scratch directory.
        ASSERT_FALSE(dir_.empty());
        // two query sequences of 60 and 40 bases against one of 80, forward strand only
        query_.chunk_count = 2;
        // The lengths add up to 100, and the target's to 80, the base counts written_part() puts
        // in its header.
        query_.chunksize = {60, 40};
        target_.chunk_count = 1;
        target_.chunksize = {80};
        good_ = written_part();
    }
    // What the writer makes of one alignment of chunk 0 (two tuples on diagonal 10)
    // with one message, and an empty chunk 1.
    std::string written_part() {
        PartHeader h;
        h.index = 1;
        h.count = 1;
        h.run.inputs = {{"query.fa", 100, 2, 0x1234}, {"target.fa", 80, 1, 0x5678}};
        h.run.settings = {{"files", "2"}, {"strands", "0"}};
        // Both query sequences are in the share, so each needs a record in this order, even the
        // one without alignments.
        h.share = {0, 1};
        h.first2 = 0;
        h.end2 = 1;
        ChunkRecord c;
        c.chunk = 0;
        c.threshold = 25;
        c.forward.single_hits = 7;
        c.forward.MAcount[3] = 1;
        // Nine bytes with a line break inside, which makes its record begin "message e 9", the
        // text one row below turns into a huge count.
        c.messages = {{'e', "hello\n..."}};
        MA* ma = make_ma(
            {.left1 = 10, .left2 = 20, .right1 = 40, .right2 = 50, .score = 100, .segs = {{10, 20, 10}, {20, 30, 20}},
             .transitions = 2});
        c.head = c.tail = ma;
        ChunkRecord empty;
        empty.chunk = 1;
        empty.threshold = 25;
        const std::string text = write_part(dir_ + "/written", h, {c, empty});
        // Not before the text is made: c.head points at this alignment while the part is written.
        release_MA(ma);
        return text;
    }

    using Outcome = PartRead;
    // The 0 limits the read to the forward strand; the row with a reverse-strand alignment is
    // refused because of it.
    Outcome read(const std::string& path) { return read_part(path, PartBounds{&query_, &target_, 0}); }
    Outcome read_text(const std::string& text) {
        const std::string path = dir_ + "/part";
        write_text(path, text);
        return read(path);
    }

    // Has to be declared before dir_: members are initialized in order of declaration, and dir_
    // takes its path from here.
    ScratchDir scratch_;
    const std::string dir_ = scratch_.path();
    SeqFile query_, target_;
    std::string good_;
};

TEST_F(PartReader, ReadsBackWhatTheWriterWrote) {
    // the records as the tests below change them
    ASSERT_NE(good_.find("\nshare 2 0 1\nsecond 0 1\nchunk 0 25 1 1\n"), std::string::npos) << good_;
    // The line ends with the tuple count, then right2, diag and size of each tuple. Segment {10,
    // 20, 10} gives 30 10 10, since 20 + 10 = 30 and 20 - 10 = 10; segment {20, 30, 20} gives 50
    // 10 20.
    ASSERT_NE(good_.find("\nma 0 0 0 10 20 40 50 100 00000000 00000000 0 0 0 2 0 0 0 0 0 0 0 0 0 2 30 10 10 50 10 20\n"),
              std::string::npos)
        << good_;
    const Outcome o = read_text(good_);
    ASSERT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(o.part.chunks.size(), 2u);
    EXPECT_EQ(o.part.chunks[0].forward.single_hits, 7);
    EXPECT_EQ(o.part.chunks[0].messages.size(), 1u);
    EXPECT_EQ(o.part.chunks[0].messages[0].second, "hello\n...");
    EXPECT_EQ(o.part.header.run.inputs[1].name, "target.fa");
}

// Resealing decides which check is on trial: with a matching end line only the reader's look at
// the records themselves can refuse the file, without one the count and checksum can as well.
struct Damage {
    const char* what;
    std::string from, to;  // the first `from` becomes `to`
    bool reseal;           // the end line is made to match
    const char* message;   // the start of the error
};

TEST_F(PartReader, RefusesEveryDamagedOrForgedFileWithOneShortMessage) {
    const std::string ma = "ma 0 0 0 10 20 40 50 100 00000000 00000000 0 0 0 2 0 0 0 0 0 0 0 0 0 2 30 10 10 50 10 20";
    // Stops short of the tuple count, so that rows can add tuples of their own. "2 19 10 10"
    // starts its first tuple at 19 - 10 = 9, before left2 at 20; "2 30 -100 10" ends it at 30 +
    // 100 = 130 in a query of 60.
    const std::string head = "ma 0 0 0 10 20 40 50 100 00000000 00000000 0 0 0 2 0 0 0 0 0 0 0 0 0 ";
    // Breaks off before the line number, so a row does not depend on where its record stands in
    // the file.
    const std::string damaged = "* Error : part file \"" + dir_ + "/part\" is damaged (line ";
    const std::string incomplete = "* Error : part file \"" + dir_ + "/part\" is incomplete";
    const std::string mismatch = "* Error : part file \"" + dir_ + "/part\" is damaged (its record count or checksum";
    const std::string long_value(2 << 20, '7');
    // The message pointers lead into the strings above, which must stay unchanged while the rows
    // are used. Several values lie just one past a limit: an end of 61 in a query of 60, 81 in a
    // target of 80, a range end of 2 with one second-file sequence.
    const Damage rows[] = {
        // sizes and counts a damaged digit makes huge: refused before anything of that size exists
        {"a message of 2 GB", "message e 9", "message e 2000000009", false, damaged.c_str()},
        {"2^31 - 1 parts", "part 1 1", "part 1 2147483647", true, damaged.c_str()},
        {"a share longer than the inputs", "share 2 0 1", "share 2147483647 0 1", true, damaged.c_str()},
        {"10^11 alignments", "chunk 0 25 1 1", "chunk 0 25 99999999999 1", true, damaged.c_str()},
        {"a number past 64 bits", "chunk 0 25 1 1", "chunk 0 25 99999999999999999999 1", true, damaged.c_str()},
        {"a line of 2 MB", "setting files 2", "setting files " + long_value, true, damaged.c_str()},
        // records the inputs cannot hold
        {"a second-file sequence that does not exist", ma, "ma 0 1" + ma.substr(4), true, damaged.c_str()},
        {"an alignment of another chunk", ma, "ma 1 0" + ma.substr(4), true, damaged.c_str()},
        {"the reverse strand, not searched", ma, "ma 0 0 1" + ma.substr(8), true, damaged.c_str()},
        {"ends before starts", "ma 0 0 0 10 20 40 50", "ma 0 0 0 40 20 10 50", true, damaged.c_str()},
        {"past the end of the query", "ma 0 0 0 10 20 40 50", "ma 0 0 0 10 20 61 50", true, damaged.c_str()},
        {"past the end of the target", "ma 0 0 0 10 20 40 50", "ma 0 0 0 10 20 40 81", true, damaged.c_str()},
        {"a negative start", "ma 0 0 0 10 20", "ma 0 0 0 -1 20", true, damaged.c_str()},
        {"a tuple before the alignment", ma, head + "2 19 10 10 50 10 20", true, damaged.c_str()},
        {"a tuple off the query", ma, head + "2 30 -100 10 50 10 20", true, damaged.c_str()},
        {"tuples out of order", ma, head + "2 50 10 20 30 10 10", true, damaged.c_str()},
        {"a tuple of negative size", ma, head + "2 30 10 -5 50 10 20", true, damaged.c_str()},
        {"fewer tuples than counted", ma, head + "3 30 10 10 50 10 20", true, damaged.c_str()},
        {"no tuple", ma, head + "0", true, damaged.c_str()},
        {"statistics of more columns than the alignment has", ma, replaced(ma, " 2 0 0 0 0", " 2000000 0 0 0 0"),
         true, damaged.c_str()},
        {"an entropy that is not a number", ma, replaced(ma, "00000000 00000000", "7fc00000 00000000"), true,
         damaged.c_str()},
        {"a second-file range past the second file", "second 0 1", "second 0 2", true, damaged.c_str()},
        {"an alignment outside the part's second-file range", "second 0 1", "second 1 1", true, damaged.c_str()},
        {"a chunk the share does not hold", "chunk 1 25 0 0", "chunk 5 25 0 0", true, damaged.c_str()},
        {"chunks out of share order", "share 2 0 1", "share 2 1 0", true, damaged.c_str()},
        {"a negative counter", "counters f 0 7", "counters f 0 -7", true, damaged.c_str()},
        {"a negative -O count", "counters f 0 7 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1",
         "counters f 0 7 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -1", true, damaged.c_str()},
        // damage the end line catches
        {"an edited record", "ma 0 0 0 10 20 40 50 100", "ma 0 0 0 10 20 40 50 101", false, mismatch.c_str()},
        {"bytes after the end line", "\nend ", "\nend ", false, mismatch.c_str()},
        {"cut short", "\nchunk 1", "", false, incomplete.c_str()},
    };
    // Taken before the first read and compared after the last. A refusal leaves the reader by an
    // exception here, so a file it left open would add to the count with every such row.
    const int descriptors = open_descriptors();
    for (const Damage& row : rows) {
        std::string text = replaced(good_, row.from, row.to);
        // Two cases that a replacement alone does not make are picked out by their label, so a
        // label changed in the table has to be changed here too.
        if (std::string(row.what) == "bytes after the end line") text += "x\n";
        // Keeps the line break before "chunk 1", so the text ends with a whole line and the read
        // fails for want of the end line, not for a torn record.
        if (std::string(row.what) == "cut short") text = good_.substr(0, good_.find("\nchunk 1") + 1);
        const Outcome o = read_text(row.reseal ? resealed(text) : text);
        EXPECT_EQ(o.status, 1) << row.what;
        EXPECT_EQ(o.err.rfind(row.message, 0), 0u) << row.what << "\n" << o.err.substr(0, 300);
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << row.what;
        // Holds even for the setting of 2 << 20 = 2097152 digits, so the reader may not quote a
        // damaged line in full.
        EXPECT_LT(o.err.size(), 300u) << row.what;
    }
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(PartReader, NamesWhatIsNoPartFileAndQuotesLittleOfIt) {
    const std::string name = dir_ + "/part";
    // The first two texts are refused as no part file at all. The third begins like one but with
    // another number, so it is reported as another form, with just the start of its 100012
    // characters quoted.
    const std::pair<std::string, std::string> rows[] = {
        {">seq\nACGT\n", "* Error : \"" + name + "\" is not a trevo part file (made by --part I/N)\n"},
        {"", "* Error : \"" + name + "\" is not a trevo part file (made by --part I/N)\n"},
        {"trevo-part 1" + std::string(100000, 'x') + "\n",
         "* Error : part file \"" + name +
             "\" is of another form (\"trevo-part 1xxxxxxxxxxxxxxxxxxxx...\", this trevo reads \"trevo-part 2\"): "
             "make the parts again with this trevo\n"},
    };
    // Compares the whole error, line break included, so any second message would fail it too; the
    // text is cut to 20 characters to keep a failure readable.
    for (const auto& [text, message] : rows) EXPECT_EQ(read_text(text).err, message) << text.substr(0, 20);
}

TEST_F(PartReader, RefusesWhatIsNotARegularFileWithoutWaiting) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: opening it to read would block
    // /dev/zero never ends and a directory gives no bytes, so the kind of file has to be checked
    // before any content is read.
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir_}) {
        const Outcome o = read(path);
        EXPECT_EQ(o.status, 1) << path;
        EXPECT_EQ(o.err, "* Error : cannot read part file \"" + path + "\": it is not a regular file\n");
    }
    // A path that does not exist gets the system's own reason, the text for ENOENT, instead of the
    // regular-file message.
    const Outcome missing = read(dir_ + "/missing");
    EXPECT_EQ(missing.err, "* Error : cannot read part file \"" + dir_ + "/missing\": No such file or directory\n");
}

}  // namespace
