#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../support/codes.h"
#include "../support/random_dna.h"
#include "base/settings.h"
#include "seeds/key_index.h"
#include "seeds/seed_set.h"
#include "sequence/codes.h"

namespace {

SeedSet g_seeds;
std::vector<std::string> g_motifs;
double g_trim = Settings().trim;  // -t

void use_seeds(const std::vector<std::string>& motifs, bool mask_lowercase = false) {
    g_motifs = motifs;
    g_trim = Settings().trim;
    g_seeds = seed_set_of(motifs, mask_lowercase);
}

// The index of one seed over one chunk, released on scope exit.
struct Index {
    int* first = nullptr;
    int* list = nullptr;
    size_t N = 0;
    int64_t keys_removed = 0;
    Index(const std::vector<uint8_t>& codes, int s) {
        N = size_t{1} << g_seeds[s].weight;
        keys_removed = CreateKeyList(codes.data(), static_cast<int>(codes.size()), g_seeds[s], g_trim, first, list);
    }
    ~Index() {
        std::free(first);
        std::free(list);
    }
    int total() const { return first[N]; }
    std::vector<int> positions(uint32_t k) const { return std::vector<int>(list + first[k], list + first[k + 1]); }
};

// Independent statement of the low-complexity rule: a key is excluded when some
// word over one or two nucleotides has it.
bool low_complexity_key(const std::string& motif, uint32_t key) {
    int w = 0;
    for (char c : motif) w += c == '#' ? 2 : c == '@' ? 1 : 0;
    if (w <= 11) return false;
    std::vector<int> hash_letters, at_classes;
    int bits = w;
    for (char c : motif) {
        if (c == '#') {
            bits -= 2;
            hash_letters.push_back((key >> bits) & 3);
        } else if (c == '@') {
            bits -= 1;
            at_classes.push_back((key >> bits) & 1);
        }
    }
    for (int x = 0; x < 4; ++x)
        for (int y = x; y < 4; ++y) {
            if (x != y && w <= 15) continue;
            bool fits = true;
            for (int h : hash_letters) fits = fits && (h == x || h == y);
            for (int c : at_classes) fits = fits && (c == (x & 1) || c == (y & 1));
            if (fits) return true;
        }
    return false;
}

// Window ends per key, from seed_key and the rule above (no trimming).
// The windows of seed s by key; without_lowercase leaves out every window that
// holds a lowercase letter (as -l does).
std::map<uint32_t, std::vector<int>> expected_index(const std::vector<uint8_t>& codes, int s,
                                                    bool without_lowercase = false) {
    std::map<uint32_t, std::vector<int>> m;
    int span = g_seeds[s].span;
    for (int64_t p = 0; p + span <= static_cast<int64_t>(codes.size()); ++p) {
        bool lowercase = false;
        for (int64_t i = p; i < p + span; ++i) lowercase |= (codes[static_cast<size_t>(i)] & 16) != 0;
        if (without_lowercase && lowercase) continue;
        uint32_t k;
        if (seed_key(g_seeds, s, codes.data(), static_cast<int64_t>(codes.size()), p, k) &&
            !low_complexity_key(g_seeds[s].motif, k))
            m[k].push_back(static_cast<int>(p + span));
    }
    return m;
}

void expect_index_equals(const Index& ix, const std::map<uint32_t, std::vector<int>>& want) {
    size_t total = 0;
    for (const auto& [k, pos] : want) {
        EXPECT_EQ(ix.positions(k), pos) << "key " << k;
        total += pos.size();
    }
    EXPECT_EQ(static_cast<size_t>(ix.total()), total);
}

TEST(KeyIndex, LowComplexityWordsAreExcludedByKey) {
    const struct {
        const char* motif;
        const char* word;
        bool indexed;
    } cases[] = {
        {"###-#@-##@##", "AAAAAAAAAAAA", false},
        {"###-#@-##@##", "ACACACACACAC", false},
        {"###-#@-##@##", "GGTGGTTGGTGG", false},
        // C at the '@' positions keys like T: the {A,T} word's key
        {"###-#@-##@##", "ATAGACGTACTA", false},
        {"###-#@-##@##", "ACGTACGTACGT", true},
        {"#####", "AAAAA", true},            // 10 bits: no rule
        {"######", "AAAAAA", false},         // 12 bits: one-letter words
        {"######", "ACACAC", true},          // two letters allowed up to 15 bits
        {"########", "ACACACAC", false},     // 16 bits: two-letter words too
        {"########", "ACGAACGA", true},
        {"@@@@@@@@@@@@@@@@", "CCCCCCCCCCCCCCCC", false},
        {"@@@@@@@@@@@@@@@@", "ACGTACGTACGTACGT", false},  // every key is a two-class word
    };
    for (const auto& c : cases) {
        use_seeds({c.motif});
        std::vector<uint8_t> codes = ::codes(c.word);
        Index ix(codes, 0);
        EXPECT_EQ(ix.total(), c.indexed ? 1 : 0) << c.motif << " " << c.word;
        if (c.indexed) {
            uint32_t k;
            ASSERT_TRUE(seed_key(g_seeds, 0, codes.data(), static_cast<int64_t>(codes.size()), 0, k));
            EXPECT_EQ(ix.positions(k), std::vector<int>{static_cast<int>(codes.size())});
        }
    }
}

TEST(KeyIndex, MatchesEveryUsableWindowInAscendingOrder) {
    use_seeds({"###-#@-##@##", "###--#-#--#-###"});
    std::string chunk = random_dna(6000, 7);
    // repeats, an N, lowercase letters and a low-complexity stretch
    chunk.replace(1000, 200, chunk.substr(3000, 200));
    chunk.replace(1500, 60, random_dna(60, 3, "AT", 2));
    chunk[2000] = 'N';
    chunk[2500] = 'a';
    chunk.replace(4000, 30, std::string(30, 'c'));
    std::vector<uint8_t> codes = ::codes(chunk);
    for (int s = 0; s < 2; ++s) {
        Index ix(codes, s);
        expect_index_equals(ix, expected_index(codes, s));
        EXPECT_EQ(ix.keys_removed, 0);
    }
    // with -l the lowercase windows drop out
    use_seeds(g_motifs, true);
    {
        Index ix(codes, 0);
        expect_index_equals(ix, expected_index(codes, 0, true));
    }
}

TEST(KeyIndex, ChunkShorterThanTheSpanHasNoWindow) {
    use_seeds({"###-#@-##@##"});
    std::vector<uint8_t> codes = ::codes("ACGTACGTACG");
    Index ix(codes, 0);
    EXPECT_EQ(ix.total(), 0);
    EXPECT_EQ(ix.first[0], 0);
}

// Random background with a period-3 tandem repeat: its three keys count far above the rest.
std::vector<uint8_t> repetitive_chunk() {
    std::string chunk = random_dna(20000, 11);
    std::string tandem;
    while (tandem.size() < 3000) tandem += "ACG";
    chunk.replace(8000, tandem.size(), tandem);
    return codes(chunk);
}

TEST(KeyIndex, TrimmingRemovesWholeTopClasses) {
    std::vector<uint8_t> codes = repetitive_chunk();
    const struct {
        const char* motif;
        double trim;
        int removed;
    } cases[] = {
        {"###########", 0.0, 0},         // t = 0 removes nothing
        {"###########", 0.001, 0},       // bound 2.05: the top class holds 3 keys
        {"###########", 0.01, 3},        // bound 20.5: the tandem keys go
        {"###-#@-##@##", 0.001, 0},      // 18 bits: bound 0.512, never anything
        {"###-#@-##@##", 1.0, 3},        // bound 512
    };
    for (const auto& c : cases) {
        use_seeds({c.motif});
        g_trim = c.trim;
        std::map<uint32_t, std::vector<int>> want = expected_index(codes, 0);
        Index ix(codes, 0);
        EXPECT_EQ(ix.keys_removed, c.removed) << c.motif << " t " << c.trim;
        // removed keys lose all their positions and nothing else changes
        int removed = 0;
        for (auto it = want.begin(); it != want.end();) {
            if (it->second.size() > 100) {
                EXPECT_TRUE(ix.positions(it->first).empty() || c.removed == 0);
                if (c.removed) {
                    it = want.erase(it);
                    ++removed;
                    continue;
                }
            }
            ++it;
        }
        EXPECT_EQ(removed, c.removed);
        expect_index_equals(ix, want);
    }
}

TEST(KeyIndex, ReturnsTheRemovedKeyCountAndTableSizes) {
    use_seeds({"###########"});
    g_trim = 0.01;
    std::vector<uint8_t> codes = repetitive_chunk();
    int *first, *list;
    size_t first_bytes = 0, list_bytes = 0;
    EXPECT_EQ(CreateKeyList(codes.data(), static_cast<int>(codes.size()), g_seeds[0], g_trim, first, list, &first_bytes, &list_bytes),
              3);
    EXPECT_EQ(first_bytes, ((size_t{1} << 22) + 1) * sizeof(int));
    EXPECT_EQ(list_bytes, (static_cast<size_t>(first[size_t{1} << 22]) + 1) * sizeof(int));
    std::free(first);
    std::free(list);
}

TEST(KeyIndex, EveryKeyOfHugeTrimIsTrimmedButSingletons) {
    // t = 1e100: the bound exceeds N, so only class 0 (counts 0 and 1) is kept
    use_seeds({"###-#@-##@##"});
    g_trim = 1e100;
    std::vector<uint8_t> codes = repetitive_chunk();
    std::map<uint32_t, std::vector<int>> want = expected_index(codes, 0);
    int64_t multi = 0;
    for (auto it = want.begin(); it != want.end();) {
        if (it->second.size() > 1) {
            ++multi;
            it = want.erase(it);
        } else {
            ++it;
        }
    }
    Index ix(codes, 0);
    EXPECT_EQ(ix.keys_removed, multi);
    expect_index_equals(ix, want);
}

}  // namespace
