#include "mask/repeat_mask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>

#include "base/work_pool.h"
#include "mask/kmer_census.h"

namespace {

// The tandem model runs on blocks of this many letters, each seeing this many more
// on either side: what lies further away hardly moves a letter's posterior.
constexpr int64_t kBlock = int64_t{1} << 20;
constexpr int64_t kMargin = 4096;

struct Range {
    SeqFile* file;
    size_t index;  // of the file in the list
    int64_t start, end;
    size_t chunk;  // a block's chunk in the chunk list
};

void run_parts(int n, const std::function<void(int)>& part) {
    if (WorkPool* pool = work_pool(); pool && n > 1)
        pool->run(n, part);
    else
        for (int i = 0; i < n; ++i) part(i);
}

constexpr uint8_t kTandem = 1, kFrequentStart = 2, kInterspersed = 4;

// Covers with kInterspersed every `window` letters that hold at least `hits`
// frequent k-mers (starts marked in marks[0..n)), from the first of them to the
// end of the last. One frequent k-mer alone is most often a chance match of a
// family's k-mer; a diverged copy holds many close together.
void cover_windows(uint8_t* marks, int64_t n, int k, int window, int hits) {
    std::vector<int64_t> starts;
    for (int64_t j = 0; j < n; ++j)
        if (marks[j] & kFrequentStart) starts.push_back(j);
    const size_t q = static_cast<size_t>(std::max(hits, 1));
    int64_t covered = 0;  // marks before it are set already
    for (size_t i = 0; i + q <= starts.size(); ++i) {
        if (starts[i + q - 1] + k - starts[i] > window) continue;
        const int64_t end = std::min(n, starts[i + q - 1] + k);
        for (int64_t j = std::max(starts[i], covered); j < end; ++j) marks[j] |= kInterspersed;
        covered = std::max(covered, end);
    }
}

}  // namespace

MaskSummary mask_repeats(const std::vector<SeqFile*>& files, const RepeatMasking& how) {
    MaskSummary summary;
    std::vector<Range> chunks, blocks;
    for (size_t f = 0; f < files.size(); ++f) {
        SeqFile& file = *files[f];
        for (int c = 0; c < file.chunk_count; ++c) {
            const int64_t start = file.chunkstart[static_cast<size_t>(c)];
            const int64_t end = start + file.chunksize[static_cast<size_t>(c)];
            const size_t at = chunks.size();
            chunks.push_back({&file, f, start, end, at});
            for (int64_t b = start; b < end; b += kBlock)
                blocks.push_back({&file, f, b, std::min(end, b + kBlock), at});
            summary.letters += end - start;
        }
    }

    // the census over every file, its shares counted side by side
    KmerCensus census(how.k > 0 ? how.k : census_k(summary.letters));
    const int shares = std::max(1, std::min(8, work_pool() ? work_pool()->workers() + 1 : 1));
    run_parts(shares, [&](int part) {
        for (const Range& r : chunks) census.count(r.file->data.data() + r.start, r.end - r.start, part, shares);
    });
    summary.k = census.k();
    uint64_t gc = 0, acgt = 0;
    for (const SeqFile* f : files) {
        gc += f->base_count[1] + f->base_count[2];
        for (uint64_t c : f->base_count) acgt += c;
    }
    census.set_thresholds(acgt ? static_cast<double>(gc) / static_cast<double>(acgt) : 0.5, how.min_count, how.chance);
    summary.threshold = census.threshold(census.k() / 2);
    summary.frequent_share = census.chance_rate();

    // each block writes the marks of its own letters only
    std::vector<std::vector<uint8_t>> marks(files.size());
    for (size_t f = 0; f < files.size(); ++f) marks[f].assign(files[f]->data.size(), 0);
    run_parts(static_cast<int>(blocks.size()), [&](int i) {
        const Range& b = blocks[static_cast<size_t>(i)];
        const Range& chunk = chunks[b.chunk];
        const uint8_t* codes = b.file->data.data();
        uint8_t* out = marks[b.index].data();
        const int64_t from = std::max(chunk.start, b.start - kMargin), to = std::min(chunk.end, b.end + kMargin);
        std::vector<uint8_t> local(static_cast<size_t>(to - from), 0);
        mark_tandem_repeats(codes + from, to - from, how.tandem, local.data());
        for (int64_t j = b.start; j < b.end; ++j) out[j] = local[static_cast<size_t>(j - from)] ? kTandem : 0;
    });
    // the frequent k-mers of the quarter of the stretches of kSpan letters that hold
    // the fewest: in random letters about their chance share; where real letters
    // hold many more outside repeats (codon usage, local biases) the counts that
    // make a k-mer frequent rise until they do not
    constexpr int64_t kSpan = 1000;
    auto quarter_rate = [&]() {
        run_parts(static_cast<int>(blocks.size()), [&](int i) {
            const Range& b = blocks[static_cast<size_t>(i)];
            uint8_t* out = marks[b.index].data();
            for (int64_t j = b.start; j < b.end; ++j) out[j] &= static_cast<uint8_t>(~kFrequentStart);
            const int64_t kto = std::min(chunks[b.chunk].end, b.end + census.k() - 1);
            census.mark_frequent(b.file->data.data() + b.start, kto - b.start, out + b.start, kFrequentStart);
        });
        std::vector<int32_t> per_span;
        for (const Range& c : chunks) {
            const uint8_t* m = marks[c.index].data();
            for (int64_t s = c.start; s + kSpan <= c.end; s += kSpan) {
                int32_t n = 0;
                for (int64_t j = s; j < s + kSpan; ++j) n += (m[j] & kFrequentStart) != 0;
                per_span.push_back(n);
            }
        }
        // too few stretches to tell the unique ones apart: trust the chance share
        if (per_span.size() < 100) return 0.0;
        const auto quarter = per_span.begin() + static_cast<std::ptrdiff_t>(per_span.size() / 4);
        std::nth_element(per_span.begin(), quarter, per_span.end());
        return static_cast<double>(*quarter) / kSpan;
    };
    double rate = quarter_rate();
    for (int raise = 0;
         raise < how.max_raises && rate > std::max(how.biased_rate * summary.frequent_share, how.biased_floor);
         ++raise) {
        census.raise_thresholds();
        summary.frequent_share = census.chance_rate();
        rate = quarter_rate();
    }
    summary.threshold = census.threshold(census.k() / 2);
    summary.window_hits = chance_count(summary.frequent_share * how.window, how.window_hits, how.window_chance);
    run_parts(static_cast<int>(chunks.size()), [&](int i) {
        const Range& c = chunks[static_cast<size_t>(i)];
        cover_windows(marks[c.index].data() + c.start, c.end - c.start, census.k(), how.window, summary.window_hits);
    });

    for (const Range& c : chunks) {
        const uint8_t* m = marks[c.index].data();
        uint8_t* codes = c.file->data.data();
        for (int64_t j = c.start; j < c.end; ++j) {
            summary.tandem += (m[j] & kTandem) != 0;
            summary.interspersed += (m[j] & kInterspersed) != 0;
            if ((m[j] & (kTandem | kInterspersed)) && codes[j] < 16) {
                codes[j] = static_cast<uint8_t>(codes[j] + 16);
                ++summary.masked;
            }
        }
    }
    return summary;
}

double lowercase_share(const SeqFile& file) {
    if (file.data.empty()) return 0.0;
    int64_t lower = 0;
    for (uint8_t c : file.data) lower += c >= 16;
    return static_cast<double>(lower) / static_cast<double>(file.data.size());
}
