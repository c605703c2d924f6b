/*
 * Reads one environment variable as a decimal whole number, leaving value untouched when the
 * variable isn't set.
 */
#include "base/environment.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/messages.h"

bool environment_number(const char* name, int64_t least, int64_t most, const char* what, int64_t& value,
                        bool zero_too) {
    const char* text = std::getenv(name);
    if (!text) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // end must reach the terminator, so "12x" is refused; an empty text is tested apart, as there
    // end already stands on it.
    if (*text == '\0' || *end != '\0' || errno == ERANGE || ((v < least || v > most) && !(zero_too && v == 0)))
        fatal_error(std::string("* Error : ") + name + "=\"" + text + "\" is not a number of " + what + " (" +
                    (zero_too ? "0, or " : "") + "a whole number from " + std::to_string(least) + ")\n");
    value = v;
    return true;
}
