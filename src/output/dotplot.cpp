#include "output/dotplot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/settings.h"
#include "output/canvas.h"
#include "output/raster_canvas.h"
#include "output/record_roles.h"
#include "output/sequence_id.h"
#include "output/svg_canvas.h"
#include "records/per_query_cap.h"
#include "records/records.h"
#include "records/run_record.h"
#include "sequence/seqfile.h"

namespace {

constexpr Colour kWhite{255, 255, 255};
constexpr Colour kInk{0, 0, 0};
constexpr Colour kFrame{60, 60, 60};
constexpr Colour kBoundary{190, 190, 190};
constexpr Colour kForward{20, 90, 200};
constexpr Colour kReverse{215, 35, 35};
constexpr double kStrongSpan = 3;  // pixels
constexpr int kScale = 2;          // text: 14 pixels high

Colour pale(Colour c) {
    auto mix = [](uint8_t v) { return static_cast<uint8_t>(v + (255 - v) * 4 / 10); };
    return Colour{mix(c.r), mix(c.g), mix(c.b)};
}

// The plot area within the picture.
constexpr double kLeft = 150, kTop = 50, kRight = kDotplotWidth - 30, kBottom = kDotplotHeight - 110;

// One axis: the sequences of a file end to end.
struct Axis {
    const SeqFile* file;
    std::vector<double> offset;  // of each sequence, then the total
    double lo, hi;               // pixel range, from position 0 to the total

    double total() const { return offset.back(); }
    double at(int chunk, double pos) const { return lo + (offset[chunk] + pos) / total() * (hi - lo); }
};

Axis make_axis(const SeqFile* f, double lo, double hi) {
    Axis a{f, {0.0}, lo, hi};
    for (int k = 0; k < f->chunk_count; ++k) a.offset.push_back(a.offset.back() + f->chunksize[k]);
    return a;
}

// 1, 2 or 5 times a power of ten: the smallest giving at most `steps` steps over
// a length.
double tick_step(double length, double steps) {
    for (double power = 1;; power *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (length / (m * power) <= steps) return m * power;
}

// "0", "500 bp", "20 kb", "1.5 Mb": the unit from the step.
std::string tick_label(double pos, double step) {
    if (pos == 0) return "0";
    if (step >= 1e6) return strprintf("%g Mb", pos / 1e6);
    if (step >= 1e3) return strprintf("%g kb", pos / 1e3);
    return strprintf("%g bp", pos);
}

// A name shortened to `fit` characters, with '~' where it was cut; empty when not
// even three fit.
std::string shortened(std::string_view name, long fit) {
    if (fit >= static_cast<long>(name.size())) return std::string(name);
    if (fit < 3) return "";
    return std::string(name.substr(0, static_cast<size_t>(fit - 1))) + "~";
}

// A name shortened to a width along the axis at the axis' text scale.
std::string fitted(std::string_view name, double width) {
    return shortened(name, static_cast<long>((width + kScale) / (6.0 * kScale)));
}

constexpr double kMinTickSpacing = 70;  // pixels between the ticks of one sequence
constexpr int kDenseScale = 1;          // names across the axis: 7 pixels of the axis each

// Each sequence's ticks from its own start, at a step that fits its stretch;
// labels that would overlap the previous one are left out.
void draw_sequence_ticks(Canvas& c, const Axis& a, bool vertical) {
    double last_end = -1e9;  // the previous label's far edge, along the axis
    const double len = a.file->chunksize[0];
    const double pixels = std::fabs(a.at(0, len) - a.at(0, 0));
    if (len <= 0 || pixels < kMinTickSpacing / 2) return;
    const double step = tick_step(len, std::max(1.0, std::floor(pixels / kMinTickSpacing)));
    for (double pos = 0; pos <= len; pos += step) {
        double p = a.at(0, pos);
        std::string label = tick_label(pos, step);
        double w = vertical ? text_height(kScale) : text_width(label, kScale);
        if (vertical) {
            c.line(kLeft - 6, p, kLeft, p, kInk, 1);
            if (p + w / 2 < last_end - 4 || last_end < -1e8) {
                c.text(kLeft - 9, p, label, kScale, kInk, Anchor::end, false);
                last_end = p - w / 2;
            }
        } else {
            c.line(p, kBottom, p, kBottom + 6, kInk, 1);
            if (p - w / 2 > last_end + 8) {
                c.text(p, kBottom + 17, label, kScale, kInk, Anchor::middle, false);
                last_end = p + w / 2;
            }
        }
    }
}

// A contig set: a grey line and a tick at each boundary, the tick labelled with
// the name of the sequence that starts there (in small type, shortened, where the
// name does not fit its stretch; across the axis along x), the longest
// sequences' first and each where it overlaps no label placed; then, within each
// sequence whose name was placed, ticks of its own positions (counted from its
// start), so that every position reads against the name before it. Ticks of a
// sequence whose name found no room are drawn unlabelled.
void draw_contig_ticks(Canvas& c, const Axis& a, bool vertical) {
    const int n = a.file->chunk_count;
    // the labels placed along the axis, one list per row of labels
    std::vector<std::pair<double, double>> row, across;
    auto free_at = [](const std::vector<std::pair<double, double>>& taken, double from, double to) {
        return std::none_of(taken.begin(), taken.end(),
                            [&](const std::pair<double, double>& t) { return from < t.second && to > t.first; });
    };
    auto tick = [&](double p) {
        if (vertical)
            c.line(kLeft - 6, p, kLeft, p, kInk, 1);
        else
            c.line(p, kBottom, p, kBottom + 6, kInk, 1);
    };
    // a label on the row beside the ticks: centred on p, or starting there (x only)
    auto place = [&](double p, const std::string& label, int scale, bool from_p) {
        if (label.empty()) return false;
        const double w = vertical ? text_height(scale) : text_width(label, scale);
        const double from = vertical ? p - w / 2 - 1 : (from_p ? p : p - w / 2) - 4;
        const double to = vertical ? p + w / 2 + 1 : (from_p ? p + w : p + w / 2) + 4;
        if (!free_at(row, from, to)) return false;
        row.emplace_back(from, to);
        if (vertical)
            c.text(kLeft - 9, p, label, scale, kInk, Anchor::end, false);
        else
            c.text(from_p ? p + 1 : p, kBottom + 17, label, scale, kInk, from_p ? Anchor::start : Anchor::middle,
                   false);
        return true;
    };
    for (int k = 0; k < n; ++k) {
        const double p = a.at(k, 0);
        if (k > 0) {
            if (vertical)
                c.line(kLeft, p, kRight, p, kBoundary, 1);
            else
                c.line(p, kTop, p, kBottom, kBoundary, 1);
        }
        tick(p);
    }
    std::vector<int> order(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) order[static_cast<size_t>(k)] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return a.file->chunksize[x] > a.file->chunksize[y]; });
    std::vector<char> named(static_cast<size_t>(n), 0);
    constexpr double kMargin = 77;  // left of the plot, before the file's name
    // one type size for every name: the large one when each name fits its place
    bool large = true;
    for (int k = 0; k < n && large; ++k) {
        const double width = std::fabs(a.at(k, a.file->chunksize[k]) - a.at(k, 0));
        const std::string_view id = sequence_id(*a.file, k);
        large = vertical ? width >= text_height(kScale) + 2 && fitted(id, kMargin) == id : fitted(id, width - 2) == id;
    }
    for (int k : order) {
        const double from = a.at(k, 0);
        const std::string_view id = sequence_id(*a.file, k);
        char& done = named[static_cast<size_t>(k)];
        if (large) {
            done = place(from, std::string(id), kScale, !vertical);
        } else if (vertical) {
            done = place(from, shortened(id, static_cast<long>(kMargin / (6.0 * kDenseScale))), kDenseScale, false);
        } else {
            // across the axis below the position labels, from the boundary down
            const double half = text_height(kDenseScale) / 2 + 1;
            if (!free_at(across, from - half, from + half)) continue;
            across.emplace_back(from - half, from + half);
            c.text(from, kBottom + 28, shortened(id, 7), kDenseScale, kInk, Anchor::end, true);
            done = 1;
        }
    }
    for (int k = 0; k < n; ++k) {
        const double len = a.file->chunksize[k];
        const double pixels = std::fabs(a.at(k, len) - a.at(k, 0));
        if (len <= 0 || pixels < kMinTickSpacing) continue;
        const double step = tick_step(len, std::max(1.0, std::floor(pixels / kMinTickSpacing)));
        for (double pos = step; pos < len; pos += step) {
            const double p = a.at(k, pos);
            tick(p);
            if (named[static_cast<size_t>(k)]) place(p, tick_label(pos, step), kScale, false);
        }
    }
}

void draw_ticks(Canvas& c, const Axis& a, bool vertical) {
    if (a.file->chunk_count > 1)
        draw_contig_ticks(c, a, vertical);
    else if (a.file->chunk_count == 1)
        draw_sequence_ticks(c, a, vertical);
}

// Sequence names along the axis, centred on their stretches when every one fits
// there; otherwise across the axis in small type, the longest sequences first and
// each only where it overlaps no name already placed, so as many as fit are shown.
void draw_names(Canvas& c, const Axis& a, bool vertical) {
    const int n = a.file->chunk_count;
    if (n > 1) return;  // a contig set's ticks name its boundaries
    bool all_fit = true;
    for (int k = 0; k < n && all_fit; ++k) {
        const std::string_view id = sequence_id(*a.file, k);
        all_fit = fitted(id, std::fabs(a.at(k, a.file->chunksize[k]) - a.at(k, 0)) - 4) == id;
    }
    if (all_fit) {
        for (int k = 0; k < n; ++k) {
            const double from = a.at(k, 0), to = a.at(k, a.file->chunksize[k]);
            const std::string name(sequence_id(*a.file, k));
            if (vertical)
                c.text(kLeft - 100, (from + to) / 2, name, kScale, kInk, Anchor::middle, true);
            else
                c.text((from + to) / 2, kBottom + 45, name, kScale, kInk, Anchor::middle, false);
        }
        return;
    }
    std::vector<int> order(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) order[static_cast<size_t>(k)] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return a.file->chunksize[x] > a.file->chunksize[y]; });
    const double half = text_height(kDenseScale) / 2 + 1;
    std::vector<std::pair<double, double>> taken;  // along the axis
    // across the axis: below the tick labels, or left of them
    const long chars = vertical ? 8 : 7;
    for (int k : order) {
        const double mid = (a.at(k, 0) + a.at(k, a.file->chunksize[k])) / 2;
        const bool free = std::none_of(taken.begin(), taken.end(), [&](const std::pair<double, double>& t) {
            return mid + half > t.first && mid - half < t.second;
        });
        if (!free) continue;
        taken.emplace_back(mid - half, mid + half);
        const std::string name = shortened(sequence_id(*a.file, k), chars);
        if (vertical)
            c.text(kLeft - 86, mid, name, kDenseScale, kInk, Anchor::end, false);
        else
            c.text(mid, kBottom + 28, name, kDenseScale, kInk, Anchor::end, true);
    }
}

// Ticks, sequence boundaries, names and the file's name along one axis. Along x
// the labels stand below the plot; along y, left of it.
void draw_axis(Canvas& c, const Axis& a, bool vertical, const std::string& title) {
    draw_ticks(c, a, vertical);
    draw_names(c, a, vertical);
    std::string t = fitted(title, (vertical ? kBottom - kTop : kRight - kLeft));
    if (vertical)
        c.text(kLeft - 143, (kTop + kBottom) / 2, t, kScale, kInk, Anchor::middle, true);
    else
        c.text((kLeft + kRight) / 2, kBottom + 82, t, kScale, kInk, Anchor::middle, false);
}

void draw_legend(Canvas& c, bool self) {
    double y = kTop / 2;
    c.line(kRight - 430, y, kRight - 400, y, kForward, 3);
    c.text(kRight - 392, y, "forward strand", kScale, kInk, Anchor::start, false);
    c.line(kRight - 200, y, kRight - 170, y, kReverse, 3);
    c.text(kRight - 162, y, "reverse strand", kScale, kInk, Anchor::start, false);
    if (self) c.text(kLeft, y, "self comparison", kScale, kInk, Anchor::start, false);
}

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DotplotKind dotplot_kind(const std::string& name) {
    if (name.size() < 5) return DotplotKind::none;  // at least one character before the ending
    std::string end = name.substr(name.size() - 4);
    for (char& ch : end) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (end == ".png") return DotplotKind::png;
    if (end == ".svg") return DotplotKind::svg;
    return DotplotKind::none;
}

void draw_dotplot(Canvas& c, const RunRecord& run, const MA* list, long max_records) {
    const SeqFile* file1 = run.file1;
    const SeqFile* file2 = run.file2;
    Axis x = make_axis(file2, kLeft, kRight);
    Axis y = make_axis(file1, kBottom, kTop);  // upwards
    // One sequence against itself is searched once per mirror pair of places and
    // never against its own copy: the picture adds the mirror images and the main
    // diagonal, as a comparison of two copies would show them.
    const bool self = run.settings.file_count == 1 && file1->chunk_count == 1;
    draw_axis(c, x, false, base_name(file2->file_name));
    draw_axis(c, y, true, base_name(file1->file_name));
    draw_legend(c, self);
    if (self) c.line(x.at(0, 0), y.at(0, 0), x.at(0, file1->chunksize[0]), y.at(0, file1->chunksize[0]), kForward, 2);

    // Alignments shorter than a few pixels (repeats, weak hits: tens of thousands
    // between two bacterial genomes) are drawn first, one pixel wide and pale, so
    // that they cannot bury the long ones; forward before reverse within each.
    const std::vector<const MA*> records = first_records(list, max_records);
    const std::vector<bool> kept = kept_per_query(records, run.settings.max_per_query);
    for (int pass = 0; pass < 4; ++pass) {
        const bool strong = pass >= 2;
        const int reverse = pass % 2;
        for (size_t i = 0; i < records.size(); ++i) {
            const MA* ma = records[i];
            if (!kept[i] || ma->reverse != reverse) continue;
            double n1 = file1->chunksize[ma->chunk1];
            // the reverse complement's start is the forward strand's end
            const double p1a = reverse ? n1 - ma->left1 : ma->left1, p1b = reverse ? n1 - ma->right1 : ma->right1;
            double x0 = x.at(ma->chunk2, ma->left2), x1 = x.at(ma->chunk2, ma->right2);
            double y0 = y.at(ma->chunk1, p1a), y1 = y.at(ma->chunk1, p1b);
            if ((std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)) >= kStrongSpan) != strong) continue;
            Colour full = reverse ? kReverse : kForward;
            c.line(x0, y0, x1, y1, strong ? full : pale(full), strong ? 2 : 1);
            // the same place seen from the other copy: the axes swapped
            if (self)
                c.line(x.at(0, p1a), y.at(0, ma->left2), x.at(0, p1b), y.at(0, ma->right2), strong ? full : pale(full),
                       strong ? 2 : 1);
        }
    }
    c.outline(kLeft, kTop, kRight - kLeft, kBottom - kTop, kFrame);
}

AtomicFile& dotplot_file() {
    static AtomicFile file;
    return file;
}

void write_dotplot(const RunRecord& run, const MA* list, long max_records) {
    const std::string& name = run.settings.dotplot_name;
    AtomicFile& out = dotplot_file();
    FILE* f = out.stream();
    bool ok = f != nullptr;
    if (ok) {
        if (dotplot_kind(name) == DotplotKind::png) {
            RasterCanvas canvas(kDotplotWidth, kDotplotHeight, kWhite);
            draw_dotplot(canvas, run, list, max_records);
            ok = write_png(f, canvas);
        } else {
            SvgCanvas canvas(kDotplotWidth, kDotplotHeight, kWhite);
            draw_dotplot(canvas, run, list, max_records);
            std::string doc = canvas.document();
            ok = std::fwrite(doc.data(), 1, doc.size(), f) == doc.size();
        }
    }
    int err = errno;
    if (ok) {
        ok = out.commit();
        err = errno;
    } else {
        out.discard();
    }
    if (!ok)
        fatal_error(strprintf("\n* Error : cannot write the dot plot to \"%s\": %s\n", name.c_str(),
                              err ? std::strerror(err) : "write error"));
}
