// -C: four costs, or the sixteen values of a full A/C/G/T matrix.
#pragma once

// `opt` is the option as typed, `value` the argument after it.
struct Settings;
void parse_cost_list(Settings& s, const char* opt, const char* value);
