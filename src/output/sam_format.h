// What the SAM writer needs beside the records.
#pragma once

// Keeps the command line for the @PG header line.
void record_command_line(int argc, char** argv);
