#include "driver/calibration.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/settings.h"
#include "base/strand_counters.h"
#include "driver/calibration_cache.h"
#include "driver/chunk_search.h"
#include "hits/feature.h"
#include "hits/scan.h"
#include "hits/work_stock.h"
#include "records/records.h"
#include "records/sorting.h"
#include "seeds/seed_set.h"
#include "sequence/composition.h"
#include "sequence/random_sequence.h"
#include "sequence/seqfile.h"
#include "stats/models.h"
#include "stats/scoring.h"
#include "stats/tail_fit.h"

namespace {

// The sample: short first-file sequences searched side by side against
// second-file sequences of 500 kb, from a seed of the composition, by the level
// searches. Being many, they keep every processor busy (the driver batches them,
// a scan of the second file per batch); their ends cost little, chance
// alignments spanning a few hundred bases. The slope search, at a low threshold,
// holds alignments enough on the first ten of them against the first second
// sequence.
constexpr int kSlopeChunks = 10;
// The two level searches, near the run's threshold, set the run's lambda and K:
// their first-file sequences (the first ones of the sample) are each searched
// against kLevelTargets second sequences. Their counts vary as a Poisson law's
// (40 samples of 40 sequences, each against a second sequence of its own, at a
// fixed threshold: a standard deviation of 21.4 on a mean of 483), so what sets
// the error of K is how many alignments they find, and what sets the cost is
// the seed hits and the scans: each batch of first-file sequences is indexed
// once and scans all the second sequences, so many first-file sequences against
// few second ones find the most alignments for the work.
constexpr int kLowerChunks = 20;
constexpr int kUpperChunks = 30;
constexpr int kLevelTargets = 2;
// The upper one takes up to kMostScale times as many sequences while its seed
// hits stay within those of its base size with a light seed (the defaults at
// GC 30 %, a chance hit every 37 000 position pairs per strand): heavy seeds
// search a larger sample for the same work, and their K is then known to about
// 4 % rather than 10 %.
constexpr double kLevelHits = 4e7;  // seed hits per strand of the upper search
constexpr double kMostScale = 8;
// The lower one grows by a quarter of that: its count enters K's error through
// the line's slope, with a weight about a seventh of the upper count's, and with
// heavy seeds each of its alignments costs about a sixth as much (they lie
// further down the tail).
constexpr double kLowerShare = 4;
// A batch's tables grow with its bases: on few processors the sample is searched
// in batches of at most this many, each no larger than a run's query of a few Mb.
constexpr int64_t kMostBatchBases = 4000000;
constexpr int kChunkLength = 50000;
constexpr int kSecondLength = 500000;
constexpr uint64_t kSampleSeed = 0x74726576u;
constexpr uint64_t kSecondSeedOffset = 40;  // the second sequences' seed, after the first ones'

// The seed of a composition's random sequences: the fixed one mixed with the
// rounded base frequencies. With one seed for every composition the draws are
// the same, read with other frequencies, and so would be the errors of their
// lambda and K; with this one, runs of nearby compositions carry independent
// errors, and the same composition still gets the same sample.
uint64_t sample_seed(const double f1[4], const double f2[4]) {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the frequencies in thousandths
    for (const double* f : {f1, f2})
        for (int b = 0; b < 4; ++b) {
            h ^= static_cast<uint64_t>(std::llround(f[b] * 1000));
            h *= 0x100000001b3ull;
        }
    return kSampleSeed ^ (h << 20);
}
// The slope search keeps the alignments above the ungapped threshold of E = 10
// on this search space: the lowest scores a small run counts.
constexpr double kFloorArea = 1e8;
// The slope is fitted on the alignments the run would count up to E = 10, at
// least kMinFitted (a standard error of lambda near 4.5 %) where they are at most
// one in kFitShare of the sample, else that share but never fewer than
// kLeastFitted (an error near 8 %): heavy seeds miss many of the weaker chance
// alignments, which bends the tail flatter than the scoring's slope towards the
// sample's threshold, and a biased slope errs more than a noisier one.
constexpr double kFitLevel = 10;
constexpr int64_t kMinFitted = 500;
constexpr int64_t kFitShare = 8;
constexpr int64_t kLeastFitted = 150;
// Fewer alignments than this above the lower level search's threshold leave the
// statistics to the slope search (a standard error of lambda near 14 %), and
// fewer above the upper one leave the count's slope to it.
constexpr int64_t kMinLevel = 50;
constexpr int64_t kMinUpper = 10;
// A search finds fewer alignments just above its threshold than a search with a
// lower one finds at the same scores, and the shape of that shortfall is the
// same whatever the threshold: so the run's E-values take the slope of a
// search's alignments above its own threshold, and the count a search at the
// run's threshold would give. Two level searches measure them: the lower one
// where the slope search expects this many times the alignments it expects at
// the run's threshold, and never where it expects fewer than kLevelAlignments in
// the sample (about 300 found, a standard error of the run's slope near 6 %); the
// upper one where the lower one's count expects kUpperShare times the run's
// alignments at its threshold, a little below it (and kUpperAlignments in its
// sample at least, a relative error of the count near 16 %). The count carried from the
// upper search to the run's threshold follows the line through the two counts:
// the slope search's tail is flatter than that line with heavy seeds.
constexpr double kLevelGain = 16;
constexpr double kLevelAlignments = 640;
constexpr double kUpperShare = 2;
constexpr double kUpperAlignments = 40;
// The run's slope is fitted on the first two powers of ten above the lower
// search's threshold: the E-values a run reports from its threshold down.
constexpr double kLevelDecades = 2;

// The composition the random sequences are drawn with, to the nearest 0.001 per
// base, so that files of nearly the same composition share a cached sample.
void sample_frequencies(const RunRecord& run, int row, double out[4]) {
    for (int b = 0; b < 4; ++b) out[b] = std::round(run.background_freq[row][b] * 1000) / 1000;
}

// Every score is a sum of table cells and gap costs: a multiple of their gcd.
int score_step(const Settings& settings) {
    int g = std::abs(settings.gap_open);
    g = std::gcd(g, std::abs(settings.gap_extend));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) g = std::gcd(g, std::abs(settings.score_matrix[i][j]));
    return g > 0 ? g : 1;
}

int floor_threshold(const Settings& settings) {
    return score_threshold(settings.K, settings.lambda, std::sqrt(kFloorArea), std::sqrt(kFloorArea), 10);
}

// The chance seed hits per position pair and strand of random sequences of
// these frequencies: a '#' place matches a base, an '@' place its class.
double seed_hit_rate(const SeedSet& seeds, const double f1[4], const double f2[4]) {
    double rate = 0;
    for (const SeedShape& shape : seeds.seeds) {
        double p = 1;
        for (uint8_t m : shape.mask) {
            double q = 0;
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b)
                    if ((a & m) == (b & m)) q += f1[a] * f2[b];
            p *= q;
        }
        rate += p;
    }
    return rate;
}

// Everything the sample depends on, in one line.
std::string scoring_key(const Settings& s, const double f1[4], const double f2[4], uint64_t seed) {
    std::string key = strprintf("lengths=%d,%d seed=%llu strands=%d seeds=", kChunkLength, kSecondLength,
                                static_cast<unsigned long long>(seed), s.strand_mode);
    for (size_t i = 0; i < s.seed_patterns.size(); ++i) key += (i ? "," : "") + s.seed_patterns[i];
    key += " matrix=";
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) key += strprintf("%s%d", i + j ? "," : "", s.score_matrix[i][j]);
    key += strprintf(
        " gaps=%d,%d xdrop=%d criterion=%d rho=%d delta=%d reach=%d maxcost=%d entropy=%.17g trim=%.17g "
        "sort=%d",
        s.gap_open, s.gap_extend, s.xdrop, s.hit_criterion, s.rho, s.delta, s.chain_reach, s.max_abs_cost,
        s.min_entropy, s.trim, s.sort_code);
    key += strprintf(" freq1=%.3f,%.3f,%.3f,%.3f freq2=%.3f,%.3f,%.3f,%.3f", f1[0], f1[1], f1[2], f1[3], f2[0], f2[1],
                     f2[2], f2[3]);
    return key;
}

// Searches the random sequences drawn from `seed` as the run searches its own
// (two files: every chunk against the whole second file), on a run record of
// their own, at a fixed threshold, and counts the alignments' scores.
ScoreSample measure_sample(const RunRecord& run, const double f1[4], const double f2[4], int threshold, int chunks,
                           int targets, uint64_t seed, int64_t least_batch) {
    RunRecord sample_run;
    WorkStock stock;
    sample_run.stock = &stock;
    Settings& settings = sample_run.settings;
    settings = run.settings;
    settings.selected_chunk = 0;
    settings.file_count = 2;
    settings.max_output = INT_MAX;  // an output limit, not part of the scoring
    sample_run.seeds = run.seeds;
    sample_run.processors = run.processors;  // its searches are the run's work
    sample_run.own_files(
        std::unique_ptr<SeqFile>(random_seqfile(f1, chunks, kChunkLength, seed)),
        std::unique_ptr<SeqFile>(random_seqfile(f2, targets, kSecondLength, seed + kSecondSeedOffset)));
    if (settings.strand_mode != 0) sample_run.data_rev = CreateDataReverseComplement(*sample_run.file1);
    // the filter's chance probabilities stay those of the run's own files
    sample_run.trinuc_pair_prob = computeWordMutationProbabilities(run.file1->trinuc_count, run.file2->trinuc_count);
    sample_run.fixed_threshold = threshold;
    // a batch for every two processors: the sample's sequences are short, and
    // heavy seeds would otherwise pack them into fewer batches than processors;
    // but each batch indexes at least least_batch bases (at most those it
    // scans), since every batch scans all the second sequences
    const int64_t sample_bases = int64_t{chunks} * (kChunkLength + batch_gap(settings));
    const int64_t least = std::clamp<int64_t>(least_batch, kChunkLength, sample_run.file2->total);
    sample_run.batch_budget =
        std::clamp<int64_t>(sample_bases / std::max(run.processor_count() / 2, 1) + 1, std::min(least, sample_bases),
                            std::min(sample_bases, kMostBatchBases));

    // What the searches of random sequences would write tells the user nothing.
    MessageCapture quiet;
    MessageCapture* previous = set_message_capture(&quiet);
    feature* fwd = InitFeature(sample_run);
    feature* rev = InitFeature(sample_run);
    fwd->messages = rev->messages = &quiet;
    std::vector<int> order;
    for (int m = 0; m < chunks; ++m) order.push_back(m);
    ResultList result;
    const int at_once = chunks_at_once(sample_run, order);
    if (at_once > 1) {
        search_side_by_side(sample_run, order, at_once, [&](ChunkSlot& s) {
            s.messages.clear();
            fold_slot(result, s, fwd, rev);
        });
    } else {
        for (int m : order) search_chunk(sample_run, result, fwd, rev, m);
    }
    std::vector<int> scores;
    for (const MA* ma = result.head; ma; ma = ma->next) scores.push_back(ma->score);
    release_result_list(result);
    release_feature(fwd);
    release_feature(rev);
    set_message_capture(previous);
    quiet.clear();

    ScoreSample sample;
    sample.area = static_cast<double>(sample_run.file1->total) * static_cast<double>(sample_run.file2->total);
    count_scores(sample, scores);
    return sample;
}

// The sample of one search: read from the cache (when `cached`) if a sound file
// holds one that `usable` accepts, else measured and cached. Its `chunks`
// sequences are searched against the first `targets` second sequences (the
// first ones are those of the other searches), in batches of least_batch bases
// at least. `note` gathers what the report says of it.
ScoreSample sample_of(const RunRecord& run, const double f1[4], const double f2[4], const std::string& scoring,
                      uint64_t seed, int threshold, int chunks, int targets, int64_t least_batch, bool cached,
                      const std::function<bool(const ScoreSample&)>& usable, double& seconds, std::string& note) {
    const std::string key = strprintf("threshold=%d sequences=%dx%d ", threshold, chunks, targets) + scoring;
    const std::string path = cached ? calibration_cache_path(key) : std::string();
    // the search space of the sample, on two strands at most one alignment per
    // query base, and no alignment above a chunk's length of the best pair score
    int best_pair = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) best_pair = std::max(best_pair, run.settings.score_matrix[i][j]);
    const SampleLimits limits{static_cast<double>(int64_t{chunks} * kChunkLength) * kSecondLength * targets, threshold,
                              int64_t{2} * chunks * kChunkLength * targets,
                              int64_t{std::min(kChunkLength, kSecondLength)} * best_pair};
    ScoreSample sample;
    std::string why;
    if (!path.empty() && read_calibration_cache(path, key, limits, sample, why)) {
        if (usable(sample)) {
            note += note.empty() ? "read from " : ", ";
            note += path;
            return sample;
        }
        why = "its sample gives no estimate";
    }
    if (!why.empty()) warning("calibration cache file " + path + " ignored (" + why + "): measuring again");
    const auto start = std::chrono::steady_clock::now();
    sample = measure_sample(run, f1, f2, threshold, chunks, targets, seed, least_batch);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!path.empty() && !write_calibration_cache(path, key, sample, why))
        warning("calibration cache file " + path + " not written (" + why + ")");
    return sample;
}

// Whether the cache directory may be used; a warning says why not.
bool cache_usable(const std::string& scoring) {
    const std::string path = calibration_cache_path(scoring);
    std::string why;
    if (path.empty()) return false;
    if (usable_cache_directory(path, why)) return true;
    warning("calibration cache directory " + path.substr(0, path.rfind('/')) + " not used (" + why +
            "): calibrating without the cache");
    return false;
}

int64_t alignments_in(const ScoreSample& sample) {
    int64_t n = 0;
    for (const auto& c : sample.counts) n += c.second;
    return n;
}

}  // namespace

void calibrate_statistics(RunRecord& run) {
    Settings& settings = run.settings;
    const SeqFile* file1 = run.file1;
    double f1[4], f2[4];
    sample_frequencies(run, 0, f1);
    sample_frequencies(run, 1, f2);
    const uint64_t seed = sample_seed(f1, f2);
    const std::string scoring = scoring_key(settings, f1, f2, seed);
    const int step = score_step(settings);
    const double n = settings.selected_chunk > 0 ? static_cast<double>(file1->chunksize[settings.selected_chunk - 1])
                                                 : static_cast<double>(file1->total);
    // One sequence against itself is searched once per mirror pair of places on
    // each strand: half the n * m of its E-values.
    const bool self_scans = settings.file_count == 1 && file1->chunk_count == 1;
    const double area = n * static_cast<double>(run.file2->total) / (self_scans ? 2 : 1);
    double seconds = 0;
    std::string note;

    const bool cached = cache_usable(scoring);

    // the level searches' sizes: a function of the scoring alone, part of their keys
    const double pair_area = static_cast<double>(kChunkLength) * kSecondLength * kLevelTargets;
    const double scale =
        std::clamp(kLevelHits / (seed_hit_rate(run.seeds, f1, f2) * kUpperChunks * pair_area), 1.0, kMostScale);
    // heavy seeds find few hits per base scanned: their batches take as many more
    // first-file bases, so that the scans of the second sequences do not outweigh them
    const int64_t least_batch = std::llround(kChunkLength * scale);

    // The slope search: the tail of many alignments kept above a low threshold,
    // which says where the run's threshold lies and where to search near it.
    const int floor = floor_threshold(settings);
    auto fitted = [&](const ScoreSample& sample) {
        const int64_t least = std::clamp(alignments_in(sample) / kFitShare, kLeastFitted, kMinFitted);
        return fit_score_tail(sample, area, kFitLevel, least, step);
    };
    auto sound = [&](const ScoreSample& sample) {
        const TailFit f = fitted(sample);
        return f.ok && std::isfinite(f.lambda) && f.lambda > 0 && std::isfinite(f.K) && f.K > 0;
    };
    const ScoreSample low =
        sample_of(run, f1, f2, scoring, seed, floor, kSlopeChunks, 1, least_batch, cached, sound, seconds, note);
    const TailFit fit = fitted(low);
    if (!fit.ok)
        fatal_error(
            "* Error : \"gapped lambda and K cannot be estimated: the random sequences gave too few alignments\" "
            "\" Please change the scoring system with the -C or -G parameter\" \n");
    const int t1 = score_threshold(fit.K, fit.lambda, area, 1, settings.evalue);
    double lambda = fit.lambda, lambda_se = fit.lambda_se, K = fit.K;
    int64_t sampled = fit.fitted;
    const int lower_chunks = static_cast<int>(std::lround(kLowerChunks * std::max(1.0, scale / kLowerShare)));
    const int upper_chunks = static_cast<int>(std::lround(kUpperChunks * scale));
    const double lower_area = lower_chunks * pair_area;
    auto any = [](const ScoreSample&) { return true; };
    if (t1 > floor && t1 < INT_MAX - step) {
        const int below = static_cast<int>(std::log(kLevelGain) / fit.lambda / step) * step;
        const int enough = score_threshold(fit.K, fit.lambda, lower_area, 1, kLevelAlignments) / step * step;
        const int level = std::max(std::min(t1 - below, enough), floor + step);
        const ScoreSample lower = sample_of(run, f1, f2, scoring, seed, level, lower_chunks, kLevelTargets, least_batch,
                                            cached, any, seconds, note);
        if (alignments_in(lower) >= kMinLevel) {
            // where the lower count, carried up with the slope search's lambda, expects
            // kUpperShare times the run's alignments at its threshold, and kUpperAlignments
            // in its own sample at least
            const double n_lower = static_cast<double>(alignments_in(lower));
            const double carry = std::min(std::log(n_lower * area / lower.area / settings.evalue / kUpperShare),
                                          std::log(n_lower * upper_chunks / lower_chunks / kUpperAlignments)) /
                                 fit.lambda;
            const int upper = level + std::max(static_cast<int>(carry / step), 1) * step;
            const ScoreSample top = sample_of(run, f1, f2, scoring, seed, upper, upper_chunks, kLevelTargets,
                                              least_batch, cached, any, seconds, note);
            const TailFit run_fit = fit_run_tail(lower, level, top, upper, fit.lambda, area, settings.evalue,
                                                 kLevelDecades, kMinLevel, kMinUpper, step);
            if (run_fit.ok) {
                lambda = run_fit.lambda;
                lambda_se = run_fit.lambda_se;
                sampled = run_fit.fitted;
                K = run_fit.K;
            }
        }
    }
    settings.gapped_lambda = lambda;
    settings.gapped_lambda_se = lambda_se;
    settings.gapped_sample = static_cast<int>(sampled);
    settings.gapped_K = self_scans ? K / 2 : K;
    if (seconds > 0) note = strprintf("measured in %.1fs", seconds) + (note.empty() ? "" : ", rest " + note);
    settings.calibration_source = note;
}
