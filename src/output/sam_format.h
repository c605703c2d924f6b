// What the SAM writer needs beside the records.
#pragma once

// Keeps the command line for the @PG header line.
void record_command_line(int argc, char** argv);

// Refuses read names (first file) and reference names (second file) that SAM's
// grammar rejects, and a reference name given twice: samtools could not index them.
void check_sam_names();
