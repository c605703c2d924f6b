// The links of a group of chains asked together, their programmes run side by side,
// give the chains, alignments and counters of the scalar programme asked one link
// at a time: on chance hits with homologies on both strands, a short tandem repeat
// and self comparisons, at the -O limit and below it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/codes.h"
#include "../support/random_dna.h"
#include "align/banded_programme.h"
#include "base/settings.h"
#include "hits/feature.h"
#include "hits/scan.h"
#include "hits/work_stock.h"
#include "records/records.h"
#include "records/run_record.h"
#include "seeds/seed_set.h"
#include "sequence/codes.h"
#include "sequence/seqfile.h"
#include "stats/models.h"

namespace {

// About `rate` substitutions per base, plus an insertion and a deletion.
std::string mutate(const std::string& s, double rate, uint32_t seed) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        out += (seed >> 8) % 10000 < rate * 10000 ? "ACGT"[(seed >> 28) % 4] : s[i];
        if (i == s.size() / 3) out += "GA";
        if (i == 2 * s.size() / 3) ++i;
    }
    return out;
}

SeqFile make_file(const std::string& s) {
    SeqFile f;
    f.chunkname.push_back("c0");
    f.chunksize.push_back(static_cast<int>(s.size()));
    f.chunkstart.push_back(0);
    for (uint8_t b : codes(s)) f.data.push_back(b);
    f.total = static_cast<int64_t>(s.size());
    f.chunk_count = 1;
    return f;
}

class ChainLinks : public ::testing::Test {
protected:
    void SetUp() override {
        run.stock = &stock;
        run.seeds = seed_set_of(settings.seed_patterns);
        compute_chaining_distances(settings, run.seeds[0].weight);
        settings.selected_chunk = 1;
        settings.strand_mode = 0;
        run.progress = std::make_unique<Progress>(std::vector<int>{}, settings.strand_mode, settings.selected_chunk);
    }
    void TearDown() override { set_link_engine(LinkEngine::interleaved); }

    enum Kind { Two, SelfFwd, SelfRev };

    // Everything the scan of `query` gives: its messages, counters and alignments
    // with their tuples.
    std::string scan(Kind kind, const std::string& query, const std::string& target, bool reverse, int min_score) {
        const std::string q = reverse ? revcomp(query) : query;
        const std::vector<uint8_t> q_codes = codes(q), fwd = codes(query);
        const SeqFile second = make_file(target);
        feature* f = InitFeature(run);
        f->min_score = min_score;
        f->dots_printed = 1000;
        f->seq1 = q_codes.data();
        f->size1 = static_cast<int>(q_codes.size());
        f->reverse = reverse;
        testing::internal::CaptureStderr();
        if (kind == Two)
            Assemble(f->seq1, f->size1, second, f);
        else if (kind == SelfFwd)
            Assemble_self_fwd(f->seq1, f->size1, f);
        else
            Assemble_self_rev(f->seq1, fwd.data(), f->size1, f);
        std::ostringstream o;
        o << testing::internal::GetCapturedStderr() << f->single_hits << ' ' << f->chains_built << ' '
          << f->align_tested << ' ' << f->align_detected << ' ' << f->min_score << " |";
        for (int i = 0; i < 32; ++i) o << ' ' << f->MAcount[i];
        o << '\n';
        for (const MA* m = f->ma_head; m; m = m->next) {
            o << m->left1 << '-' << m->right1 << ' ' << m->left2 << '-' << m->right2 << " s" << m->score << " :";
            for (const tuple* t = m->tuples; t; t = t->next) o << ' ' << t->right2 << ',' << t->diag << ',' << t->size;
            o << '\n';
        }
        release_feature(f);
        return o.str();
    }

    RunRecord run;
    WorkStock stock;
    Settings& settings = run.settings;
};

TEST_F(ChainLinks, LinksAskedTogetherGiveTheChainsOfTheScalarProgramme) {
    // sizes with some thousands of chains, so that groups of chains fill every stream
    const std::string a = random_dna(40000, 311);
    std::string target = random_dna(60000, 312);
    target.replace(1000, 2000, mutate(a.substr(500, 2000), 0.12, 313));
    target.replace(5000, 1500, revcomp(mutate(a.substr(3500, 1500), 0.15, 314)));
    target.replace(9000, 900, mutate(a.substr(6000, 900), 0.25, 315));
    // a tandem repeat of a short unit with a few changes in both sequences
    std::string repeat;
    for (int k = 0; k < 300; ++k) repeat += k % 37 ? "ACGGT" : "ACGAT";
    const std::string repeat_t = repeat.substr(0, 700) + random_dna(400, 316) + mutate(repeat.substr(3, 800), 0.05, 317);
    // self comparisons: a direct copy, a tandem run and an inverted copy
    const std::string self = a.substr(0, 3000) + mutate(a.substr(0, 1200), 0.1, 318) +
                             revcomp(mutate(a.substr(1500, 1000), 0.1, 319)) + repeat.substr(0, 600) + a.substr(3000);
    struct Case {
        const char* what;
        Kind kind;
        const std::string *query, *target;
        bool reverse;
    } cases[] = {
        {"chance hits and homologies", Two, &a, &target, false},
        {"chance hits and homologies, reverse strand", Two, &a, &target, true},
        {"a short tandem repeat", Two, &repeat, &repeat_t, false},
        {"self comparison, forward", SelfFwd, &self, &self, false},
        {"self comparison, reverse", SelfRev, &self, &self, true},
    };
    for (const Case& c : cases)
        for (const int max_output : {1000000, 3}) {
            settings.max_output = max_output;
            std::string seen[3];
            const LinkEngine engines[3] = {LinkEngine::scalar, LinkEngine::one_at_a_time, LinkEngine::interleaved};
            for (int k = 0; k < 3; ++k) {
                set_link_engine(engines[k]);
                seen[k] = scan(c.kind, *c.query, *c.target, c.reverse, 30);
            }
            EXPECT_LT(seen[0].find('\n') + 1, seen[0].size()) << c.what << ": no alignment";
            EXPECT_EQ(seen[1], seen[0]) << c.what << ", -O " << max_output << ", one link at a time";
            EXPECT_EQ(seen[2], seen[0]) << c.what << ", -O " << max_output << ", links asked together";
        }
}

}  // namespace
