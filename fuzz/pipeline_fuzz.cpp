// The whole program on pairs of small generated files: the input chooses the
// sequences (over all 32 letter codes, related or not, either strand, with junk
// bytes, blanks and odd line ends) and options from their valid ranges, then runs
// the program's own entry point on files in /dev/shm. Every run must complete or
// end with a message; nothing may crash, hang or read out of bounds.
#include <dirent.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "driver/run.h"
#include "output/writer.h"
#include "process_end.h"

namespace {

std::string g_dir;
std::set<int> g_open_fds;

std::set<int> open_fds() {
    std::set<int> fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
        closedir(d);
    }
    return fds;
}

// Releases what a run left behind (the program's own release, which the run
// also calls itself on success) and closes the input streams an error on the
// other file left open.
void reset_run() {
    release_run();
    for (int fd : open_fds())
        if (!g_open_fds.count(fd)) close(fd);
}

struct Rng {
    uint64_t x;
    uint32_t next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return static_cast<uint32_t>(x >> 29);
    }
};

constexpr char kAllLetters[] = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";
// bytes the loader warns about or skips, and blanks
constexpr char kJunk[] = "0123456789*-.!?xzXZ \t\x01\x7f\x80\xff";

char random_letter(Rng& rng, int exotic_per_256) {
    uint32_t r = rng.next();
    if (static_cast<int>(r & 255) < exotic_per_256) return kAllLetters[(r >> 8) % 32];
    return "ACGT"[(r >> 8) & 3];
}

char complement(char c) {
    static const char from[] = "ACGTUacgtuRYKMrykmNn";
    static const char to[] = "TGCAAtgcaaYRMKyrmkNn";
    const char* p = std::strchr(from, c);
    return p && *p ? to[p - from] : c;
}

struct Chunk {
    std::string name;
    std::string seq;
};

// The FASTA text of a file: header marks and line layout vary with the input.
std::string fasta_text(FuzzedDataProvider& in, const std::vector<Chunk>& chunks) {
    std::string text;
    const bool headerless = chunks.size() == 1 && in.ConsumeIntegralInRange(0, 7) == 0;
    const int width = in.PickValueInArray({60, 70, 1, 7, 1000000});
    const bool crlf = in.ConsumeBool();
    const char* eol = crlf ? "\r\n" : "\n";
    for (const Chunk& c : chunks) {
        if (!headerless) text += std::string(1, in.PickValueInArray({'>', '>', '>', '#', ':'})) + c.name + eol;
        for (size_t p = 0; p < c.seq.size(); p += width) text += c.seq.substr(p, width) + eol;
    }
    return text;
}

// Junk bytes placed where the input says, after the text is laid out.
void sprinkle(FuzzedDataProvider& in, std::string& text) {
    int edits = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < edits && !text.empty(); ++i) {
        size_t at = in.ConsumeIntegralInRange<size_t>(0, text.size() - 1);
        if (text[at] == '\n' || text[at] == '\r') continue;  // keep the header structure
        text[at] = in.ConsumeBool() ? kJunk[in.ConsumeIntegralInRange<size_t>(0, sizeof kJunk - 2)]
                                    : static_cast<char>(in.ConsumeIntegral<uint8_t>());
        if (text[at] == '>' || text[at] == '#' || text[at] == ':' || text[at] == '\n' || text[at] == '\r')
            text[at] = 'N';  // a mark inside a line is a reported error, tried rarely
    }
    if (in.ConsumeIntegralInRange(0, 31) == 0 && !text.empty()) {
        size_t at = in.ConsumeIntegralInRange<size_t>(1, text.size());
        text.insert(at - 1, 1, '>');  // a header mark out of column 1 (or a new header)
    }
}

std::vector<Chunk> query_chunks(FuzzedDataProvider& in, Rng& rng) {
    std::vector<Chunk> chunks(in.ConsumeIntegralInRange(1, 3));
    const int exotic = in.PickValueInArray({0, 0, 8, 64, 256});
    const bool masked = in.ConsumeIntegralInRange(0, 3) == 0;
    for (size_t k = 0; k < chunks.size(); ++k) {
        chunks[k].name = "q" + std::to_string(k) + (in.ConsumeBool() ? " with blanks" : "");
        size_t n = in.PickValueInArray<size_t>({0, 5, 11, 12, 16, 40, 200, 700, 1500, 3000});
        for (size_t i = 0; i < n; ++i) {
            char c = random_letter(rng, exotic);
            if (masked && (i / 64) % 2) c = static_cast<char>(std::tolower(c));
            chunks[k].seq += c;
        }
    }
    return chunks;
}

// Chunks of the second file: mutated copies of query stretches on either strand
// with indels, or unrelated sequence.
std::vector<Chunk> target_chunks(FuzzedDataProvider& in, Rng& rng, const std::vector<Chunk>& query) {
    std::vector<Chunk> chunks(in.ConsumeIntegralInRange(1, 3));
    const int identity = in.ConsumeIntegralInRange(55, 100);
    const int indel = in.PickValueInArray({0, 0, 1, 3, 10});
    const int exotic = in.PickValueInArray({0, 8, 256});
    for (size_t k = 0; k < chunks.size(); ++k) {
        chunks[k].name = "t" + std::to_string(k);
        const std::string& src = query[in.ConsumeIntegralInRange<size_t>(0, query.size() - 1)].seq;
        std::string out;
        int flank = in.PickValueInArray({0, 30, 300});
        for (int i = 0; i < flank; ++i) out += random_letter(rng, exotic);
        if (in.ConsumeIntegralInRange(0, 4) != 0 && !src.empty()) {
            size_t from = in.ConsumeIntegralInRange<size_t>(0, src.size() - 1);
            size_t len = in.ConsumeIntegralInRange<size_t>(1, src.size() - from);
            std::string piece = src.substr(from, len);
            if (in.ConsumeBool()) {
                std::string rc(piece.rbegin(), piece.rend());
                for (char& c : rc) c = complement(c);
                piece = rc;
            }
            for (char c : piece) {
                uint32_t r = rng.next() % 100;
                if (static_cast<int>(r) < indel / 2 + (indel & 1)) continue;                    // deletion
                if (static_cast<int>(r) >= 100 - indel / 2) out += random_letter(rng, exotic);  // insertion
                out += static_cast<int>(rng.next() % 100) < identity ? c : random_letter(rng, exotic);
            }
        } else {
            size_t n = in.PickValueInArray<size_t>({0, 9, 100, 1000, 3000});
            for (size_t i = 0; i < n; ++i) out += random_letter(rng, exotic);
        }
        for (int i = 0; i < flank; ++i) out += random_letter(rng, exotic);
        chunks[k].seq = out;
    }
    return chunks;
}

// A seed pattern of `span` positions: '#', '@' and jokers, starting and ending
// with a match position, of weight at most `max_weight`. The index walks all
// 2^weight keys of every seed for every chunk, so the fuzzer keeps to light
// seeds (up to 16, past the low-complexity word rules) instead of the default
// pair of weight 18.
std::string random_seed(FuzzedDataProvider& in, int max_weight) {
    int span = in.ConsumeIntegralInRange(3, 20);
    std::string p;
    int weight = 0;
    for (int i = 0; i < span; ++i) {
        int r = in.ConsumeIntegralInRange(0, 5);
        char c = (i == 0 || i == span - 1) ? (r < 4 ? '#' : '@') : (r < 3 ? '#' : r < 4 ? '@' : '-');
        int w = c == '#' ? 2 : c == '@' ? 1 : 0;
        if (weight + w > max_weight) c = '-', w = 0;
        weight += w;
        p += c;
    }
    // below weight 6 nearly every window pair is a hit, and the run is quadratic
    for (int i = 0; i < span && weight < 6; ++i)
        if (p[i] != '#') {
            weight += p[i] == '@' ? 1 : 2;
            p[i] = '#';
        }
    return p;
}

std::vector<std::string> random_options(FuzzedDataProvider& in, int query_chunks) {
    std::vector<std::string> o;
    auto add = [&o](const char* opt, const std::string& value) {
        o.push_back(opt);
        o.push_back(value);
    };
    const uint32_t present = in.ConsumeIntegral<uint32_t>();
    auto has = [present](int bit) { return (present >> bit) & 1; };
    add("-d", std::to_string(in.ConsumeIntegralInRange(0, 5)));
    {
        int n = in.ConsumeIntegralInRange(1, 4);
        int max_weight = in.PickValueInArray({8, 10, 12, 12, 14, 14, 14, 16});
        std::string seeds;
        for (int i = 0; i < n; ++i) seeds += (i ? "," : "") + random_seed(in, max_weight);
        add("-p", seeds);
    }
    if (has(1)) add("-r", std::to_string(in.ConsumeIntegralInRange(0, 2)));
    if (has(2)) add("-c", std::to_string(in.ConsumeIntegralInRange(1, 2)));
    if (has(3)) {
        int s = in.ConsumeIntegralInRange(0, 88);
        if (s % 10 == 9) --s;
        add("-s", std::to_string(s));
    }
    if (has(4)) {
        int lo = in.PickValueInArray({0, 1, 16, 64, 500});
        int hi = in.PickValueInArray({0, 1, 64, 1000, 65536, 2147483647});
        add("-W", std::to_string(lo) + "," + std::to_string(hi));
    }
    if (has(5)) add("-w", std::to_string(in.PickValueInArray({0.0, 0.5, 1.0, 16.0, 1000.0, 1e16})));
    if (has(6)) {
        add("-G", std::to_string(in.ConsumeIntegralInRange(-40, 40)) + "," +
                      std::to_string(in.ConsumeIntegralInRange(-10, 10)));
    }
    if (has(7)) {
        int n = in.PickValueInArray({1, 2, 3, 4, 16});
        std::string costs;
        for (int i = 0; i < n; ++i) costs += (i ? "," : "") + std::to_string(in.ConsumeIntegralInRange(-12, 12));
        add("-C", costs);
    }
    if (has(8)) add("-X", std::to_string(in.ConsumeIntegralInRange(0, 100)));
    if (has(9)) add("-e", std::to_string(in.ConsumeFloatingPointInRange(0.0, 6.0)));
    if (has(10)) add("-t", in.PickValueInArray<std::string>({"0", "0.001", "0.5", "1", "1e100"}));
    if (has(11)) add("-O", std::to_string(in.PickValueInArray({1, 2, 5, 1000000, 2147483647})));
    if (has(12)) add("-E", in.PickValueInArray<std::string>({"1e-100", "1e-10", "1", "10", "1e10"}));
    if (has(13)) add("-M", std::to_string(in.ConsumeIntegralInRange(0, 4)));
    if (has(14)) add("-S", std::to_string(in.ConsumeIntegralInRange(0, query_chunks)));
    if (has(15)) add("-T", std::to_string(in.PickValueInArray({0, 1, 16, 1000})));
    if (has(16)) o.push_back("-l");
    if (has(17)) add("-m", std::to_string(in.ConsumeIntegralInRange(0, 40)));
    if (has(18)) add("-i", std::to_string(in.ConsumeIntegralInRange(0, 30)));
    return o;
}

// Writes the command line of a run next to its files, as a shell line that runs
// the real binary from that directory (TREVO_FUZZ_KEEP names the directory).
void write_command(const std::vector<std::string>& args) {
    std::ofstream cmd(g_dir + "/command.sh");
    cmd << "trevo";
    for (size_t i = 1; i < args.size(); ++i) {
        std::string a = args[i];
        if (a.rfind(g_dir + "/", 0) == 0) a = a.substr(g_dir.size() + 1);
        cmd << " '" << a << "'";
    }
    cmd << "\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    install_process_end_hook();
    const char* keep = std::getenv("TREVO_FUZZ_KEEP");
    g_dir = keep ? keep : "/dev/shm/trevo-fuzz-" + std::to_string(getpid());
    std::filesystem::create_directories(g_dir);
    if (!keep) std::atexit([] { std::filesystem::remove_all(g_dir); });
    g_open_fds = open_fds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Rng rng{in.ConsumeIntegral<uint64_t>() | 1};
    const bool one_file = in.ConsumeIntegralInRange(0, 3) == 0;
    std::vector<Chunk> query = query_chunks(in, rng);
    std::vector<Chunk> target = one_file ? std::vector<Chunk>{} : target_chunks(in, rng, query);
    std::vector<std::string> options = random_options(in, static_cast<int>(query.size()));

    const std::string a = g_dir + "/a.fa", b = g_dir + "/b.fa", out = g_dir + "/out.txt";
    std::string text_a = fasta_text(in, query);
    std::string text_b = one_file ? "" : fasta_text(in, target);
    sprinkle(in, text_a);
    if (!one_file) sprinkle(in, text_b);
    std::ofstream(a, std::ios::binary) << text_a;
    if (!one_file) std::ofstream(b, std::ios::binary) << text_b;

    std::vector<std::string> args{"trevo"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-o", out, a});
    if (!one_file) args.push_back(b);
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);

    if (std::getenv("TREVO_FUZZ_KEEP")) write_command(args);
    try {
        int status = run_trevo(static_cast<int>(args.size()), argv.data());
        FUZZ_CHECK(status == 0);
    } catch (const ProcessEnd& e) {
        FUZZ_CHECK(e.status == 1);
    }
    reset_run();
    return 0;
}
