// The presets: named sets of existing options. A preset is read as the options
// it stands for, at its place on the command line, so options after it override
// it and options before it give way.
#pragma once

#include <string>

struct Settings;

struct Preset {
    const char* name;         // "--fast"
    const char* const* args;  // the options it stands for, as separate arguments, ending in nullptr
    const char* purpose;      // one line for the usage screen
};

// The preset called `name`, or nullptr.
const Preset* find_preset(const char* name);

// Every preset, ending with an entry whose name is nullptr.
const Preset* all_presets();

// The options of a preset as one command line, values of -p quoted.
std::string preset_expansion(const Preset& preset);

// Reads the options of a preset as if they stood where the preset does.
void apply_preset(Settings& s, const Preset& preset);
