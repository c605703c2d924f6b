// The least work any seed-and-extend search of file 1 against file 2 must do with
// trevo's default first seed: read both FASTA files, build a key index of the first
// (bucket offsets by counting sort, then positions), and look up one seed key per
// position of both strands of the second. Its time is the bench's "floor".
//   usage: floor file1.fa file2.fa      (plain FASTA; prints the summed hit count)
// Build: c++ -O3 -std=c++20 -o floor bench/floor.cpp
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kSeed = "###-#@-##@##";
constexpr uint8_t kInvalid = 4;

constexpr int seed_weight() {
    int w = 0;
    for (char c : kSeed) w += c == '#' ? 2 : c == '@' ? 1 : 0;
    return w;
}
constexpr int kWeight = seed_weight();
constexpr int kSpan = static_cast<int>(kSeed.size());

// Codes A=0 C=1 G=2 T=3, so code & 1 is the purine/pyrimidine class a transition keeps;
// anything else (N, IUPAC) is invalid, and an invalid code separates sequences.
std::vector<uint8_t> read_fasta(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "floor: cannot open " << path << "\n";
        std::exit(1);
    }
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    uint8_t table[256];
    for (auto& t : table) t = kInvalid;
    table['A'] = table['a'] = 0;
    table['C'] = table['c'] = 1;
    table['G'] = table['g'] = 2;
    table['T'] = table['t'] = 3;
    std::vector<uint8_t> codes;
    codes.reserve(text.size());
    bool header = false;
    for (char ch : text) {
        if (ch == '>') {
            header = true;
            codes.push_back(kInvalid);
        } else if (ch == '\n') {
            header = false;
        } else if (!header && ch != '\r') {
            codes.push_back(table[static_cast<unsigned char>(ch)]);
        }
    }
    return codes;
}

// The key of the window starting at p (all kSpan codes valid): '#' adds 2 bits, '@' 1.
inline uint32_t key_at(const uint8_t* p) {
    uint32_t key = 0;
    for (int i = 0; i < kSpan; ++i) {
        if (kSeed[i] == '#') key = (key << 2) | p[i];
        else if (kSeed[i] == '@') key = (key << 1) | (p[i] & 1);
    }
    return key;
}

// Calls f(position, key) for every window whose codes are all valid.
template <class F>
void for_each_key(const std::vector<uint8_t>& s, F&& f) {
    const size_t n = s.size();
    size_t valid_from = 0;  // first position of the current run of valid codes
    for (size_t i = 0; i < n; ++i) {
        if (s[i] == kInvalid) {
            valid_from = i + 1;
            continue;
        }
        if (i + 1 >= valid_from + kSpan) {
            const size_t start = i + 1 - kSpan;
            f(start, key_at(&s[start]));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: floor file1.fa file2.fa\n";
        return 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<uint8_t> first = read_fasta(argv[1]);
    std::vector<uint8_t> second = read_fasta(argv[2]);

    // Index of the first file: offsets[k]..offsets[k+1] bound key k's positions.
    std::vector<uint32_t> offsets((size_t{1} << kWeight) + 1, 0);
    for_each_key(first, [&](size_t, uint32_t k) { ++offsets[k + 1]; });
    for (size_t k = 1; k < offsets.size(); ++k) offsets[k] += offsets[k - 1];
    std::vector<uint32_t> positions(offsets.back());
    {
        std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
        for_each_key(first, [&](size_t p, uint32_t k) { positions[fill[k]++] = static_cast<uint32_t>(p); });
    }

    // One look-up per position of each strand of the second file.
    uint64_t hits = 0, lookups = 0;
    auto look_up = [&](size_t, uint32_t k) {
        hits += offsets[k + 1] - offsets[k];
        ++lookups;
    };
    for_each_key(second, look_up);
    std::vector<uint8_t> reverse(second.rbegin(), second.rend());
    for (auto& c : reverse)
        if (c != kInvalid) c ^= 3;  // complement: A<->T, C<->G
    second.clear();
    for_each_key(reverse, look_up);

    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("indexed %zu positions, %llu look-ups, %llu hits, %.3f s\n", positions.size(),
                static_cast<unsigned long long>(lookups), static_cast<unsigned long long>(hits), secs);
    return 0;
}
