#include "mask/tandem_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "sequence/codes.h"

namespace {

// 0-3 for A, C, G, T/U in either case, 4 for any other letter.
uint8_t base_of(uint8_t code) {
    const int c = code & 15;
    return c < 4 ? static_cast<uint8_t>(c) : c == kCodeU ? 3 : 4;
}

// The values are kept in floats and rescaled when they leave this range.
constexpr float kRescaleHigh = 1e20f;
constexpr float kRescaleLow = 1e-20f;

// The periods are handled kLanes at a time, in the compiler's generic vectors
// (one register on every target).
constexpr size_t kLanes = 4;
typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float))));
typedef int32_t LaneMask __attribute__((vector_size(kLanes * sizeof(float))));

float lane_sum(Lanes v) {
    float s = 0.0f;
    for (size_t l = 0; l < kLanes; ++l) s += v[l];
    return s;
}

Lanes splat(float x) {
    Lanes v;
    for (size_t l = 0; l < kLanes; ++l) v[l] = x;
    return v;
}

}  // namespace

void mark_tandem_repeats(const uint8_t* codes, int64_t length, const TandemModel& model, uint8_t* marks) {
    if (length < 2) return;
    // the periods in groups of kLanes, the unused ones past max_period never entered
    const size_t periods = static_cast<size_t>(std::max(1, model.max_period));
    const size_t groups = (periods + kLanes - 1) / kLanes, W = groups * kLanes;
    const size_t n = static_cast<size_t>(length);
    // the letters backwards as floats (padded with "other"), so that the W letters
    // before position j lie at rev[n - j ..] in increasing order of period
    std::vector<float> rev(n + W + 1, 4.0f);
    for (size_t j = 0; j < n; ++j) rev[n - 1 - j] = static_cast<float>(base_of(codes[j]));

    // emission ratios against the background: a matching, a differing letter
    const Lanes match = splat(static_cast<float>(model.copy_identity / 0.25));
    const Lanes differ = splat(static_cast<float>((1.0 - model.copy_identity) / 0.75));
    const Lanes one = splat(1.0f), other = splat(4.0f);
    std::vector<Lanes> start(groups, splat(0.0f));  // background -> period i + 1
    double weight_sum = 0.0, w = 1.0;
    for (size_t i = 0; i < periods; ++i, w *= model.period_decay) weight_sum += w;
    w = 1.0;
    for (size_t i = 0; i < periods; ++i, w *= model.period_decay)
        start[i / kLanes][i % kLanes] = static_cast<float>(model.repeat_start * w / weight_sum);
    const float stay_b = static_cast<float>(1.0 - model.repeat_start);
    const float end = static_cast<float>(model.repeat_end);
    const Lanes stay_r = splat(static_cast<float>(1.0 - model.repeat_end));

    // emission of position j in each repeat state (0 for a period past the start)
    std::vector<Lanes> emit(groups);
    auto emissions = [&](size_t j) {
        const float c = rev[n - 1 - j];
        const float* before = &rev[n - j];  // before[i] is the letter i + 1 before j
        const Lanes cv = splat(c);
        for (size_t g = 0; g < groups; ++g) {
            Lanes x;
            std::memcpy(&x, before + g * kLanes, sizeof x);
            const LaneMask same = x == cv, unknown = (x == other) | (cv == other);
            // the three ratios picked by their bits (a cast between vectors keeps the bits)
            emit[g] = (Lanes)((same & ~unknown & (LaneMask)match) | (unknown & (LaneMask)one) |
                              (~same & ~unknown & (LaneMask)differ));
        }
        for (size_t i = std::min(periods, j); i < W; ++i) emit[i / kLanes][i % kLanes] = 0.0f;
    };

    // forward: the background's value at each letter and the log of its scale
    std::vector<float> fwd_b(n);
    std::vector<double> fwd_log(n);
    std::vector<Lanes> r(groups, splat(0.0f));
    float b = 1.0f;
    double log_scale = 0.0;
    for (size_t j = 0; j < n; ++j) {
        emissions(j);
        Lanes old_sum = splat(0.0f), new_sum = splat(0.0f);
        const Lanes bv = splat(b);
        for (size_t g = 0; g < groups; ++g) {
            const Lanes old = r[g];
            old_sum += old;
            r[g] = (bv * start[g] + stay_r * old) * emit[g];
            new_sum += r[g];
        }
        b = b * stay_b + end * lane_sum(old_sum);
        const float total = lane_sum(new_sum) + b;
        if (total > kRescaleHigh || total < kRescaleLow) {
            const Lanes inv = splat(1.0f / total);
            for (Lanes& v : r) v *= inv;
            b /= total;
            log_scale += std::log(static_cast<double>(total));
        }
        fwd_b[j] = b;
        fwd_log[j] = log_scale;
    }
    double final_sum = b;
    for (const Lanes& v : r) final_sum += lane_sum(v);
    const double log_total = std::log(final_sum) + log_scale;

    // backward, with the posterior of the background at each letter
    std::fill(r.begin(), r.end(), splat(1.0f));
    b = 1.0f;
    log_scale = 0.0;
    for (size_t j = n; j-- > 0;) {
        if (j + 1 < n) {
            emissions(j + 1);
            Lanes from_b = splat(0.0f), sum = splat(0.0f);
            const Lanes to_b = splat(end * b);
            for (size_t g = 0; g < groups; ++g) {
                const Lanes next = emit[g] * r[g];
                from_b += start[g] * next;
                r[g] = to_b + stay_r * next;
                sum += r[g];
            }
            b = stay_b * b + lane_sum(from_b);
            const float total = lane_sum(sum) + b;
            if (total > kRescaleHigh || total < kRescaleLow) {
                const Lanes inv = splat(1.0f / total);
                for (Lanes& v : r) v *= inv;
                b /= total;
                log_scale += std::log(static_cast<double>(total));
            }
        }
        const double product = static_cast<double>(fwd_b[j]) * static_cast<double>(b);
        const double log_background = product > 0.0 ? std::log(product) + fwd_log[j] + log_scale - log_total : -1e300;
        if (log_background < -0.6931471805599453) marks[j] = 1;
    }
}
