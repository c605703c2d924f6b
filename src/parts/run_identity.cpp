/*
 * Builds a fingerprint of a run as plain data that can be compared: one record per input file,
 * then a list of named settings held as text. Each input is reduced to its name, its totals and a
 * checksum over its sequences. Settings are appended in call order, so moving a call changes the
 * list even when no value has changed. Both file pointers must be set and their sequences loaded
 * beforehand.
 */
#include "parts/run_identity.h"

#include "base/messages.h"
#include "base/settings.h"
#include "parts/checksum.h"
#include "records/run_record.h"
#include "sequence/seqfile.h"

namespace {

RunInput describe(const SeqFile& f) {
    RunInput in;
    in.name = f.file_name;
    in.bases = f.total;
    in.sequences = f.chunk_count;
    Checksum sum;
    for (int k = 0; k < f.chunk_count; ++k) {
        sum.add(f.chunkname[k]);
        // The newlines keep fields apart: without them, name "a1" with size 2 and name "a" with
        // size 12 would both feed in "a12".
        sum.add("\n", 1);
        sum.add(std::to_string(f.chunksize[k]));
        sum.add("\n", 1);
        // Only the letters inside each sequence are summed, starting at its own offset, so
        // whatever lies between sequences in the buffer has no effect.
        sum.add(f.data.data() + f.chunkstart[k], static_cast<size_t>(f.chunksize[k]));
    }
    in.checksum = sum.value();
    return in;
}

// 0.1 becomes "0.10000000000000001", so doubles that differ only in the last bit still differ as
// text.
std::string exact(double v) { return strprintf("%.17g", v); }

}  // namespace

RunIdentity current_run_identity(const RunRecord& run) {
    const Settings& s = run.settings;
    const SeqFile* file1 = run.file1;
    const SeqFile* file2 = run.file2;
    RunIdentity id;
    id.inputs.push_back(describe(*file1));
    // This compares pointers, not contents: two separately loaded copies of one file give two
    // entries.
    if (file2 != file1) id.inputs.push_back(describe(*file2));
    auto set = [&](const char* name, const std::string& value) { id.settings.emplace_back(name, value); };
    auto number = [&](const char* name, long v) { set(name, std::to_string(v)); };
    number("files", s.file_count);
    number("strands", s.strand_mode);
    number("lowercase", s.mask_lowercase);
    // only with --mask, so the part files of runs without it keep their bytes
    if (s.mask_repeats) number("mask", 1);
    number("sort", s.sort_code);
    number("tandems", s.tandem_distance);
    number("max_output", s.max_output);
    number("selected", s.selected_chunk);
    number("costs_match", s.match_cost);
    number("costs_transversion", s.transversion_cost);
    number("costs_transition", s.transition_cost);
    number("costs_other", s.other_cost);
    number("full_matrix", s.full_matrix);
    number("gap_open", s.gap_open);
    number("gap_extend", s.gap_extend);
    number("xdrop", s.xdrop);
    set("evalue", exact(s.evalue));
    set("lambda", exact(s.lambda));
    set("K", exact(s.K));
    number("window_min", s.window_min);
    number("window_max", s.window_max);
    set("window_coef", exact(s.window_coef));
    number("hit_criterion", s.hit_criterion);
    set("entropy", exact(s.min_entropy));
    set("trim", exact(s.trim));
    number("mutations", s.mutation_rate);
    number("alpha", s.alpha);
    number("indels", s.indel_rate);
    std::string seeds;
    for (size_t i = 0; i < s.seed_patterns.size(); ++i) {
        if (i) seeds += ',';
        seeds += s.seed_patterns[i];
    }
    set("seeds", seeds);
    number("rho", s.rho);
    number("delta", s.delta);
    number("chain_reach", s.chain_reach);
    std::string matrix;
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            // The comma precedes every value but the very first, giving 1024 values row by row
            // with no row marks.
            if (i || j) matrix += ',';
            matrix += std::to_string(s.score_matrix[i][j]);
        }
    set("matrix", matrix);
    number("max_abs_cost", s.max_abs_cost);
    // the statistics --calibrate measured, which set the thresholds: a part made
    // without it has none, so a merge with it names the option that differs
    if (s.gapped_lambda > 0) {
        set("calibrated_lambda", exact(s.gapped_lambda));
        set("calibrated_K", exact(s.gapped_K));
    }
    return id;
}
