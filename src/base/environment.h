// Settings read from the environment.
#pragma once

#include <cstdint>

// Reads environment variable `name` as a whole number from `least` to `most`
// into `value`; false when it is not set. Any other value ends the run with
// "* Error : NAME=\"<value>\" is not a number of <what> (a whole number from <least>)".
// With `zero_too`, 0 is taken as well (a setting whose 0 turns something off).
bool environment_number(const char* name, int64_t least, int64_t most, const char* what, int64_t& value,
                        bool zero_too = false);
