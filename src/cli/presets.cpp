#include "cli/presets.h"

#include <cstring>
#include <vector>

#include "cli/options.h"

namespace {

// Chosen with bench/seeds/designer.py and confirmed on simulated pairs: two
// weight-21 transition-tolerant seeds cut chance hits and chains against the
// defaults while keeping what they find down to about 60 % identity.
const char* const kFastArgs[] = {"-p", "##-@-@@#-@-#-@@-@#@-@#,@@#--#@--#--##-#-@-@##", nullptr};

// Two seeds of weight 19 and 20, mostly '@' (transitions are two thirds of the
// mutations), a chaining model of 33 % mutations, and an X-drop that lets the
// extensions cross the poor stretches of 55 % identity alignments.
const char* const kSensitiveArgs[] = {
    "-p", "@@-@@#@#-#@@@@-##,@#-@@-#@-#---##--@--##@", "-m", "33", "-i", "6", "-X", "60", nullptr};

const Preset kPresets[] = {
    {"--fast", kFastArgs, "close genomes, about 1/6 of the defaults' CPU on bacteria:"},
    {"--sensitive", kSensitiveArgs, "divergent genomes (55-65 %), 1/2 to 3/4 of the defaults' CPU:"},
    {nullptr, nullptr, nullptr},
};

}  // namespace

const Preset* all_presets() { return kPresets; }

const Preset* find_preset(const char* name) {
    for (const Preset* p = kPresets; p->name; ++p)
        if (std::strcmp(p->name, name) == 0) return p;
    return nullptr;
}

std::string preset_expansion(const Preset& preset) {
    std::string text;
    for (const char* const* a = preset.args; *a; ++a) {
        if (!text.empty()) text += ' ';
        const bool quoted = a != preset.args && std::strcmp(a[-1], "-p") == 0;
        text += quoted ? std::string("\"") + *a + "\"" : *a;
    }
    return text;
}

void apply_preset(Settings& s, const Preset& preset) {
    std::vector<std::vector<char>> storage;
    for (const char* const* a = preset.args; *a; ++a) storage.emplace_back(*a, *a + std::strlen(*a) + 1);
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    const int argc = static_cast<int>(argv.size());
    for (int i = 0; i < argc; ++i) parse_option(s, argc, argv.data(), i);
}
