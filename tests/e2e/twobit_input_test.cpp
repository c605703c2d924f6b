// .2bit inputs, written here from the golden query's sequences with N blocks and
// soft-masked blocks added: trevo reads them as it reads the same sequences in
// FASTA, byte for byte, and refuses a damaged file by name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

const std::string kTarget = data_path("golden/target.fa");

struct Sequence {
    std::string name, letters;  // ACGT, N, and lowercase for soft-masked bases
};

// The golden query's sequences (named by their first word), each with an N block
// and a soft-masked stretch, one of them masked over an N block's edge too.
std::vector<Sequence> query_sequences() {
    // Letters go to the sequence begun by the latest header, so the golden file has to open with a
    // header line. Joining the lines makes the positions below count from the start of a sequence,
    // whatever its line width.
    std::vector<Sequence> seqs;
    for (const std::string& l : lines_of(read_file(data_path("golden/query.fa")))) {
        if (!l.empty() && l[0] == '>')
            seqs.push_back({split_fields(l.substr(1), ' ')[0], ""});
        else
            seqs.back().letters += l;
    }
    for (size_t k = 0; k < seqs.size(); ++k) {
        std::string& s = seqs[k].letters;
        // The blocks shift with k, so no two sequences share positions: for k = 2 the N block is
        // 700 to 739 and the masked stretch 1700 to 2399, which requires at least 2400 letters
        // there.
        const size_t n_at = 300 + 200 * k, mask_at = 1500 + 100 * k;
        // Replacing 40 letters by 40 keeps the sequence's length, so the mask positions stay
        // valid.
        s.replace(n_at, 40, std::string(40, 'N'));
        for (size_t i = mask_at; i < mask_at + 700; ++i) s[i] = static_cast<char>(std::tolower(s[i]));
    }
    // The N block here is 300 to 339, so lowering 320 to 379 leaves its first half as N, turns its
    // second half into n and masks 40 bases after it. The mask block then starts inside the N
    // block and ends outside it.
    std::string& first = seqs[0].letters;
    for (size_t i = 320; i < 380; ++i) first[i] = static_cast<char>(std::tolower(first[i]));  // across the N block
    return seqs;
}

std::string fasta_of(const std::vector<Sequence>& seqs) {
    std::string text;
    for (const Sequence& s : seqs) {
        text += ">" + s.name + "\n";
        for (size_t i = 0; i < s.letters.size(); i += 60) text += s.letters.substr(i, 60) + "\n";
    }
    return text;
}

// Runs of the positions where `keep` holds: (start, size) pairs.
template <class Keep>
std::vector<std::pair<uint32_t, uint32_t>> runs(const std::string& s, Keep keep) {
    // Each run is extended as far as it goes before the scan resumes at its end, so runs come out
    // in ascending order, disjoint and never empty. For "ACNNG" with N kept the result is the one
    // pair (2, 2).
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (size_t i = 0; i < s.size();) {
        if (!keep(s[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < s.size() && keep(s[j])) ++j;
        out.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(j - i));
        i = j;
    }
    return out;
}

// The .2bit form: version 0 (32-bit offsets) or 1 (64-bit), little- or big-endian.
std::string twobit_of(const std::vector<Sequence>& seqs, uint32_t version = 0, bool big_endian = false) {
    // Every 32-bit word goes through here, so one flag sets the byte order of the whole file; the
    // cast to char keeps the low byte of each shifted value.
    auto u32 = [big_endian](std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>(big_endian ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    std::vector<std::string> records;
    for (const Sequence& s : seqs) {
        std::string r;
        // Lowercase n counts as N too, or the first sequence's block of 40 would be stored as 20.
        // That sequence gives the N run (300, 40) and the mask runs (320, 60) and (1500, 700).
        const auto n_runs = runs(s.letters, [](char c) { return c == 'N' || c == 'n'; });
        const auto mask_runs = runs(s.letters, [](char c) { return std::islower(static_cast<unsigned char>(c)); });
        u32(r, static_cast<uint32_t>(s.letters.size()));
        // All the starts of a kind come before all its sizes, not as pairs; the damaged-file test
        // relies on this layout to find a size.
        for (const auto* blocks : {&n_runs, &mask_runs}) {
            u32(r, static_cast<uint32_t>(blocks->size()));
            for (const auto& b : *blocks) u32(r, b.first);
            for (const auto& b : *blocks) u32(r, b.second);
        }
        u32(r, 0);
        // Four bases share a byte and the division rounds up, so 5 letters take 2 bytes; unused
        // low bits stay zero.
        std::string packed((s.letters.size() + 3) / 4, '\0');
        for (size_t i = 0; i < s.letters.size(); ++i) {
            const char* bases = "TCAG";
            const char* at = std::strchr(bases, std::toupper(static_cast<unsigned char>(s.letters[i])));
            const int code = at ? static_cast<int>(at - bases) : 0;  // N is stored as T
            // The first base of four takes the top two bits: TCAG has codes 0, 1, 2, 3 and packs
            // to 0x1B.
            packed[i / 4] = static_cast<char>(packed[i / 4] | code << (6 - 2 * (i % 4)));
        }
        records.push_back(r + packed);
    }
    std::string out;
    u32(out, 0x1A412743);
    u32(out, version);
    u32(out, static_cast<uint32_t>(seqs.size()));
    u32(out, 0);
    // The first record follows the 16 header bytes and the index, whose entries hold a length
    // byte, the name and an offset of 4 or 8 bytes. The sum must be complete before any entry is
    // written, because each entry stores an absolute position.
    uint64_t offset = 16;
    for (const Sequence& s : seqs) offset += 1 + s.name.size() + (version ? 8 : 4);
    for (size_t k = 0; k < seqs.size(); ++k) {
        // The length is a single byte, so a name can have at most 255 characters.
        out += static_cast<char>(seqs[k].name.size());
        out += seqs[k].name;
        if (version == 0) {
            u32(out, static_cast<uint32_t>(offset));
        } else if (big_endian) {
            // A 64-bit offset is written as two words, and their order has to follow the byte
            // order as well: high half first here, low half first below.
            u32(out, static_cast<uint32_t>(offset >> 32));
            u32(out, static_cast<uint32_t>(offset));
        } else {
            u32(out, static_cast<uint32_t>(offset));
            u32(out, static_cast<uint32_t>(offset >> 32));
        }
        offset += records[k].size();
    }
    for (const std::string& r : records) out += r;
    return out;
}

class TwoBit : public ::testing::Test {
protected:
    void SetUp() override {
        seqs_ = query_sequences();
        fasta_ = scratch_dir() + "/query_2bit.fa";
        write_file(fasta_, fasta_of(seqs_));
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = scratch_dir() + "/" + name;
        write_file(path, bytes);
        return path;
    }
    std::vector<Sequence> seqs_;
    std::string fasta_;
};

TEST_F(TwoBit, ReadsAsTheSameSequencesInFasta) {
    // Two files cover both versions and both byte orders: version 0 little-endian and version 1
    // big-endian.
    const std::string files[] = {write("v0.2bit", twobit_of(seqs_)), write("v1_big.2bit", twobit_of(seqs_, 1, true))};
    for (const char* options : {"-d 1", "-l -d 5", "--format sam -r 1"}) {
        const RunResult expected = run_trevo(std::string(options) + " " + fasta_ + " " + kTarget);
        ASSERT_EQ(expected.status, 0) << expected.err;
        // Without this, two empty outputs would compare as equal and prove nothing.
        ASSERT_FALSE(expected.out.empty()) << options;
        for (const std::string& file : files) {
            RunResult r = run_trevo(std::string(options) + " " + file + " " + kTarget);
            ASSERT_EQ(r.status, 0) << r.err;
            // SAM's @PG line and the report name the file
            auto renamed = [&](std::string text) {
                // The search restarts at the beginning after each replacement; it ends because the
                // FASTA path does not contain the .2bit path.
                for (size_t p; (p = text.find(file)) != std::string::npos;) text.replace(p, file.size(), fasta_);
                return text;
            };
            EXPECT_TRUE(renamed(r.out) == expected.out) << options << " on " << file;
            EXPECT_EQ(without_times(renamed(r.err)), without_times(expected.err)) << options << " on " << file;
        }
    }
    // as the second file, and from a pipe
    const RunResult second = run_trevo("-d 2 " + kTarget + " " + fasta_);
    EXPECT_EQ(run_trevo("-d 2 " + kTarget + " " + files[0]).out, second.out);
    EXPECT_EQ(run_trevo("-d 2 - " + kTarget + " < " + files[1]).out, run_trevo("-d 2 " + fasta_ + " " + kTarget).out);
}

TEST_F(TwoBit, ADamagedFileIsRefusedByName) {
    const std::string good = twobit_of(seqs_);
    std::string bad_version = good;
    // Byte 4 is the low byte of the little-endian version word, so the version reads as 7.
    bad_version[4] = 7;
    std::string block_past_end = good;
    // the first record's first N block size (after dnaSize, count and one start)
    const size_t record = 16 + 3 * 4 + seqs_[0].name.size() + seqs_[1].name.size() + seqs_[2].name.size() + 3;
    // The size sits 12 bytes into the record, after three words. Setting its two low bytes turns
    // 40 into 65535, while the block count and start stay valid.
    block_past_end[record + 12] = '\xff';
    block_past_end[record + 13] = '\xff';
    const struct {
        const char* file;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"cut.2bit", good.substr(0, good.size() - 100), "the bases of \"q_three\" lies beyond the end of the file"},
        {"header.2bit", good.substr(0, 10), "the header lies beyond the end of the file"},
        {"version.2bit", bad_version, "version 7 is not 0 or 1"},
        {"block.2bit", block_past_end, "an N block runs past its sequence's end"},
    };
    for (const auto& c : cases) {
        const std::string path = write(c.file, c.bytes);
        RunResult r = run_trevo("-d 2 " + path + " " + kTarget);
        EXPECT_EQ(r.status, 1) << c.file;
        // The whole error output is compared, so any additional line fails the test too.
        EXPECT_EQ(r.err, "* Error : \"" + path + "\" is a damaged .2bit file: " + c.message + "\n") << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

}  // namespace
