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
    std::fprintf(stderr, "* Warning : \"%s\"", text.c_str());
    std::fputs(" \n", stderr);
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
