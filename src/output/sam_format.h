// What the SAM writer needs beside the records.
#pragma once

#include <string>

// The command line as SAM's @PG line gives it (settings.command_line): the
// arguments joined by blanks, control characters as blanks.
std::string command_line_text(int argc, char** argv);
