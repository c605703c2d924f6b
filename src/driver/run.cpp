#include "driver/run.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/compute_slots.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/settings.h"
#include "cli/dotplot_file.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/usage.h"
#include "driver/calibration.h"
#include "driver/memory_plan.h"
#include "driver/merge_run.h"
#include "driver/part_run.h"
#include "driver/result_spill.h"
#include "driver/search.h"
#include "hits/feature.h"
#include "hits/work_stock.h"
#include "output/dotplot.h"
#include "output/format_table.h"
#include "output/formats.h"
#include "output/report.h"
#include "output/sam_format.h"
#include "output/writer.h"

void read_command_line(Settings& settings, int argc, char** argv, InputFiles& in) {
    for (int i = 1; i < argc; ++i) {
        // a lone "-" is standard input
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            parse_option(settings, argc, argv, i);
        else
            add_file_argument(settings, in, argv[i]);
    }
    if (in.count == 0) cmdline_error(settings, "No file found ... give at least one file ...");
    check_option_pairs(settings);
    settings.file_count = in.count;
    for (int k = 0; k < in.count; ++k) settings.file_name[k] = in.names[k];
}

namespace {

// A split run is either one part or the merge of all of them.
void check_split_options(const Settings& settings) {
    if (settings.part_count > 0 && !settings.merge_files.empty())
        cmdline_error(settings, "\"--part\" and \"--merge\" can't be given together");
    if (settings.part_count > 0 && !settings.dotplot_name.empty())
        cmdline_error(settings, "\"--dotplot\" is drawn by the merge: leave it out of \"--part\" runs");
    const std::string format = output_format(settings.format).name;
    if (settings.cs_tag && format != "paf" && format != "sam")
        cmdline_error(settings,
                      "\"--cs\" adds the cs tag to PAF and SAM records : give it with \"--format paf\" or "
                      "\"--format sam\"");
}

// The command line without --merge and its part files: what the merge records
// (in SAM's @PG line) is the whole run's.
std::vector<char*> without_merge_files(int argc, char** argv) {
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        // Drops the option in either spelling together with the arguments after it, up to the next
        // one that starts with '-': "trevo --merge p1 p2 -s 4" is kept as "trevo -s 4". Index 0,
        // the program name, is kept whatever it says.
        if (i > 0 && (std::strcmp(argv[i], "--merge") == 0 || std::strncmp(argv[i], "--merge=", 8) == 0)) {
            while (i + 1 < argc && argv[i + 1][0] != '-') ++i;
            continue;
        }
        kept.push_back(argv[i]);
    }
    return kept;
}

void write_result(RunRecord& run, ResultList& result) {
    Settings& settings = run.settings;
    if (result.spill) result.spill->read_back(result);
    order_result(run, result);
    display_MA_list(run, result.head, settings.format);
    finish_output(settings);
    if (!settings.dotplot_name.empty()) write_dotplot(run, result.head, settings.max_output);
}

}  // namespace

void release_run() {
    alignment_file().discard();  // a run that ended early leaves its -o file open
    dotplot_file().discard();
}

int run_trevo(int argc, char** argv) {
    install_failure_handlers();
    release_run();
    start_live_line();

    RunRecord run;
    WorkStock stock;
    run.stock = &stock;
    Settings& settings = run.settings;
    InputFiles in;
    std::vector<char*> recorded = without_merge_files(argc, argv);
    settings.command_line = command_line_text(static_cast<int>(recorded.size()), recorded.data());
    read_command_line(settings, argc, argv, in);
    check_split_options(settings);
    check_dotplot_file(settings, in.names, in.count);
    open_output_file(settings, in.names, in.count);
    // a bad TREVO_THREADS stops the run here, before any work; from here on every
    // thread computes only while it holds one of these processors' slots
    Processors processors(usable_processors(settings.thread_count));
    run.processors = &processors;
    ProcessorsBound bound(&processors);
    read_search_environment(settings);

    start_search(run, in, false);

    std::time_t start = std::time(nullptr);
    const std::vector<int> chunks = searched_chunks(run);
    // a search the budget cannot hold stops here, before the calibration
    if (settings.merge_files.empty()) plan_run_memory(run, chunks);
    if (settings.calibrate) calibrate_statistics(run);
    if (settings.part_count > 0) {
        const PartShare share = part_share(run, chunks);
        run.second_range = SecondRange{share.first2, share.end2};
    }
    // the live line's share: query bases times second-file bases, per strand (a part
    // searches a share of them: its line keeps to the dots)
    if (settings.part_count == 0 && run.progress) {
        double bases = 0;
        for (int m : chunks) bases += run.file1->chunksize[static_cast<size_t>(m)];
        run.progress->set_total_work(bases * static_cast<double>(run.file2->total) *
                                     (settings.strand_mode == 2 ? 2 : 1));
    }
    SearchRecords records(run);
    // the alignments beyond their share wait in a temporary file for the final sort
    const char* tmpdir = std::getenv("TMPDIR");
    ResultSpill spill(run.sort_keys, result_spill_share(run.result_list_bytes),
                      tmpdir && *tmpdir ? std::string(tmpdir) : std::string("/tmp"));
    if (settings.part_count == 0) records.result.spill = &spill;

    if (settings.part_count > 0) {
        search_part(run, chunks, records.forward, records.reverse);
        finish_output(settings);
    } else if (!settings.merge_files.empty()) {
        merge_parts(run, records.result, chunks, records.forward, records.reverse);
        write_result(run, records.result);
    } else {
        search_whole(run, records, chunks);
        write_result(run, records.result);
    }
    long elapsed = static_cast<long>(std::time(nullptr) - start);
    finish_live_line();
    display_parameters(run);
    display_statistics(run, records.forward, records.reverse, elapsed);
    flush_all();
    release_run();
    return 0;
}
