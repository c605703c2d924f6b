// Loading from streams: regular files, pipes, gzip (single, multi-member, BGZF).
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sequence/fasta_loader.h"
#include "sequence_test_util.h"

using seqtest::literal;

namespace {

const std::string kFixture = std::string(TREVO_TEST_DATA) + "/loader_mixed.fa";

// Binary mode keeps the bytes as they are, line ends included, so the text can be re-encoded and
// compared with a direct load.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One gzip member; with `bgzf` it carries the BC extra field holding the block size.
std::string gzip_member(const std::string& data, bool bgzf, int level = 6) {
    // Zeroed allocator fields make zlib use its default allocation functions.
    z_stream zs{};
    // Adding 16 to the window bits asks zlib for a gzip header and trailer instead of its own
    // wrapper.
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Two letters of identifier, the payload length 2 in little-endian order, and two zero bytes
    // that are overwritten once the block size is known.
    unsigned char extra[6] = {'B', 'C', 2, 0, 0, 0};
    gz_header header{};
    header.os = 255;
    if (bgzf) {
        header.extra = extra;
        header.extra_len = sizeof extra;
        // zlib keeps only a pointer to the header, so header and extra must stay alive until
        // deflate has written them.
        deflateSetHeader(&zs, &header);
    }
    // The buffer must hold the whole member, because deflate is called just once with Z_FINISH and
    // has to return Z_STREAM_END.
    std::string out(deflateBound(&zs, data.size()) + 64, '\0');
    // next_in may be declared non-const, depending on how zlib is configured; deflate does not
    // change the input.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (bgzf) {
        // The payload follows 10 bytes of fixed header, 2 of extra length and 4 of subfield
        // header, so it sits at 16 and 17. It holds the member size minus one, low byte first: 300
        // bytes store 299 as 0x2b, 0x01.
        out[16] = static_cast<char>((out.size() - 1) & 0xff);
        out[17] = static_cast<char>((out.size() - 1) >> 8);
    }
    return out;
}

// Compresses consecutive pieces separately and joins the members; substr shortens the last piece.
// Piece must not be 0, or the loop would not advance. Empty data gives an empty string, without
// any member.
std::string gzip_members(const std::string& data, size_t piece, bool bgzf, int level = 6) {
    std::string out;
    for (size_t at = 0; at < data.size(); at += piece) out += gzip_member(data.substr(at, piece), bgzf, level);
    return out;
}

// The length is passed explicitly because the literal contains zero bytes, at the first of which a
// plain C string would end.
const std::string kBgzfEof("\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\xff\x06\x00\x42\x43\x02\x00"
                           "\x1b\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                           28);

// Owns a file on disk for the lifetime of the object: written in the constructor, removed in the
// destructor.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        static int serial = 0;
        // The process id separates test processes running at the same time, the serial number the
        // files within one process.
        path_ = testing::TempDir() + "trevo_loader_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before anyone opens the path.
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A pipe fed by another process, as a shell pipe or process substitution gives.
class PipeFeed {
public:
    explicit PipeFeed(const std::string& bytes) : source_(bytes) {
        read_end_ = popen(("cat '" + source_.path() + "'").c_str(), "r");
        EXPECT_NE(read_end_, nullptr);
    }
    FILE* stream() const { return read_end_; }  // the loader closes it

private:
    // Kept as a member because cat opens the file on its own schedule, possibly after popen has
    // returned; the file must outlast the load. Being declared first, it is also written before
    // the command starts.
    TempFile source_;
    FILE* read_end_ = nullptr;
};

// Result of one load together with what it printed, so that expect_same can compare both.
struct Loaded {
    SeqFile file;
    std::string messages;
};

Loaded load_stream(const std::string& name, FILE* stream) {
    Loaded l;
    // GoogleTest allows one capture of standard error at a time, so callers must not have one
    // open.
    testing::internal::CaptureStderr();
    CreateData(name, stream, l.file);
    l.messages = testing::internal::GetCapturedStderr();
    return l;
}

// In both branches the local that owns the file is destroyed only after load_stream has returned,
// so the data stays available throughout the load.
Loaded load_bytes(const std::string& name, const std::string& bytes, bool through_pipe) {
    if (through_pipe) {
        PipeFeed feed(bytes);
        return load_stream(name, feed.stream());
    }
    TempFile tmp(bytes);
    return load_stream(name, std::fopen(tmp.path().c_str(), "rb"));
}

// For death tests, which capture standard error themselves.
void load_uncaptured(const std::string& name, const std::string& bytes, bool through_pipe) {
    SeqFile f;
    if (through_pipe) {
        PipeFeed feed(bytes);
        CreateData(name, feed.stream(), f);
    } else {
        TempFile tmp(bytes);
        CreateData(name, std::fopen(tmp.path().c_str(), "rb"), f);
    }
}

// Messages are compared too, so a warning must name the same line and column whatever way the
// bytes arrived.
void expect_same(const Loaded& a, const Loaded& b) {
    EXPECT_EQ(a.messages, b.messages);
    EXPECT_EQ(a.file.file_name, b.file.file_name);
    EXPECT_EQ(a.file.total, b.file.total);
    EXPECT_TRUE(a.file.data == b.file.data);
    EXPECT_EQ(a.file.chunk_count, b.file.chunk_count);
    EXPECT_EQ(a.file.chunkname, b.file.chunkname);
    EXPECT_EQ(a.file.chunksize, b.file.chunksize);
    EXPECT_EQ(a.file.chunkstart, b.file.chunkstart);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.file.base_count[i], b.file.base_count[i]);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(a.file.trinuc_count[i], b.file.trinuc_count[i]);
}

struct Encoding {
    const char* what;
    std::string (*encode)(const std::string&);
};

// The lambdas capture nothing and so convert to plain function pointers. Dividing by 3 and adding
// 1 gives at most three members and never a piece of 0; BGZF blocks of 16 bytes spread the fixture
// over many members.
const Encoding kEncodings[] = {
    {"plain", [](const std::string& s) { return s; }},
    {"gzip", [](const std::string& s) { return gzip_member(s, false); }},
    {"multi-member gzip", [](const std::string& s) { return gzip_members(s, s.size() / 3 + 1, false); }},
    {"BGZF", [](const std::string& s) { return gzip_members(s, 16, true) + kBgzfEof; }},
};

TEST(FastaStream, FixtureLoadsTheSameWhateverTheEncodingAndStream) {
    const Loaded reference = load_stream("mixed.fa", std::fopen(kFixture.c_str(), "rb"));
    // Fatal on mismatch, because the next lines index the chunk names.
    ASSERT_EQ(reference.file.chunk_count, 3);
    EXPECT_EQ(reference.file.chunkname[0], "_chr1_first_part");
    EXPECT_EQ(reference.file.chunkname[1], "chr2");
    EXPECT_EQ(reference.file.total, 7 + 26 + 24 + 1);
    EXPECT_EQ(reference.messages,
              "* Warning : file \"mixed.fa\" : invalid character '1' (\"0x31\") on line 6, column 5 (ignored and not "
              "reported anymore on this file)\n"
              "* Warning : file \"mixed.fa\" : invalid character '*' (\"0x2A\") on line 6, column 8 (ignored and not "
              "reported anymore on this file)\n"
              "* Warning : file \"mixed.fa\" : invalid character '-' (\"0x2D\") on line 11, column 5 (ignored and not "
              "reported anymore on this file)\n");

    const std::string text = read_file(kFixture);
    for (const Encoding& e : kEncodings) {
        for (bool through_pipe : {false, true}) {
            SCOPED_TRACE(std::string(e.what) + (through_pipe ? " through a pipe" : " from a file"));
            // The name is the same for every encoding because it appears in file_name and in the
            // warnings. It has no gzip suffix, so compression has to be recognised from the
            // content.
            expect_same(load_bytes("mixed.fa", e.encode(text), through_pipe), reference);
        }
    }
}

// Several megabytes cross every read, fill and inflate buffer boundary.
std::string generated_fasta(size_t letters) {
    std::string s;
    // A fixed start value makes the generator return the same text for the same letter count.
    uint32_t x = 12345;
    const char alphabet[] = "ACGTACGTACGTacgtN";
    for (size_t i = 0; i < letters; ++i) {
        if (i % 1000003 == 0) {
            // A header mark must stand in column 1, so an unfinished sequence line is closed
            // first. The empty test guards back() on the first pass.
            if (!s.empty() && s.back() != '\n') s += '\n';
            s += ">seq " + std::to_string(i) + "\n";
        }
        x = x * 1664525u + 1013904223u;
        // Takes the top 8 bits because the low bits of such a generator repeat after short
        // periods; 17 is the alphabet length without the terminating zero.
        s += alphabet[(x >> 24) % 17];
        // Lines break by overall letter index, not by position in the chunk: the second chunk
        // starts at 1000003, which is 43 modulo 60, so its first line has 17 letters.
        if (i % 60 == 59) s += '\n';
    }
    return s;
}

TEST(FastaStream, LargeInputLoadsTheSameWhateverTheEncodingAndStream) {
    const std::string text = generated_fasta(5u << 20);
    const Loaded reference = load_bytes("big.fa", text, false);
    EXPECT_EQ(reference.file.total, 5 << 20);
    // Headers come at multiples of 1000003 below 5242880, that is at 0 and five more.
    EXPECT_EQ(reference.file.chunk_count, 6);
    expect_same(load_bytes("big.fa", text, true), reference);
    const std::string gz = gzip_members(text, text.size() / 2 + 1, false, 1);
    expect_same(load_bytes("big.fa", gz, true), reference);
    expect_same(load_bytes("big.fa", gz, false), reference);
    // With 65280 bytes of text per block the compressed size fits the two-byte field that
    // gzip_member fills in.
    expect_same(load_bytes("big.fa", gzip_members(text, 65280, true, 1) + kBgzfEof, false), reference);
}

TEST(FastaStream, TinyInputsThroughAPipe) {
    // One byte is shorter than the two-byte gzip signature, so looking for compression must
    // neither fail nor lose the letter. Without a header the chunk takes the file's name.
    Loaded one = load_bytes("one.fa", "A", true);
    EXPECT_EQ(one.file.total, 1);
    EXPECT_EQ(one.file.chunkname, std::vector<std::string>{"one.fa"});
}

TEST(FastaStreamDeathTest, BrokenGzipAndUnreadableInputs) {
    const std::string gz = gzip_member(read_file(kFixture), false);
    const std::string bad = "* Error : file \"x.fa.gz\" : corrupt or truncated gzip data\n";
    std::string flipped = gz;
    // XOR with a nonzero value is certain to change the byte, while the length stays the same.
    flipped[gz.size() / 2] ^= 0x55;
    const std::string cases[] = {
        gz.substr(0, gz.size() - 4),                             // trailer cut
        gz.substr(0, gz.size() / 2),                             // cut in the middle
        gz + gzip_member("ACGT", false).substr(0, 12),           // second member cut
        flipped,                                                 // damaged data
    };
    for (const std::string& bytes : cases) {
        EXPECT_EXIT(load_uncaptured("x.fa.gz", bytes, false), testing::ExitedWithCode(1), "^" + literal(bad) + "$");
        EXPECT_EXIT(load_uncaptured("x.fa.gz", bytes, true), testing::ExitedWithCode(1), "^" + literal(bad) + "$");
    }
    const std::string dir = TREVO_TEST_DATA;
    SeqFile f;
    // On Linux a directory can be opened for reading and only the read fails, with EISDIR, so this
    // reaches the loader's read error rather than a null stream.
    EXPECT_EXIT(CreateData(dir, std::fopen(dir.c_str(), "rb"), f), testing::ExitedWithCode(1),
                "^" + literal("* Error : unable to read \"" + dir + "\": errno = " + std::to_string(EISDIR) + " \n") +
                    "$");
}

}  // namespace
