// The usage screen, with the current settings shown as defaults.
#pragma once

#include <string>

struct Settings;

// Writes the screen to standard error and ends the process with `status`
// (0 after -h/--help, 1 after a command-line error); the defaults it shows are
// those of `s`, the settings read so far.
[[noreturn]] void usage(const Settings& s, int status);

// "** ERROR:\n  ", the parts, "\n", then the usage screen, status 1.
[[noreturn]] void cmdline_error(const Settings& s, const std::string& parts);
