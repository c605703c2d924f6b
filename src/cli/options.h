// The option parser: one option (and the value that may follow it) at a time.
#pragma once

// Handles argv[index]; on return index designates the last argument consumed.
// Errors write their message and the usage screen and end the process.
struct Settings;

void parse_option(Settings& s, int argc, char** argv, int& index);
