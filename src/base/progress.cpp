#include "base/progress.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

#include "base/messages.h"
#include "base/processors.h"

namespace {

// The live line: the dots earned so far by every strand, counted when earned
// (searches side by side hold their dots back for the sequential order). It is
// the process's, as standard error is: the hook that clears it before another
// message reaches it from every thread.
struct LiveLine {
    std::mutex lock;
    std::atomic<bool> on{false};  // read by the strands without the lock
    bool shown = false;
    bool started = false;  // the clock starts with the scan's first report
    int done = 0;
    // the work done, query bases times second-file bases, and each scan's last position
    double work = 0, total_work = 0;
    std::unordered_map<const void*, int64_t> reached;
    std::chrono::steady_clock::time_point start, drawn;
};
LiveLine g_live;

// Every strand's quota of every chunk: 80 dots for a whole run.
constexpr int kDotsDue = 80;

std::string clock_text(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    return s >= 3600 ? strprintf("%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60)
                     : strprintf("%ld:%02ld", s / 60, s % 60);
}

// Redraws the line in place; under g_live.lock.
void draw_live_line() {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - g_live.start).count();
    std::fputs("\r", stderr);
    // the work's share where it is known; the dots' otherwise
    const bool by_work = g_live.total_work > 0 && g_live.done < kDotsDue;
    // the scan done, the alignments are still to finish: never 100 % before the dots
    const int share = by_work ? static_cast<int>(std::min(0.99, g_live.work / g_live.total_work) * 10000) : g_live.done;
    std::fputs(progress_line(share, by_work ? 10000 : kDotsDue, elapsed).c_str(), stderr);
    std::fputs("\033[K", stderr);
    std::fflush(stderr);
    g_live.shown = true;
    g_live.drawn = now;
}

// The dots the line stood for, in its place; the line ends there. Under g_live.lock.
void end_live_line() {
    if (!g_live.on) return;
    std::fputs("\r", stderr);
    std::fputs(std::string(static_cast<size_t>(g_live.done), '.').c_str(), stderr);
    std::fputs("\033[K", stderr);
    std::fflush(stderr);
    g_live.on = false;
    g_live.shown = false;
}

// Another message is about to be written: the line gives it the terminal's line,
// or, with every dot due, becomes the dots where a file has them.
void clear_live_line() {
    std::lock_guard<std::mutex> guard(g_live.lock);
    if (g_live.on && g_live.done >= kDotsDue) end_live_line();
    if (!g_live.shown) return;
    std::fputs("\r\033[K", stderr);
    g_live.shown = false;
}

// Under g_live.lock.
void start_clock(std::chrono::steady_clock::time_point now) {
    if (g_live.started) return;
    g_live.started = true;
    g_live.start = now;
}

void count_live_dot(int earned) {
    std::lock_guard<std::mutex> guard(g_live.lock);
    if (!g_live.on) return;
    const auto now = std::chrono::steady_clock::now();
    start_clock(now);
    g_live.done += earned;
    if (earned > 0 || now - g_live.drawn >= std::chrono::seconds(1)) draw_live_line();
}

}  // namespace

std::string progress_line(int done, int total, double elapsed) {
    const double share = total > 0 ? static_cast<double>(done) / total : 0;
    std::string line =
        strprintf(" %3d %% done, %s elapsed", static_cast<int>(share * 100), clock_text(elapsed).c_str());
    if (done > 0 && done < total) {
        line += ", about ";
        line += clock_text(elapsed * (1 - share) / share);
        line += " left";
    }
    return line;
}

std::vector<int> ComputeDotsTable(int count, const std::vector<int>& chunksize, int strand_mode) {
    // with both strands each prints its own dots
    const int64_t dots = strand_mode == 2 ? 40 : 80;
    std::vector<int> quota;
    try {
        quota.resize(count > 0 ? static_cast<size_t>(count) : 0);
    } catch (const std::bad_alloc&) {
        alloc_error("dots", "ComputeDotsTable");
    }
    int64_t total = 0;
    for (int i = 0; i < count; ++i) total += chunksize[i];
    if (total == 0) return quota;

    // cumulative dots after chunk i: the smallest d with total * d >= dots * C_i,
    // in 64 bits (dots * C_i passes 2^31 for first files over 27 Mb)
    int64_t covered = 0;
    int64_t before = 0;
    for (int i = 0; i < count; ++i) {
        covered += chunksize[i];
        const int64_t after = (dots * covered + total - 1) / total;
        quota[i] = static_cast<int>(after - before);
        before = after;
    }
    return quota;
}

Progress::Progress(std::vector<int> quota, int strand_mode, int selected_chunk, bool quiet)
    : quota_(std::move(quota)), strand_mode_(strand_mode), selected_chunk_(selected_chunk), quiet_(quiet) {}

void Progress::dots(int64_t cur, int64_t total, int chunk1, int& dots_printed) const {
    // every scan passes here a few times a second: where a stopped search's threads leave
    check_search_stop();
    if (quiet_) return;
    int quota;
    if (selected_chunk_ == 0)
        quota = chunk1 >= 0 && chunk1 < static_cast<int>(quota_.size()) ? quota_[chunk1] : 0;
    else
        quota = strand_mode_ == 2 ? 40 : 80;
    int earned = 0;
    while (dots_printed<quota&& static_cast<long double>(cur) * quota> static_cast<long double>(total) * dots_printed) {
        ++dots_printed;
        ++earned;
        if (g_live.on) continue;
        emit(stderr, ".");
        if (!message_capture()) flush_all();
    }
    if (g_live.on) count_live_dot(earned);
}

void Progress::scanned(const void* scanner, int64_t query_bases, int64_t cur) {
    if (quiet_ || !g_live.on) return;
    std::lock_guard<std::mutex> guard(g_live.lock);
    if (!g_live.on) return;
    g_live.total_work = total_work_;
    // a scan record reused for the next query sequence starts again from 0
    int64_t& last = g_live.reached[scanner];
    const int64_t from = cur >= last ? last : 0;
    g_live.work += static_cast<double>(query_bases) * static_cast<double>(cur - from);
    last = cur;
    const auto now = std::chrono::steady_clock::now();
    start_clock(now);
    if (now - g_live.drawn >= std::chrono::milliseconds(250)) draw_live_line();
}

void Progress::stage(int point, const char* text) {
    if (quiet_ || selected_chunk_ <= 0) return;
    Point& p = points_[point];
    std::lock_guard<std::mutex> guard(p.lock);
    p.count++;
    if (p.count >= strand_mode_) {
        emit(stderr, text);
        if (!message_capture()) flush_all();
    }
}

void start_live_line() {
    std::lock_guard<std::mutex> guard(g_live.lock);
    g_live.on = isatty(STDERR_FILENO) == 1;
    g_live.shown = g_live.started = false;
    g_live.done = 0;
    g_live.work = g_live.total_work = 0;
    g_live.reached.clear();
    g_live.start = g_live.drawn = std::chrono::steady_clock::now();
    before_standard_error = g_live.on ? clear_live_line : nullptr;  // set before any thread starts
}

void finish_live_line() {
    std::lock_guard<std::mutex> guard(g_live.lock);
    end_live_line();
}

void clear_live_line_for_output() {
    if (!g_live.on) return;
    std::lock_guard<std::mutex> guard(g_live.lock);
    if (!g_live.shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    g_live.shown = false;
}
