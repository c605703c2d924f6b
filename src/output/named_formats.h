// --format: the six formats of -d by name, and the formats other tools read
// (BLAST tabular, PAF, MAF, SAM, BED6), which name sequences by their ids.
#pragma once

#include <string>

#include "base/settings.h"

struct MA;

// Sets display_mode (a -d format, named_format none) or named_format for `name`;
// false for an unknown name.
bool format_by_name(const std::string& name, int& display_mode, NamedFormat& named_format);

// "positions, full, ..., bed6": every name format_by_name accepts.
std::string format_names();

// Refuses, before the search, inputs the chosen format cannot name: an empty id,
// and for SAM an id outside its grammar or a reference id given twice.
void check_named_format_inputs();

// Writes the first settings.max_output records of the list in settings.named_format.
void write_named_format(MA* list);
