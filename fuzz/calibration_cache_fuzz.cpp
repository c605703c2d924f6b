// The calibration cache reader on arbitrary bytes. The first byte chooses whether
// the checksum line is made to match the rest (as a forger would), so that changed
// samples reach the parser, and whether the file is read for its own key or for
// another. A file is either refused with a reason or gives a sample a search of
// its key could have given, which the tail fit takes without undefined behaviour.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/calibration_cache.h"
#include "process_end.h"
#include "scratch_file.h"
#include "stats/tail_fit.h"

namespace {

std::string g_path;

void reseal(std::string& text) {
    const size_t mark = text.rfind("checksum ");
    if (mark != std::string::npos) text = text.substr(0, mark) + calibration_checksum_line(text.substr(0, mark));
}

// The file's own key (its second line) and the limits a sample of it has, as the
// calibration sets them: `sequences` of `length` bases against one of `second`.
std::string key_of(const std::string& text, SampleLimits& limits) {
    const size_t start = text.find("\nkey ");
    if (start == std::string::npos) return "none";
    const size_t end = text.find('\n', start + 1);
    const std::string key = text.substr(start + 5, end == std::string::npos ? std::string::npos : end - start - 5);
    int threshold = 0, chunks = 40, length = 50000, second = 500000;
    std::sscanf(key.c_str(), "threshold=%d sequences=%d chunks=%*dx%d,%d", &threshold, &chunks, &length, &second);
    if (chunks < 1 || chunks > 1000 || length < 1 || length > 10000000 || second < 1 || second > 10000000)
        chunks = 40, length = 50000, second = 500000;
    // the default scoring's best pair score, 5, over the shorter of the sequences
    limits = SampleLimits{static_cast<double>(int64_t{chunks} * length) * second, threshold,
                          int64_t{2} * chunks * length, int64_t{5} * std::min(length, second)};
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    install_process_end_hook();
    g_path = scratch_file_name("cache");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (flags & 1) reseal(text);
    SampleLimits limits;
    const std::string key = (flags & 2) ? "another scoring" : key_of(text, limits);
    if (!write_scratch_file(g_path, text)) return 0;
    ScoreSample sample;
    std::string why;
    const bool read = read_calibration_cache(g_path, key, limits, sample, why);
    std::remove(g_path.c_str());
    FUZZ_CHECK(read == why.empty());
    if (!read) return 0;
    FUZZ_CHECK(sample.area == limits.area);
    FUZZ_CHECK(!sample.counts.empty());
    int64_t total = 0;
    for (size_t i = 0; i < sample.counts.size(); ++i) {
        FUZZ_CHECK(sample.counts[i].first >= limits.threshold && sample.counts[i].first <= limits.best_score &&
                   sample.counts[i].second >= 1);
        FUZZ_CHECK(i == 0 || sample.counts[i].first < sample.counts[i - 1].first);
        total += sample.counts[i].second;
    }
    FUZZ_CHECK(total <= limits.alignments);
    for (int step : {1, 3}) fit_score_tail(sample, 1e10, 10, 500, step);
    return 0;
}
