#include "base/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void (*end_process_hook)(int status) = nullptr;

void end_process(int status) {
    flush_all();
    if (end_process_hook) end_process_hook(status);
    std::exit(status);
}

void alloc_error(const char* variable, const char* function) {
    std::fprintf(stderr, "* Allocation Error :\"%s\", function \"%s()\"\n", variable, function);
    end_process(1);
}

void warning(const std::string& text) {
    // one write, so that the warnings of two strands never interleave inside a line
    emit(stderr, "* Warning : \"" + text + "\" \n");
}

void fatal_error(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    end_process(1);
}

void flush_all() { std::fflush(nullptr); }

std::string strprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    va_end(ap);
    return out;
}

namespace {
thread_local MessageCapture* t_capture = nullptr;
}

void MessageCapture::add(FILE* stream, const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!parts_.empty() && parts_.back().first == stream)
        parts_.back().second += text;
    else
        parts_.emplace_back(stream, text);
}

void MessageCapture::replay() {
    std::vector<std::pair<FILE*, std::string>> parts;
    {
        std::lock_guard<std::mutex> guard(lock_);
        parts.swap(parts_);
    }
    for (const auto& [stream, text] : parts) emit(stream, text);
    if (!parts.empty() && !t_capture) flush_all();
}

void MessageCapture::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    parts_.clear();
}

std::vector<std::pair<FILE*, std::string>> MessageCapture::take() {
    std::vector<std::pair<FILE*, std::string>> parts;
    std::lock_guard<std::mutex> guard(lock_);
    parts.swap(parts_);
    return parts;
}

MessageCapture* set_message_capture(MessageCapture* capture) {
    MessageCapture* previous = t_capture;
    t_capture = capture;
    return previous;
}

MessageCapture* message_capture() { return t_capture; }

void (*before_standard_error)() = nullptr;

void emit(FILE* stream, const std::string& text) {
    if (t_capture) {
        t_capture->add(stream, text);
        return;
    }
    if (stream == stderr && before_standard_error) before_standard_error();
    std::fputs(text.c_str(), stream);
}
