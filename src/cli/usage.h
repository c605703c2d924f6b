// The usage screen, with the current settings shown as defaults.
#pragma once

#include <string>

// Writes the screen to standard error and ends the process with `status`
// (0 after -h/--help, 1 after a command-line error).
[[noreturn]] void usage(int status);

// "** ERROR:\n  ", the parts, "\n", then the usage screen, status 1.
[[noreturn]] void cmdline_error(const std::string& parts);
