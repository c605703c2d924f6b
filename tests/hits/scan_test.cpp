#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/codes.h"
#include "../support/random_dna.h"
#include "base/directtable.h"
#include "base/compute_slots.h"
#include "base/work_pool.h"
#include "base/settings.h"
#include "hits/feature.h"
#include "hits/scan.h"
#include "hits/work_stock.h"
#include "records/run_record.h"
#include "records/records.h"
#include "seeds/seed_set.h"
#include "sequence/codes.h"
#include "sequence/seqfile.h"
#include "stats/models.h"


namespace {

// About `rate` substitutions per base, plus an insertion and a deletion.
std::string mutate(const std::string& s, double rate, uint32_t seed) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Unsigned arithmetic wraps, so the same seed gives the same changes on every platform and
        // the expected coordinates stay put.
        seed = seed * 1664525u + 1013904223u;
        // The draw is a number from 0 to 9999: with rate 0.15, values below 1500, about 15 % of
        // them, substitute the base.
        if ((seed >> 8) % 10000 < rate * 10000) {
            const char* alt = "ACGT";
            // The offset added to the base's index is 1, 2 or 3, so a base out of ACGT is replaced
            // by a different one. For C, index 1, and a draw of 2: (1 + 1 + 2) % 4 = 0, which is
            // A.
            out += alt[(std::string("ACGT").find(s[i]) + 1 + (seed >> 28) % 3) % 4];
        } else {
            out += s[i];
        }
        if (i == s.size() / 3) out += "GA";   // insertion
        // Skips the base after this one. With the two inserted letters the copy ends one base
        // longer: 600 bases give 601, so its diagonal moves by +2 after the first third and by +1
        // after the second.
        if (i == 2 * s.size() / 3) ++i;       // deletion
    }
    return out;
}

SeqFile make_file(const std::vector<std::string>& chunks) {
    SeqFile f;
    for (const std::string& c : chunks) {
        f.chunkname.push_back("c" + std::to_string(f.chunk_count));
        f.chunksize.push_back(static_cast<int>(c.size()));
        // Must be read before total grows. Chunks of 5 and 7 bases start at 0 and 5, since the
        // codes are stored end to end with no separator.
        f.chunkstart.push_back(f.total);
        for (uint8_t b : codes(c)) f.data.push_back(b);
        f.total += static_cast<int64_t>(c.size());
        f.chunk_count++;
    }
    return f;
}

// One MA per line, with its tuples: equal texts mean equal lists.
std::string describe(const MA* m, bool with_chunk2 = true) {
    std::ostringstream o;
    for (; m; m = m->next) {
        // Without chunk2, -1 is printed in its place, so the same alignment found in differently
        // numbered second sequences gives the same text.
        o << m->left1 << '-' << m->right1 << ' ' << m->left2 << '-' << m->right2 << " s" << m->score << " c"
          << m->chunk1 << '/' << (with_chunk2 ? m->chunk2 : -1) << " r" << int(m->reverse) << " :";
        for (const tuple* t = m->tuples; t; t = t->next) o << ' ' << t->right2 << ',' << t->diag << ',' << t->size;
        o << '\n';
    }
    return o.str();
}

int count_MA(const feature* f) {
    int n = 0;
    for (const MA* m = f->ma_head; m; m = m->next) ++n;
    return n;
}

// Holds what a scan needs for as long as a feature may point at it. The query codes sit in vectors
// inside a vector: when the outer one grows, the inner ones are moved and keep their buffers, so
// the seq1 of earlier features stays valid.
class ScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        run.stock = &stock_;
        run.seeds = seed_set_of(settings.seed_patterns);
        // Needs the seeds, since the distances are derived from the weight of the first one.
        compute_chaining_distances(settings, run.seeds[0].weight);  // rho 135, delta 6
        settings.selected_chunk = 1;
        // the dots of one selected query sequence
        run.progress = std::make_unique<Progress>(std::vector<int>{}, settings.strand_mode, settings.selected_chunk);
    }
    void TearDown() override {
        // Releases each feature still in the list, so a test that releases one early has to take
        // it out of features_ too.
        for (feature* f : features_) release_feature(f);
    }
    feature* new_feature(int min_score) {
        feature* f = InitFeature(run);
        f->min_score = min_score;
        f->dots_printed = 1000;  // no progress dots unless a test asks for them
        features_.push_back(f);
        return f;
    }
    // Scans a query against the given targets as one file, and returns a feature that the fixture
    // still owns. Settings are read as they stand at the call, so they have to be changed before
    // it.
    feature* run_two(const std::string& q, const std::vector<std::string>& targets, int min_score) {
        queries_.push_back(codes(q));
        files_.push_back(make_file(targets));
        feature* f = new_feature(min_score);
        f->seq1 = queries_.back().data();
        f->size1 = static_cast<int>(q.size());
        Assemble(f->seq1, f->size1, files_.back(), f);
        return f;
    }

    RunRecord run;
    WorkStock stock_;
    // An alias into run, not a copy: a change made through it is what the next scan sees. It has
    // to be declared after run, because members are initialised in order of declaration.
    Settings& settings = run.settings;
    std::vector<feature*> features_;
    std::vector<std::vector<uint8_t>> queries_;
    std::vector<SeqFile> files_;
};

// Pieces of the query copied into a second sequence of N, 50 N on each side: the
// only usable windows are the copies.
TEST_F(ScanTest, LoneHitsAndChainsByCriterion) {
    struct Case {
        const char* what;
        int criterion;
        int delta;
        // The pieces are laid end to end in the target. {100, 13} and {114, 13} leave out query
        // base 113, so the second piece starts at 63 in the target and lies on diagonal 63 - 114 =
        // -51, next to the first one's -50. A delta of 6 joins the two, a delta of 0 does not.
        std::vector<std::pair<int, int>> pieces;  // query start, length
        int64_t hits, tests, exts, chains;
        // Either the exact text of describe, where the empty string means no MA, or '*' and a
        // digit when only the number of MAs is checked.
        std::string mas;
    };
    const std::string q = random_dna(300, 8);  // no low-complexity key among the copied windows
    // A diagonal is the second position minus the first: the copy starts at 50, after the Ns, and
    // its original at 100, giving -50.
    const int d0 = 50 - 100;
    // The counts follow from the lengths: 12 bases hold one window of 12, 13 hold two, and 40 hold
    // 29 windows of 12 and 26 of 15. Scores are 5 per matching base, so 12 bases give 60, above
    // the threshold of 30. A lone hit is counted under either criterion, but it is tested,
    // extended and made into a chain only under criterion 1.
    const std::vector<Case> cases = {
        {"criterion 2 lone hit", 2, 6, {{100, 12}}, 1, 0, 0, 0, ""},
        {"criterion 1 extends a lone hit", 1, 6, {{100, 12}}, 1, 1, 1, 1,
         "100-112 50-62 s60 c0/0 r0 : 62," + std::to_string(d0) + ",12\n"},
        {"criterion 2 two hits", 2, 6, {{100, 13}}, 2, 0, 0, 1,
         "100-113 50-63 s65 c0/0 r0 : 63," + std::to_string(d0) + ",13\n"},
        {"criterion 1 second hit inside", 1, 6, {{100, 13}}, 2, 1, 1, 1,
         "100-113 50-63 s65 c0/0 r0 : 63," + std::to_string(d0) + ",13\n"},
        {"consecutive windows, one tuple", 2, 6, {{100, 40}}, 29 + 26, 0, 0, 1,
         "100-140 50-90 s200 c0/0 r0 : 90," + std::to_string(d0) + ",40\n"},
        {"deletion joins nearby diagonal", 2, 6, {{100, 13}, {114, 13}}, 4, 0, 0, 1, "*1"},
        {"delta 0 keeps them apart", 2, 0, {{100, 13}, {114, 13}}, 4, 0, 0, 2, "*2"},
    };
    for (const Case& c : cases) {
        settings.hit_criterion = c.criterion;
        settings.delta = c.delta;
        std::string target(50, 'N');
        for (auto [start, len] : c.pieces) target += q.substr(start, len);
        target += std::string(50, 'N');
        feature* f = run_two(q, {target}, 30);
        EXPECT_EQ(f->single_hits, c.hits) << c.what;
        EXPECT_EQ(f->single_hit_tests, c.tests) << c.what;
        EXPECT_EQ(f->single_hit_exts, c.exts) << c.what;
        EXPECT_EQ(f->chains_built, c.chains) << c.what;
        EXPECT_EQ(f->align_tested, c.chains) << c.what;
        // Reading index 0 of an empty string is defined and gives a null character, so the cases
        // without an MA go to the exact comparison.
        if (c.mas[0] == '*') {
            EXPECT_EQ(count_MA(f), c.mas[1] - '0') << c.what << "\n" << describe(f->ma_head);
        } else {
            EXPECT_EQ(describe(f->ma_head), c.mas) << c.what;
        }
        // No chain may be left waiting once the scan has returned.
        EXPECT_EQ(f->tl_head, nullptr);
    }
}

TEST_F(ScanTest, ShortAndEmptySecondSequences) {
    const std::string q = random_dna(300, 5);
    // Lengths 0, 1, 11 and 12 surround the shortest length that can hit. Each target is given
    // twice, so 12 bases yield one hit per sequence, two in all, and neither makes a chain.
    for (const std::string& target : {std::string(), q.substr(0, 1), q.substr(10, 11), q.substr(20, 12)}) {
        feature* f = run_two(q, {target, target}, 30);
        EXPECT_EQ(f->single_hits, target.size() == 12 ? 2 : 0);
        EXPECT_EQ(f->chains_built, 0);
        EXPECT_EQ(f->align_tested, 0);
        EXPECT_EQ(f->ma_head, nullptr);
        // The scan has to move on to the second sequence, index 1, even when both are empty.
        EXPECT_EQ(f->chunk2, 1);
    }
}

// A repeat 100 bases downstream of its original in one sequence.
TEST_F(ScanTest, SelfForwardTandemFilter) {
    const std::string base = random_dna(200, 9);
    // Bases 100 to 139 are overwritten with a copy of bases 0 to 39. The length stays 200 and the
    // copy lies on diagonal 100.
    const std::string repeat = base.substr(0, 100) + base.substr(0, 40) + base.substr(140);
    struct Case {
        const std::string* seq;
        int tandem;
        int64_t hits;
        int mas;
    } cases[] = {{&base, 0, 0, 0}, {&repeat, 16, 29 + 26, 1}, {&repeat, 99, 29 + 26, 1}, {&repeat, 100, 0, 0}};
    // The unmodified sequence gives no hits even at distance 0, so a position is not matched with
    // itself. The last two rows fix the limit: a repeat at distance 100 survives a setting of 99
    // and is dropped at 100.
    for (const Case& c : cases) {
        settings.tandem_distance = c.tandem;
        queries_.push_back(codes(*c.seq));
        feature* f = new_feature(30);
        f->seq1 = queries_.back().data();
        f->size1 = static_cast<int>(c.seq->size());
        Assemble_self_fwd(f->seq1, f->size1, f);
        EXPECT_EQ(f->single_hits, c.hits) << c.tandem;
        ASSERT_EQ(count_MA(f), c.mas) << c.tandem;
        if (c.mas) {
            const MA* m = f->ma_head;
            EXPECT_EQ(m->left2 - m->left1, 100);
            // Inequalities, because chance matches beside the copy may lengthen the alignment at
            // either end without changing its diagonal.
            EXPECT_LE(m->left2, 100);
            EXPECT_GE(m->right2, 140);
        }
    }
}

// An inverted repeat: of the two mirror hits, only one is kept.
TEST_F(ScanTest, SelfReverseKeepsOneOfEachMirrorPair) {
    const std::string r = random_dna(40, 21);
    // The pieces measure 40, 100, 40 and 60 bases, 240 in all, with the inverted copy at 140 to
    // 179.
    const std::string s = r + random_dna(100, 22) + revcomp(r) + random_dna(60, 23);
    const std::vector<uint8_t> fwd = codes(s);
    queries_.push_back(codes(revcomp(s)));
    feature* f = new_feature(30);
    f->seq1 = queries_.back().data();
    f->size1 = static_cast<int>(s.size());
    f->reverse = 1;
    Assemble_self_rev(f->seq1, fwd.data(), f->size1, f);
    // 55 windows of the repeat (plus chance matches at its borders), each once
    EXPECT_GE(f->single_hits, 29 + 26);
    // Counting both mirror hits would give at least 2 * 55 = 110.
    EXPECT_LT(f->single_hits, 2 * (29 + 26));
    ASSERT_EQ(count_MA(f), 1) << describe(f->ma_head);
    const MA* m = f->ma_head;
    EXPECT_EQ(m->left2, 0);
    EXPECT_GE(m->right2, 40);
    // In the reverse complement the first arm starts at 240 - 180 = 60, which pairs with position
    // 0 of the forward sequence. The mirror alignment would pair 200 with 140, so left2 = 0 above
    // tells which of the two was kept.
    EXPECT_EQ(m->left1, static_cast<int>(s.size()) - 180);
}

// Copies of ~85 % identity with an insertion and a deletion, in random
// background, in the second and third sequences of the second file: the third
// holds one copy that the sub-thread launched at position 16 384 aligns, and one
// beyond it that the end-of-sequence flush aligns.
TEST_F(ScanTest, PlantedHomologyOnItsDiagonal) {
    const std::string q = random_dna(3000, 7);
    const std::string t1 = random_dna(1000, 8);
    const std::string t2 = random_dna(2000, 9) + mutate(q.substr(1000, 600), 0.15, 3) + random_dna(1400, 10);
    const std::string t3 = random_dna(3000, 11) + mutate(q.substr(500, 400), 0.15, 4) + random_dna(16600, 12) +
                           mutate(q.substr(2000, 400), 0.15, 5) + random_dna(3000, 13);
    feature* f = run_two(q, {t1, t2, t3}, 150);
    struct Want {
        // The diagonal is where the copy starts minus where its original starts: 2000 - 1000 and
        // 3000 - 500. The last copy starts at 3000 + 401 + 16600 = 20001, since the mutated copy
        // before it is one base longer, so its true diagonal is 18001. The tolerance of 3 covers
        // this and the shifts inside a copy.
        int chunk2, left1, right1, diag;
    } want[] = {{1, 1000, 1600, 1000}, {2, 500, 900, 2500}, {2, 2000, 2400, 18000}};
    ASSERT_EQ(count_MA(f), 3) << describe(f->ma_head);
    const MA* m = f->ma_head;
    // The list is walked in step with the table, so the order of the MAs is checked too: by second
    // sequence, then by position.
    for (const Want& w : want) {
        EXPECT_EQ(m->chunk2, w.chunk2);
        EXPECT_NEAR(m->left1, w.left1, 50);
        EXPECT_NEAR(m->right1, w.right1, 50);
        EXPECT_NEAR(m->left2 - m->left1, w.diag, 3);
        EXPECT_NEAR(m->right2 - m->right1, w.diag, 3);
        EXPECT_GT(m->score, 150);
        m = m->next;
    }
}

TEST_F(ScanTest, UnrelatedSequencesGiveNothingAtHighThreshold) {
    for (int criterion : {1, 2}) {
        settings.hit_criterion = criterion;
        feature* f = run_two(random_dna(5000, 31), {random_dna(20000, 32)}, 120);
        // Shows that the scan did run. About 5000 * 20000 = 10^8 position pairs against 4^12, some
        // 16.8 million words, lead one to expect about six chance matches of 12 bases.
        EXPECT_GT(f->single_hits, 0);
        EXPECT_EQ(f->ma_head, nullptr) << describe(f->ma_head);
    }
}

// Whatever the previous second-file sequence left in the diagonal tables, the
// next one is scanned as if it came first: with few writes (slots reset one by
// one) and with more than the reset list holds (tables cleared whole).
TEST_F(ScanTest, EachSecondSequenceStartsClean) {
    struct Case {
        const char* what;
        std::string q, before, target;
    };
    const std::string q1 = random_dna(1000, 41);
    const std::string q2 = random_dna(40000, 42);
    const Case cases[] = {
        {"few writes", q1, random_dna(500, 43) + q1.substr(300, 100) + random_dna(100, 44),
         random_dna(300, 45) + q1.substr(100, 100) + random_dna(100, 46)},
        {"reset list overflows", q2, q2, random_dna(20000, 47) + q2.substr(20000, 100) + random_dna(100, 48)},
    };
    for (const Case& c : cases) {
        const feature* alone = run_two(c.q, {c.target}, 40);
        const feature* after = run_two(c.q, {c.before, c.target}, 40);
        // Skips what was found in the preceding sequence, leaving the MAs of the target, which is
        // sequence 1 here and sequence 0 when scanned alone.
        const MA* m = after->ma_head;
        while (m && m->chunk2 == 0) m = m->next;
        // Without this, two empty lists would compare equal and the test would prove nothing.
        ASSERT_NE(alone->ma_head, nullptr) << c.what;
        EXPECT_EQ(describe(m, false), describe(alone->ma_head, false)) << c.what;
    }
}

TEST_F(ScanTest, SameSearchSameResults) {
    const std::string q = random_dna(4000, 51);
    std::vector<std::string> targets;
    for (int c = 0; c < 3; ++c) {
        std::string t = random_dna(30000, 60 + c);
        for (int k = 0; k < 5; ++k) {
            const int at = 1000 + k * 3800 + c * 300;  // one straddles the second launch
            const std::string piece = mutate(q.substr(500 * k + c * 100, 300 + 50 * k), 0.12 + 0.02 * k, 70 + k);
            // Overwrites as many bases as the piece has, so the target keeps its 30000 bases and
            // later pieces their places. For c = 0 and k = 4 the piece covers 16200 to 16700,
            // across position 16384.
            t.replace(at, piece.size(), piece);
        }
        targets.push_back(t);
    }
    struct Config {
        int criterion, max_output, min_score;
    } configs[] = {{2, 1000000, 40}, {1, 2, 25}};
    settings.strand_mode = 0;  // 80 dots
    // The fixture built its Progress from the earlier strand mode, so it has to be rebuilt after
    // the change.
    run.progress = std::make_unique<Progress>(std::vector<int>{}, settings.strand_mode, settings.selected_chunk);
    for (const Config& cfg : configs) {
        settings.hit_criterion = cfg.criterion;
        settings.max_output = cfg.max_output;
        std::string first_list, first_err;
        // This counter hides the fixture's run inside the loop; new_feature still uses the member,
        // so the four scans share one RunRecord and one stock.
        for (int run = 0; run < 4; ++run) {
            testing::internal::CaptureStderr();
            queries_.push_back(codes(q));
            files_.push_back(make_file(targets));
            feature* f = new_feature(cfg.min_score);
            f->dots_printed = 0;
            f->seq1 = queries_.back().data();
            f->size1 = static_cast<int>(q.size());
            Assemble(f->seq1, f->size1, files_.back(), f);
            // Capture has to end before the summary below is printed, or that line would be
            // compared along with the dots.
            const std::string err = testing::internal::GetCapturedStderr();
            std::ostringstream counts;
            counts << f->single_hits << ' ' << f->single_hit_tests << ' ' << f->single_hit_exts << ' '
                   << f->chains_built << ' ' << f->align_tested << ' ' << f->align_detected << ' '
                   << f->min_score << '\n';
            const std::string list = counts.str() + describe(f->ma_head);
            if (run == 0) {
                first_list = list;
                first_err = err;
                std::cerr << "criterion " << cfg.criterion << ": " << count_MA(f) << " MAs, " << list.substr(0, list.find('\n')) << "\n";
                EXPECT_EQ(std::count(err.begin(), err.end(), '.'), 80);
                if (cfg.max_output == 2) {
                    // With at most two outputs wanted, the threshold has to rise during the scan;
                    // it is part of the compared text, so the rise must be the same in each run.
                    EXPECT_GT(f->min_score, cfg.min_score);
                }
            } else {
                EXPECT_EQ(list, first_list) << "criterion " << cfg.criterion << " run " << run;
                EXPECT_EQ(err, first_err) << "criterion " << cfg.criterion << " run " << run;
            }
            release_feature(f);
            // The feature just released is the last one added; leaving it in the list would make
            // TearDown release it again.
            features_.pop_back();
        }
    }
}

// A long homology cut into segments scanned side by side (a warm-up shorter than
// what came before each boundary, chains across every boundary) gives the chains,
// alignments, counters, thresholds and dots of the scan in turn; a boundary the
// warm-up did not rebuild, and single-hit tests that the -O limit may change, are
// scanned in turn.
TEST_F(ScanTest, SplitScanIsTheSequentialScan) {
    // a search on four processors, as a run settles them, whatever this machine has
    Processors processors(4);
    ProcessorsBound bound(&processors);
    run.processors = &processors;
    ASSERT_NE(work_pool(), nullptr);
    const std::string a = random_dna(40000, 81);
    const std::string seq = a + mutate(a, 0.04, 82) + revcomp(mutate(a.substr(0, 20000), 0.05, 83));
    const std::string target = mutate(seq, 0.03, 84);
    // a stretch of N: a segment whose launches come before its first chain
    std::string gapped = target;
    gapped.replace(49000, 19000, std::string(19000, 'N'));
    const std::vector<uint8_t> fwd = codes(seq), rev = codes(revcomp(seq));
    enum Kind { Two, SelfFwd, SelfRev };
    struct Case {
        const char* what;
        Kind kind;
        int criterion, max_output;
        bool gap, undone;
    } cases[] = {
        {"two sequences", Two, 2, 1000000, true, false},
        // a lone hit of a warm-up extended across its boundary, where the scan in
        // turn had chained it: the boundary is refused, the scan goes on in turn
        {"single-hit criterion, a repeat", Two, 1, 1000000, false, true},
        {"single-hit criterion", Two, 1, 1000000, true, false},
        {"the -O limit reached", Two, 2, 40, true, false},
        {"single hits and the -O limit", Two, 1, 40, true, true},
        {"self comparison, forward", SelfFwd, 2, 1000000, false, false},
        {"self comparison, reverse", SelfRev, 1, 1000000, false, false},
    };
    settings.strand_mode = 0;
    run.progress = std::make_unique<Progress>(std::vector<int>{}, settings.strand_mode, settings.selected_chunk);
    const SeqFile second = make_file({target}), second_gapped = make_file({gapped});
    // the segments on tables of live diagonals, and on rings of every diagonal
    // as the reference scans them
    for (const ScanTable table : {ScanTable::Live, ScanTable::Ring}) {
        for (const Case& c : cases) {
            set_scan_table(table);
            settings.hit_criterion = c.criterion;
            settings.max_output = c.max_output;
            std::string seen[2];
            for (int split = 0; split < 2; ++split) {
                settings.scan_segment = split ? 20000 : 0;
                testing::internal::CaptureStderr();
                feature* f = new_feature(40);
                f->dots_printed = 0;
                f->seq1 = (c.kind == SelfRev ? rev : fwd).data();
                f->size1 = static_cast<int>(fwd.size());
                if (c.kind == Two)
                    Assemble(f->seq1, f->size1, c.gap ? second_gapped : second, f);
                else if (c.kind == SelfFwd)
                    Assemble_self_fwd(f->seq1, f->size1, f);
                else
                    Assemble_self_rev(f->seq1, fwd.data(), f->size1, f);
                const std::string err = testing::internal::GetCapturedStderr();
                std::ostringstream o;
                for (int64_t StrandCounters::*n : kStrandCounts)
                    if (n != &StrandCounters::time_preproc && n != &StrandCounters::time_chain &&
                        n != &StrandCounters::time_align && n != &StrandCounters::time_postpro)
                        o << f->*n << ' ';
                for (int i = 0; i < 32; ++i) o << f->MAcount[i] << ' ';
                o << f->min_score << '\n' << err << describe(f->ma_head);
                seen[split] = o.str();
                EXPECT_EQ(f->split_scans, split) << c.what;
                EXPECT_EQ(f->split_scans_undone, split && c.undone ? 1 : 0) << c.what;
                if (split == 0) {
                    EXPECT_GT(count_MA(f), 20) << c.what;
                    if (c.max_output < 1000000) {
                        EXPECT_GT(f->min_score, 40) << c.what;
                    }
                }
            }
            EXPECT_TRUE(seen[0] == seen[1]) << c.what << (table == ScanTable::Ring ? ", rings" : "");
        }
    }
    set_scan_table(ScanTable::Live);
}

// The table of live diagonals against the table of every diagonal, its
// reference: the same chains, alignments, counters, thresholds and dots, on
// chance hits with homologies on both strands, on a short tandem repeat and on
// a seed of one position (most diagonals live at once), on self
// comparisons, with the single-hit criterion and with the -O limit reached, in
// the one-sequence and the batch scan.
TEST_F(ScanTest, LiveDiagonalsGiveTheChainsOfTheWholeTable) {
    enum Kind { Two, SelfFwd, SelfRev, Batch };
    const std::string a = random_dna(6000, 91);
    std::string target = random_dna(9000, 92);
    target.replace(1000, 1500, mutate(a.substr(500, 1500), 0.08, 93));
    target.replace(4000, 1200, revcomp(mutate(a.substr(3000, 1200), 0.1, 94)));
    target.replace(7000, 800, mutate(a.substr(200, 800), 0.2, 95));
    // self comparisons: a direct copy, a tandem repeat, an inverted copy
    const std::string self =
        a.substr(0, 3000) + mutate(a.substr(0, 1000), 0.05, 96) + revcomp(mutate(a.substr(1500, 1000), 0.05, 97)) +
        a.substr(3000, 200) + a.substr(3000, 200) + a.substr(3000, 200) + a.substr(3200);
    // a repeat of a short unit (a word of one letter is never indexed): a fifth
    // of the diagonals live at once
    std::string poly_a, poly_t;
    for (int k = 0; k < 200; ++k) poly_a += "AACGT";
    poly_t = poly_a.substr(0, 500) + random_dna(300, 98) + poly_a.substr(2, 700);
    // pairs of seed-long matches on one diagonal, 100 to 130 bases apart, among
    // chance hits: the second reaches the first only while its entry is kept
    std::string paired = random_dna(12000, 102);
    for (int k = 0; k < 40; ++k) {
        const int i = 100 + 140 * k, j = 200 + 290 * k, gap = 100 + (k * 7) % 31;
        paired.replace(j, 14, a.substr(i, 14));
        paired.replace(j + gap, 14, a.substr(i + gap, 14));
    }
    const std::string small = a.substr(0, 400), small_t = mutate(a.substr(0, 500), 0.1, 99) + random_dna(200, 100);
    struct Case {
        const char* what;
        Kind kind;
        const std::string *query, *target;
        std::vector<std::string> seeds;  // empty: the defaults
        bool reverse;                    // the query's reverse strand
    } cases[] = {
        {"chance hits and homologies", Two, &a, &target, {}, false},
        {"chance hits and homologies, reverse strand", Two, &a, &target, {}, true},
        {"a short tandem repeat", Two, &poly_a, &poly_t, {}, false},
        {"a seed of one position", Two, &small, &small_t, {"#"}, false},
        {"self comparison, forward", SelfFwd, &self, nullptr, {}, false},
        {"self comparison, reverse", SelfRev, &self, nullptr, {}, true},
        {"self comparison of a short tandem repeat", SelfFwd, &poly_a, nullptr, {}, false},
        {"batch", Batch, &a, &target, {}, false},
        {"batch, reverse strand", Batch, &a, &target, {}, true},
        {"batch, a seed of one position", Batch, &small, &small_t, {"#"}, false},
    };
    struct Config {
        int criterion, max_output;
    } configs[] = {{2, 1000000}, {1, 1000000}, {2, 3}, {1, 3}};
    settings.strand_mode = 0;
    settings.trim = 0;  // a repeated base keeps its keys
    run.progress = std::make_unique<Progress>(std::vector<int>{}, settings.strand_mode, settings.selected_chunk);
    const std::vector<std::string> default_seeds = settings.seed_patterns;
    for (const Case& c : cases) {
        run.seeds = seed_set_of(c.seeds.empty() ? default_seeds : c.seeds);
        const std::string q = c.reverse ? revcomp(*c.query) : *c.query;
        const std::vector<uint8_t> q_codes = codes(q), fwd = codes(*c.query);
        const SeqFile second = make_file(c.target ? std::vector<std::string>{*c.target, c.target->substr(0, 3000)}
                                                  : std::vector<std::string>{});
        // a batch: the query between two others, the first without any hit
        const std::vector<uint8_t> before = codes(std::string(500, 'N')), after = codes(random_dna(2000, 101));
        for (const Config& cfg : configs) {
            settings.hit_criterion = cfg.criterion;
            settings.max_output = cfg.max_output;
            std::string seen[3];
            int64_t chains = 0;
            const ScanTable tables[3] = {ScanTable::Ring, ScanTable::Live, ScanTable::LiveTightest};
            for (int table = 0; table < 3; ++table) {
                set_scan_table(tables[table]);
                testing::internal::CaptureStderr();
                std::ostringstream o;
                if (c.kind == Batch) {
                    std::vector<BatchQuery> queries(3);
                    // each query's messages in its own capture, as the batch search keeps them
                    MessageCapture captures[3];
                    const std::vector<uint8_t>* seqs[3] = {&before, &q_codes, &after};
                    for (int k = 0; k < 3; ++k) {
                        queries[static_cast<size_t>(k)].messages = &captures[k];
                        queries[static_cast<size_t>(k)].seq1 = seqs[k]->data();
                        queries[static_cast<size_t>(k)].L1 = static_cast<int>(seqs[k]->size());
                        queries[static_cast<size_t>(k)].chunk = k;
                        queries[static_cast<size_t>(k)].threshold = 40;
                    }
                    feature* times = new_feature(40);
                    Assemble_batch(queries, c.reverse, second, times);
                    for (const BatchQuery& bq : queries) {
                        for (const auto& part : captures[&bq - queries.data()].take()) o << part.second;
                        o << bq.single_hits << ' ' << bq.single_hit_tests << ' ' << bq.single_hit_exts << ' '
                          << bq.chains_built << " |";
                        chains += bq.chains_built;
                        if (!bq.record) continue;
                        o << bq.record->align_tested << ' ' << bq.record->min_score << '\n'
                          << describe(bq.record->ma_head);
                        release_feature(bq.record);
                    }
                } else {
                    feature* f = new_feature(40);
                    f->dots_printed = 0;
                    f->seq1 = q_codes.data();
                    f->size1 = static_cast<int>(q_codes.size());
                    f->reverse = c.reverse;
                    if (c.kind == Two)
                        Assemble(f->seq1, f->size1, second, f);
                    else if (c.kind == SelfFwd)
                        Assemble_self_fwd(f->seq1, f->size1, f);
                    else
                        Assemble_self_rev(f->seq1, fwd.data(), f->size1, f);
                    for (int64_t StrandCounters::*n : kStrandCounts)
                        if (n != &StrandCounters::time_preproc && n != &StrandCounters::time_chain &&
                            n != &StrandCounters::time_align && n != &StrandCounters::time_postpro)
                            o << f->*n << ' ';
                    for (int i = 0; i < 32; ++i) o << f->MAcount[i] << ' ';
                    o << f->min_score << '\n' << describe(f->ma_head);
                    chains += f->chains_built;
                }
                seen[table] = testing::internal::GetCapturedStderr() + o.str();
            }
            set_scan_table(ScanTable::Live);
            EXPECT_GT(chains, 0) << c.what;
            for (int table = 1; table < 3; ++table)
                EXPECT_TRUE(seen[table] == seen[0]) << c.what << ", criterion " << cfg.criterion << ", -O "
                                                    << cfg.max_output << (table == 2 ? ", the tightest table" : "");
        }
    }
}

}  // namespace

namespace {

// Many short queries in one batch against what each gets scanned alone: the same
// chains, alignments, counters, thresholds and messages. The queries are cut one
// after another from one sequence, of lengths about the seeds' spans, delta and
// the index's blocks of 32 to 512 positions, so that the second file's copies
// run on across the queries' ends: a hit given to the query beside its own, a
// neighbour not clamped at a query's edge or a hit counted in the next query
// changes a query's result. On random sequences, a repeat and the queries
// against themselves, both strands, both criteria, with and without -O reached.
TEST_F(ScanTest, BatchGivesEachQueryWhatItsOwnScanGives) {
    const int lengths[] = {1,  5,  11, 12, 13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  25,  26,  27, 28,
                           31, 32, 33, 40, 63,  64,  65,  90,  127, 128, 129, 150, 151, 200, 255, 256, 257, 300,
                           14, 15, 26, 27, 511, 512, 513, 20,  18,  600, 13,  12,  21,  33,  140, 141, 142, 143};
    std::string repeat;
    for (int k = 0; k < 400; ++k) repeat += k % 9 == 4 ? "AACGA" : "AACGT";
    const std::string random = random_dna(7000, 111);
    struct Case {
        const char* what;
        std::string whole;                // the queries are cut from it in turn
        std::vector<std::string> second;  // empty: the queries themselves
    } cases[] = {
        {"random sequences",
         random,
         {random_dna(300, 112) + mutate(random, 0.1, 113) + random_dna(200, 114), random, revcomp(random)}},
        {"a repeat", repeat.substr(0, 1500) + random.substr(0, 2500) + repeat.substr(7, 1200),
         {repeat, random.substr(0, 3000) + repeat.substr(3, 900)}},
        {"the queries against themselves", random.substr(0, 3000) + repeat.substr(0, 1000) + random.substr(3000), {}},
        {"copies with an indel of delta at the queries' ends", random, {}},
    };
    // a hit ending up to delta + 1 before a query's end, the first on its diagonal,
    // and one a span before it on the diagonal delta below, which lies past the
    // query's end at the first hit's position: there it is not a neighbour
    const int span = run.seeds[0].span, delta = settings.delta;
    auto near_end_copies = [&](const std::vector<std::string>& pieces) {
        std::string s = random_dna(200, 115);
        for (const std::string& p : pieces) {
            const int L = static_cast<int>(p.size());
            if (L < 2 * span + delta) continue;
            for (const std::string& v : {p, revcomp(p)})
                for (int e = L - delta - 1; e <= L; ++e)
                    s += v.substr(static_cast<size_t>(e + delta - 2 * span), static_cast<size_t>(span)) +
                         v.substr(static_cast<size_t>(e - span), static_cast<size_t>(span)) +
                         random_dna(150, static_cast<uint32_t>(s.size()));
        }
        return s;
    };
    struct Config {
        int criterion, max_output;
        bool reverse;
    } configs[] = {{2, 1000000, false}, {2, 1000000, true}, {1, 1000000, false}, {1, 1000000, true}, {2, 3, false},
                   {1, 3, true}};
    settings.strand_mode = 0;
    settings.trim = 0;
    run.progress = std::make_unique<Progress>(std::vector<int>{}, settings.strand_mode, settings.selected_chunk);
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        for (size_t at = 0, i = 0; at < c.whole.size(); at += pieces.back().size(), ++i)
            pieces.push_back(c.whole.substr(at, static_cast<size_t>(lengths[i % std::size(lengths)])));
        const bool copies = &c == &cases[std::size(cases) - 1];
        const SeqFile second =
            make_file(copies ? std::vector<std::string>{near_end_copies(pieces)} : c.second.empty() ? pieces : c.second);
        for (const Config& cfg : configs) {
            settings.hit_criterion = cfg.criterion;
            settings.max_output = cfg.max_output;
            std::vector<std::vector<uint8_t>> seqs;
            for (const std::string& p : pieces) seqs.push_back(codes(cfg.reverse ? revcomp(p) : p));
            std::vector<BatchQuery> queries(pieces.size());
            std::vector<MessageCapture> captures(pieces.size());
            for (size_t k = 0; k < pieces.size(); ++k) {
                BatchQuery& q = queries[k];
                q.seq1 = seqs[k].data();
                q.L1 = static_cast<int>(seqs[k].size());
                q.chunk = static_cast<int>(k);
                q.threshold = 30;
                q.messages = &captures[k];
                q.dots_printed = 1000;
            }
            Assemble_batch(queries, cfg.reverse, second, new_feature(30));
            int64_t hits = 0, chains = 0;
            for (size_t k = 0; k < pieces.size(); ++k) {
                const BatchQuery& q = queries[k];
                std::ostringstream batched, alone;
                for (const auto& part : captures[k].take()) batched << part.second;
                batched << q.single_hits << ' ' << q.single_hit_tests << ' ' << q.single_hit_exts << ' '
                        << q.chains_built;
                if (q.record) {
                    batched << ' ' << q.record->align_tested << ' ' << q.record->min_score << '\n'
                            << describe(q.record->ma_head);
                    release_feature(q.record);
                }
                hits += q.single_hits;
                chains += q.chains_built;
                feature* f = new_feature(30);
                f->chunk1 = static_cast<int>(k);
                f->seq1 = seqs[k].data();
                f->size1 = q.L1;
                f->reverse = cfg.reverse;
                testing::internal::CaptureStderr();
                Assemble(f->seq1, f->size1, second, f);
                alone << testing::internal::GetCapturedStderr() << f->single_hits << ' ' << f->single_hit_tests << ' '
                      << f->single_hit_exts << ' ' << f->chains_built;
                if (f->chains_built > 0) alone << ' ' << f->align_tested << ' ' << f->min_score << '\n'
                                               << describe(f->ma_head);
                EXPECT_EQ(batched.str(), alone.str())
                    << c.what << ", query " << k << " of length " << q.L1 << ", criterion " << cfg.criterion
                    << ", -O " << cfg.max_output << (cfg.reverse ? ", reverse strand" : "");
            }
            EXPECT_GT(hits, 0) << c.what;
            EXPECT_GT(chains, 0) << c.what;
        }
    }
}

}  // namespace
