// The values a search derives from what the user set come from one step, the
// same for the command line and the library: for each set of options the two
// read the same user settings and derive the same record from them, and the
// deriving (the calibration's included) leaves the user's part as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/compute_slots.h"
#include "base/messages.h"
#include "base/processors.h"
#include "base/settings.h"
#include "driver/calibration.h"
#include "driver/library_search.h"
#include "driver/run.h"
#include "driver/search.h"
#include "hits/work_stock.h"
#include "records/run_record.h"

namespace {

const std::string kDwv = std::string(TREVO_EXAMPLES) + "/dwv.fasta";
const std::string kVdv = std::string(TREVO_EXAMPLES) + "/vdv1.fasta";

struct Derived {
    UserSettings before;  // the command line's user part before the deriving
    Settings after;
};

// The command line's steps: its reading of the words, then its search's start
// and (with --calibrate) its calibration.
Derived command_line_settings(const std::vector<std::string>& options) {
    std::vector<std::string> words{"trevo"};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(kDwv);
    words.push_back(kVdv);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // its warnings are the library's too, which keeps them
    MessageCapture quiet;
    MessageCapture* previous = set_message_capture(&quiet);
    RunRecord run;
    WorkStock stock;
    run.stock = &stock;
    InputFiles in;
    read_command_line(run.settings, static_cast<int>(argv.size()), argv.data(), in);
    Processors processors(usable_processors(run.settings.thread_count));
    run.processors = &processors;
    ProcessorsBound bound(&processors);
    read_search_environment(run.settings);
    Derived d;
    d.before = run.settings.user();
    start_search(run, in, true);
    searched_chunks(run);
    if (run.settings.calibrate) calibrate_statistics(run);
    d.after = run.settings;
    set_message_capture(previous);
    quiet.clear();
    return d;
}

// The library's: the options read once, then a search of the same files.
Settings library_settings(const std::vector<std::string>& options) {
    const SearchOptions read = read_search_options(options);
    Settings seen;
    const std::vector<SearchInput> inputs{{kDwv, {}, false}, {kVdv, {}, false}};
    library_search(read, inputs, [&](const SearchOutcome& out) { seen = out.run.settings; });
    return seen;
}

TEST(DerivedSettings, CommandLineAndLibraryDeriveTheSameRecord) {
    // the calibration reads the samples a first search left in this cache
    const std::string cache = "/tmp/trevo_derived_cache_" + std::to_string(getpid());
    const char* kept = std::getenv("XDG_CACHE_HOME");
    const std::string before = kept ? kept : "";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::vector<std::string> calibrated{"--calibrate", "-r", "0", "-p", "###-#@-##@##"};
    library_settings(calibrated);

    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--fast"},
        {"--sensitive"},
        {"-m", "15"},
        {"-m", "40", "-i", "2", "-a", "10"},
        {"-p", "##@#-#@-##@#,###--#-#--#-###"},
        {"-M", "1"},
        {"-C", "2,-3,-1,-3", "-G", "-10,-2"},
        {"-C", "3,-2,-1,-2,-2,3,-2,-1,-1,-2,3,-2,-2,-1,-2,3"},  // cell by cell: never corrected
        {"-L", "0.3,0.1"},
        calibrated,
    };
    for (const std::vector<std::string>& options : cases) {
        std::string shown;
        for (const std::string& w : options) shown += w + " ";
        SCOPED_TRACE(shown);
        const Derived cli = command_line_settings(options);
        const Settings lib = library_settings(options);
        EXPECT_TRUE(cli.after.user() == cli.before) << "deriving changed what the user set";
        EXPECT_TRUE(cli.after.user() == lib.user());
        EXPECT_TRUE(cli.after.derived() == lib.derived());
        // and what they derive is the step's own, not a default left standing
        EXPECT_GT(lib.rho, 0);
        EXPECT_EQ(lib.chain_reach, lib.rho + lib.delta + 1);
        EXPECT_GT(lib.lambda, 0);
        EXPECT_GT(lib.K, 0);
    }
    // the values each option set stands for
    const Settings defaults = library_settings({});
    EXPECT_EQ(defaults.rho, 135);
    EXPECT_EQ(defaults.delta, 6);
    const Settings given = library_settings({"-L", "0.3,0.1"});
    EXPECT_EQ(given.lambda, 0.3);
    EXPECT_EQ(given.K, 0.1);
    const Settings cells = library_settings(cases[8]);
    EXPECT_TRUE(cells.score_matrix == cells.matrix);
    const Settings calibration = library_settings(calibrated);
    EXPECT_GT(calibration.gapped_lambda, 0);
    EXPECT_NE(calibration.calibration_source.find("read from"), std::string::npos);

    if (kept)
        setenv("XDG_CACHE_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    std::system(("rm -rf " + cache).c_str());
}

}  // namespace
