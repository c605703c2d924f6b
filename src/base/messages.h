// The message kinds every stage writes to standard error. Every failure ends the
// process with status 1; the texts are fixed by the tool's users' scripts.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// "* Allocation Error :\"<variable>\", function \"<function>()\"\n", then exit 1.
[[noreturn]] void alloc_error(const char* variable, const char* function);

// "ERROR :  cant create thread\n" and "please use mono-threaded trevo\n", then exit 1.
[[noreturn]] void thread_error();

// "* Warning : \"<text>\"" then " \n"; processing goes on.
void warning(const std::string& text);

// What a warning is about, for a caller that takes the warnings apart from the
// text of standard error (the library): a letter an input's reader skips, or
// anything the search itself warns of.
enum class WarningKind { input, search };
struct CapturedWarning {
    WarningKind kind;
    std::string text;  // the line as written, without its end
};

// Writes a whole "* Warning : ..." line as emit() does; a capture also keeps it
// as a warning of `kind`.
void emit_warning(WarningKind kind, const std::string& line);

// Writes `text` (which already starts with "* Error : ") and ends with status 1.
[[noreturn]] void fatal_error(const std::string& text);

// Every way the process ends on its own goes through here: flushes every stream,
// then calls end_process_hook when one is set (a test harness that runs the
// program many times in one process throws from it), else ends the process. The
// first thread to end it does so; another that fails meanwhile (a strand thread
// beside the one that failed first) writes nothing and waits for that end. With
// other threads still running, the process ends by std::quick_exit: the clean-up
// registered with at_quick_exit runs (the -o temporary file is removed), the
// static objects the running threads use are not destroyed under them.
[[noreturn]] void end_process(int status);
extern void (*end_process_hook)(int status);

// Makes an allocation failure or a failed thread creation that no caller caught
// (std::bad_alloc or std::system_error escaping a thread or the run) end the
// process through alloc_error() or thread_error() instead of an abort.
void install_failure_handlers();

// Flushes every output stream (stdout, stderr and the -o file).
void flush_all();

// printf-style formatting into a std::string (callers never pass outside text
// as the format).
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// At most `max` bytes of text that came from a file, for a message: bytes that
// are not printable become '?', and "..." marks a cut.
std::string quoted_prefix(std::string_view text, size_t max = 64);

// What a thread writes to standard error or standard output while a capture is
// set for it goes into the capture, in order, to be written later in one piece:
// searches run side by side keep their messages in the order of the sequential run.
class MessageCapture {
public:
    void add(FILE* stream, const std::string& text);
    // Writes the captured texts through emit() of the calling thread, then forgets them.
    void replay();
    void clear();
    // The captured texts with their streams, in order, forgotten here.
    std::vector<std::pair<FILE*, std::string>> take();
    // The warnings among them, in order; everything captured is forgotten.
    std::vector<CapturedWarning> take_warnings();
    void add_warning(CapturedWarning warning);
    // The characters captured so far, forgotten ones included: a mark to replay up to.
    size_t length();
    // The captured texts taken out, with the mark of their first character.
    std::vector<std::pair<FILE*, std::string>> take_from(size_t& first, std::vector<CapturedWarning>& warnings);

private:
    std::mutex lock_;
    std::vector<std::pair<FILE*, std::string>> parts_;
    std::vector<CapturedWarning> warnings_;  // their text is in parts_ too
    std::atomic<size_t> length_{0};          // read without the lock: a mark taken for each candidate
};

// Messages that belong at a place in a capture's texts (its length() when
// they would have been written), made after it.
struct CaptureInsert {
    size_t at = 0;
    std::unique_ptr<MessageCapture> said;
};

// Replays `capture` as replay() does, with each insert's messages written where
// it belongs (inserts at one place in the order given).
void replay_with_inserts(MessageCapture& capture, std::vector<CaptureInsert>& inserts);

// Sets the calling thread's capture (none: write at once); returns the previous one.
MessageCapture* set_message_capture(MessageCapture* capture);
MessageCapture* message_capture();

// Writes `text` to `stream`, or into the calling thread's capture.
void emit(FILE* stream, const std::string& text);

// While a sink is set for the calling thread, the text an error writes before it
// ends the process (fatal_error, alloc_error, thread_error, a command-line error)
// goes into the sink instead of standard error, and no usage screen follows: a
// caller that turns the end into an exception keeps the message for it. Returns
// the previous sink. Unlike a capture it is never replayed: an error's text must
// not wait with the messages of a search beside others.
std::string* set_error_sink(std::string* sink);
std::string* error_sink();

// Writes an error's text to standard error (without allocating: memory may be
// what ran out), or into the calling thread's sink.
void emit_error(std::string_view text);

// Called before emit() writes to standard error itself (the live progress line
// clears itself there); none when unset.
extern void (*before_standard_error)();
