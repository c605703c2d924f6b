#include "mask/tandem_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// The sums over the periods run in this many independent lanes, which the compiler
// can keep in one vector register.
constexpr size_t kLanes = 8;

float lane_sum(const float* lanes) {
    float s = 0.0f;
    for (size_t l = 0; l < kLanes; ++l) s += lanes[l];
    return s;
}

}  // namespace

void mark_tandem_repeats(const uint8_t* codes, int64_t length, const TandemModel& model, uint8_t* marks) {
    if (length < 2) return;
    // the periods in lanes of kLanes, the unused ones past max_period never entered
    const int periods = std::max(1, model.max_period);
    const size_t W = (static_cast<size_t>(periods) + kLanes - 1) / kLanes * kLanes;
    const size_t n = static_cast<size_t>(length);
    // the letters backwards as floats (padded with "other"), so that the W letters
    // before position j lie at rev[n - j ..] in increasing order of period
    std::vector<float> rev(n + W + 1, 4.0f);
    for (size_t j = 0; j < n; ++j) rev[n - 1 - j] = static_cast<float>(base_of(codes[j]));

    // emission ratios against the background: a matching, a differing letter
    const float match = static_cast<float>(model.copy_identity / 0.25);
    const float differ = static_cast<float>((1.0 - model.copy_identity) / 0.75);
    std::vector<float> start(W, 0.0f);  // background -> period i + 1
    double weight_sum = 0.0, w = 1.0;
    for (int i = 0; i < periods; ++i, w *= model.period_decay) weight_sum += w;
    w = 1.0;
    for (int i = 0; i < periods; ++i, w *= model.period_decay)
        start[static_cast<size_t>(i)] = static_cast<float>(model.repeat_start * w / weight_sum);
    const float stay_b = static_cast<float>(1.0 - model.repeat_start);
    const float end = static_cast<float>(model.repeat_end);
    const float stay_r = static_cast<float>(1.0 - model.repeat_end);

    // emission of position j in each repeat state (0 for a period past the start)
    std::vector<float> emit(W, 0.0f);
    auto emissions = [&](size_t j) {
        const float c = rev[n - 1 - j];
        const float* before = &rev[n - j];  // before[i] is the letter i + 1 before j
        const size_t reach = std::min(static_cast<size_t>(periods), j);
        float* e = emit.data();
        if (c == 4.0f) {
            for (size_t i = 0; i < reach; ++i) e[i] = 1.0f;
        } else {
            for (size_t i = 0; i < W; ++i) e[i] = before[i] == c ? match : before[i] == 4.0f ? 1.0f : differ;
        }
        for (size_t i = reach; i < W; ++i) e[i] = 0.0f;
    };

    // forward: the background's value at each letter and the log of its scale
    std::vector<float> fwd_b(n);
    std::vector<double> fwd_log(n);
    std::vector<float> r(W, 0.0f);
    float b = 1.0f;
    double log_scale = 0.0;
    for (size_t j = 0; j < n; ++j) {
        emissions(j);
        float old_sum[kLanes] = {}, new_sum[kLanes] = {};
        for (size_t i0 = 0; i0 < W; i0 += kLanes)
            for (size_t l = 0; l < kLanes; ++l) {
                const size_t i = i0 + l;
                const float old = r[i];
                old_sum[l] += old;
                r[i] = (b * start[i] + stay_r * old) * emit[i];
                new_sum[l] += r[i];
            }
        const float sum_r = lane_sum(old_sum);
        b = b * stay_b + end * sum_r;
        const float total = lane_sum(new_sum) + b;
        if (total > kRescaleHigh || total < kRescaleLow) {
            const float inv = 1.0f / total;
            for (size_t i = 0; i < W; ++i) r[i] *= inv;
            b *= inv;
            log_scale += std::log(static_cast<double>(total));
        }
        fwd_b[j] = b;
        fwd_log[j] = log_scale;
    }
    double final_sum = b;
    for (size_t i = 0; i < W; ++i) final_sum += r[i];
    const double log_total = std::log(final_sum) + log_scale;

    // backward, with the posterior of the background at each letter
    std::fill(r.begin(), r.end(), 1.0f);
    b = 1.0f;
    log_scale = 0.0;
    for (size_t j = n; j-- > 0;) {
        if (j + 1 < n) {
            emissions(j + 1);
            float from_b[kLanes] = {}, sum[kLanes] = {};
            for (size_t i0 = 0; i0 < W; i0 += kLanes)
                for (size_t l = 0; l < kLanes; ++l) {
                    const size_t i = i0 + l;
                    const float next = emit[i] * r[i];
                    from_b[l] += start[i] * next;
                    r[i] = end * b + stay_r * next;
                    sum[l] += r[i];
                }
            b = stay_b * b + lane_sum(from_b);
            const float total = lane_sum(sum) + b;
            if (total > kRescaleHigh || total < kRescaleLow) {
                const float inv = 1.0f / total;
                for (size_t i = 0; i < W; ++i) r[i] *= inv;
                b *= inv;
                log_scale += std::log(static_cast<double>(total));
            }
        }
        const double product = static_cast<double>(fwd_b[j]) * static_cast<double>(b);
        const double log_background = product > 0.0 ? std::log(product) + fwd_log[j] + log_scale - log_total : -1e300;
        if (log_background < -0.6931471805599453) marks[j] = 1;
    }
}
