// --dotplot: the run's alignments drawn over the two sequences' lengths.
#pragma once

#include "output/atomic_file.h"

#include <string>

struct MA;
struct RunRecord;
class Canvas;

enum class DotplotKind { none, png, svg };

// By the name's ending, in any case: ".png" or ".svg".
DotplotKind dotplot_kind(const std::string& name);

// The picture's size in pixels.
constexpr int kDotplotWidth = 960;
constexpr int kDotplotHeight = 960;

// Draws the first max_records alignments of the list (first file upwards,
// second file rightwards) on a canvas of the size above.
void draw_dotplot(Canvas& canvas, const RunRecord& run, const MA* list, long max_records);

// The dot plot's file, opened at start-up (where the -o file is) and renamed over
// its name only when the picture is complete.
AtomicFile& dotplot_file();

// Draws the picture into dotplot_file() and commits it; a failure ends the run.
void write_dotplot(const RunRecord& run, const MA* list, long max_records);
