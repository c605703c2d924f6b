// --dotplot: the run's alignments drawn over the two sequences' lengths.
#pragma once

#include <string>

struct MA;
class Canvas;

enum class DotplotKind { none, png, svg };

// By the name's ending, in any case: ".png" or ".svg".
DotplotKind dotplot_kind(const std::string& name);

// The picture's size in pixels.
constexpr int kDotplotWidth = 960;
constexpr int kDotplotHeight = 960;

// Draws the first max_records alignments of the list (first file upwards,
// second file rightwards) on a canvas of the size above.
void draw_dotplot(Canvas& canvas, const MA* list, long max_records);

// Writes settings.dotplot_name: into a temporary file beside it, renamed when
// complete. A failure ends the run with an error naming the file.
void write_dotplot(const MA* list, long max_records);
