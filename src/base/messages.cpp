/*
 * Carries messages to the standard streams or to a capture, and ends the process on fatal errors.
 * Ordinary text and warnings go through emit, which the calling thread's MessageCapture can
 * intercept for a later replay; error text goes through emit_error, which has its own sink and
 * ignores the capture. Fatal paths first claim the end of the process, so that one thread reports
 * and ends it, then emit, flush and exit. The capture and the sink are thread-local, so a new
 * thread starts without either and must have them set.
 */
#include "base/messages.h"

#include "base/processors.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

void (*end_process_hook)(int status) = nullptr;

namespace {

// g_ending is set once by the first thread to end the process; t_ending lets that thread pass
// claim_process_end again, as when fatal_error goes on to end_process.
std::atomic<bool> g_ending{false};
thread_local bool t_ending = false;

// Makes the calling thread the one that ends the process; any other thread that
// comes here later never returns.
void claim_process_end() {
    if (end_process_hook || t_ending) return;  // a harness takes the end back: it runs one run at a time
    if (g_ending.exchange(true))
        for (;;) pause();
    t_ending = true;
}

// Whether the calling thread is the only one of the process (the thread count of
// /proc/self/stat, read without allocating: memory may be what ran out).
bool only_thread() {
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[1024];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    // the command name, in parentheses, may hold blanks: the fields are counted after it
    const char* p = std::strrchr(text, ')');
    if (!p) return false;
    int field = 2;  // the name's; the thread count is field 20
    // Counting starts at the name, field 2, and each blank opens the next field, so after 18
    // blanks p stands on the first character of field 20.
    for (; *p && field < 20; ++p)
        if (*p == ' ') ++field;
    return field == 20 && std::strtol(p, nullptr, 10) == 1;
}

[[noreturn]] void on_terminate() {
    // Maps a failed allocation or thread start that nobody caught to its own message and exit; any
    // other exception, or none, aborts.
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            alloc_error("new", "operator new");
        } catch (const std::system_error& error) {
            if (error.code() == std::errc::resource_unavailable_try_again) thread_error();
        } catch (...) {
        }
    }
    std::abort();
}

}  // namespace

void end_process(int status) {
    claim_process_end();
    flush_all();
    if (end_process_hook) end_process_hook(status);
    // With other threads running, quick_exit is used because it skips static destructors, whose
    // objects those threads may still use. It doesn't flush the streams either, so flush_all must
    // come first.
    if (only_thread()) std::exit(status);
    std::quick_exit(status);
}

void install_failure_handlers() { std::set_terminate(on_terminate); }

void alloc_error(const char* variable, const char* function) {
    claim_process_end();
    // formatted without allocating: memory is what ran out
    char text[512];
    std::snprintf(text, sizeof text, "* Allocation Error :\"%s\", function \"%s()\"\n", variable, function);
    emit_error(text);
    end_process(1);
}

void thread_error() {
    claim_process_end();
    emit_error("ERROR :  cant create thread\nplease use mono-threaded trevo\n");
    end_process(1);
}

void warning(const std::string& text) {
    // one write, so that the warnings of two strands never interleave inside a line
    emit_warning(WarningKind::search, "* Warning : \"" + text + "\" \n");
}

void fatal_error(const std::string& text) {
    claim_process_end();
    emit_error(text);
    end_process(1);
}

void flush_all() { std::fflush(nullptr); }

std::string strprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // Measuring consumes a va_list, so it runs on a copy and ap is kept for the write.
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    va_end(ap);
    return out;
}

// Bytes outside printable ASCII become '?', so the result stays on one line; "abcdef" with max 3
// gives "abc...".
std::string quoted_prefix(std::string_view text, size_t max) {
    std::string out(text.substr(0, max));
    for (char& c : out)
        if (c < ' ' || c > '~') c = '?';
    if (text.size() > max) out += "...";
    return out;
}

namespace {
thread_local MessageCapture* t_capture = nullptr;
thread_local std::string* t_error_sink = nullptr;
}  // namespace

std::string* set_error_sink(std::string* sink) {
    std::string* previous = t_error_sink;
    t_error_sink = sink;
    return previous;
}

std::string* error_sink() { return t_error_sink; }

void emit_error(std::string_view text) {
    Processors* p = bound_processors();
    if (t_error_sink)
        t_error_sink->append(text);
    else if (p && p->keeps_failures())
        p->add_error_text(text.data(), text.size());  // a thread of a library search
    else
        std::fwrite(text.data(), 1, text.size(), stderr);
}

void MessageCapture::add(FILE* stream, const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    // length_ counts all text ever added; taking, replaying or clearing doesn't lower it, so
    // offsets noted earlier keep their meaning.
    length_ += text.size();
    if (!parts_.empty() && parts_.back().first == stream)
        parts_.back().second += text;
    else
        parts_.emplace_back(stream, text);
}

void MessageCapture::add_warning(CapturedWarning warning) {
    std::lock_guard<std::mutex> guard(lock_);
    warnings_.push_back(std::move(warning));
}

// The contents are swapped out under the lock and emitted after it is released, since emit may add
// to this very capture, whose lock isn't recursive.
void MessageCapture::replay() {
    std::vector<std::pair<FILE*, std::string>> parts;
    std::vector<CapturedWarning> warnings;
    {
        std::lock_guard<std::mutex> guard(lock_);
        parts.swap(parts_);
        warnings.swap(warnings_);
    }
    for (const auto& [stream, text] : parts) emit(stream, text);
    // the kinds follow the texts into an outer capture, in the same order
    if (t_capture)
        for (CapturedWarning& w : warnings) t_capture->add_warning(std::move(w));
    if (!parts.empty() && !t_capture) flush_all();
}

void MessageCapture::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    parts_.clear();
    warnings_.clear();
}

std::vector<CapturedWarning> MessageCapture::take_warnings() {
    std::vector<CapturedWarning> warnings;
    std::lock_guard<std::mutex> guard(lock_);
    warnings.swap(warnings_);
    parts_.clear();
    return warnings;
}

std::vector<std::pair<FILE*, std::string>> MessageCapture::take() {
    std::vector<std::pair<FILE*, std::string>> parts;
    std::lock_guard<std::mutex> guard(lock_);
    parts.swap(parts_);
    warnings_.clear();
    return parts;
}

std::vector<std::pair<FILE*, std::string>> MessageCapture::take_from(size_t& first,
                                                                     std::vector<CapturedWarning>& warnings) {
    std::vector<std::pair<FILE*, std::string>> parts;
    std::lock_guard<std::mutex> guard(lock_);
    parts.swap(parts_);
    warnings.swap(warnings_);
    // Offset of the first pending text: with 100 bytes added in all and 30 still pending, it is
    // 70.
    first = length_.load(std::memory_order_relaxed);
    for (const auto& part : parts) first -= part.second.size();
    return parts;
}

// Splits the captured text at each insert's offset. With "abcdef" starting at 70 and an insert at
// 73, "abc" is emitted, then the insert, then "def". Inserts at the same offset keep their given
// order, and those past the end follow the last text.
void replay_with_inserts(MessageCapture& capture, std::vector<CaptureInsert>& inserts) {
    if (inserts.empty()) {
        capture.replay();
        return;
    }
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const CaptureInsert& a, const CaptureInsert& b) { return a.at < b.at; });
    size_t at = 0;
    std::vector<CapturedWarning> warnings;
    const std::vector<std::pair<FILE*, std::string>> parts = capture.take_from(at, warnings);
    size_t next = 0;
    for (const auto& [stream, text] : parts) {
        size_t done = 0;
        // The <= places an insert that falls on a part's end before the next part; an offset
        // already passed gives n = 0 and replays at once.
        while (next < inserts.size() && inserts[next].at <= at + (text.size() - done)) {
            const size_t n = inserts[next].at > at ? inserts[next].at - at : 0;
            if (n > 0) emit(stream, text.substr(done, n));
            done += n;
            at += n;
            inserts[next++].said->replay();
        }
        if (done < text.size()) emit(stream, text.substr(done));
        at += text.size() - done;
    }
    while (next < inserts.size()) inserts[next++].said->replay();
    inserts.clear();
    if (t_capture)
        for (CapturedWarning& w : warnings) t_capture->add_warning(std::move(w));
    if (!t_capture) flush_all();
}

size_t MessageCapture::length() { return length_.load(std::memory_order_relaxed); }

MessageCapture* set_message_capture(MessageCapture* capture) {
    MessageCapture* previous = t_capture;
    t_capture = capture;
    return previous;
}

MessageCapture* message_capture() { return t_capture; }

void (*before_standard_error)() = nullptr;

// Under a capture a warning is kept twice: as a record with its kind, trimmed of trailing blanks
// and line ends, and as plain text through emit. Replaying passes on both.
void emit_warning(WarningKind kind, const std::string& line) {
    if (t_capture) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        t_capture->add_warning(CapturedWarning{kind, std::move(text)});
    }
    emit(stderr, line);
}

void emit(FILE* stream, const std::string& text) {
    if (t_capture) {
        t_capture->add(stream, text);
        return;
    }
    if (stream == stderr && before_standard_error) before_standard_error();
    std::fwrite(text.data(), 1, text.size(), stream);  // a text may hold a NUL (a file's invalid byte)
}
