// Turns the program's process end into an exception the harness catches, so one
// fuzzing process can run the program's error paths again and again.
#pragma once

#include <thread>

#include "base/messages.h"

struct ProcessEnd {
    int status;
};

inline std::thread::id g_harness_thread;

// Only the harness's own thread can unwind to the catch; an error raised in a
// strand or chaining thread ends the process, which the fuzzer reports.
inline void throw_process_end(int status) {
    if (std::this_thread::get_id() == g_harness_thread) throw ProcessEnd{status};
}

inline void install_process_end_hook() {
    g_harness_thread = std::this_thread::get_id();
    end_process_hook = throw_process_end;
}

// Ends the process with a message when a property the program guarantees fails.
#define FUZZ_CHECK(cond)                                                                       \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            __builtin_fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            __builtin_trap();                                                                  \
        }                                                                                      \
    } while (0)
