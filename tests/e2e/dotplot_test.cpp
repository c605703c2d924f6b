// --dotplot on the planted pair (one forward and one reverse homology): the
// picture decodes, its strand colours lie along the two alignments and nowhere
// else, and the text output is what it is without the picture.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "run_binary.h"

#include "../support/random_dna.h"

namespace {

const std::string kPair = "-E 1e-10 " + data_path("planted_query.fa") + " " + data_path("planted_target.fa");
constexpr double kQueryLength = 2000, kTargetLength = 3092;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
constexpr Rgb kFrame{60, 60, 60}, kForward{20, 90, 200}, kReverse{215, 35, 35};

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

bool decode_png(const std::string& path, Image& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

// Distance from (px, py) to the segment from a to b.
double distance(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

TEST(Dotplot, PngShowsEachStrandAlongItsAlignmentOnly) {
    std::string png = scratch_dir() + "/plot.png";
    RunResult with = run_trevo("-d 0 --dotplot " + png + " " + kPair);
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(with.out, run_trevo("-d 0 " + kPair).out);  // as well as, not instead of
    Image img;
    ASSERT_TRUE(decode_png(png, img));

    // the frame: the bounding box of its colour
    int left = img.width, right = -1, top = img.height, bottom = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.at(x, y) == kFrame) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GT(right - left, 400);
    ASSERT_GT(bottom - top, 400);
    auto px = [&](double pos2) { return left + pos2 / kTargetLength * (right - left); };
    auto py = [&](double pos1) { return bottom - pos1 / kQueryLength * (bottom - top); };
    // the -d 0 records: *(501-1100)(1001-1597) f and *(1702-1275)(2196-2618) r, half-open here
    struct Segment {
        Rgb colour;
        double x0, y0, x1, y1;
    } segments[] = {
        {kForward, px(1000), py(500), px(1597), py(1100)},
        {kReverse, px(2195), py(1702), px(2618), py(1274)},
    };
    int coloured[2] = {0, 0};
    for (int y = top + 1; y < bottom; ++y)
        for (int x = left + 1; x < right; ++x)
            for (int s = 0; s < 2; ++s) {
                const Segment& g = segments[s];
                if (!(img.at(x, y) == g.colour)) continue;
                ++coloured[s];
                EXPECT_LT(distance(x, y, g.x0, g.y0, g.x1, g.y1), 3.0) << "stray pixel at " << x << "," << y;
            }
    for (int s = 0; s < 2; ++s) {
        const Segment& g = segments[s];
        EXPECT_GT(coloured[s], std::hypot(g.x1 - g.x0, g.y1 - g.y0)) << "strand " << s;
        for (double t = 0; t <= 1.0; t += 0.1) {  // drawn all along
            int x = static_cast<int>(std::lround(g.x0 + t * (g.x1 - g.x0)));
            int y = static_cast<int>(std::lround(g.y0 + t * (g.y1 - g.y0)));
            bool near = false;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) near |= img.at(x + dx, y + dy) == g.colour;
            EXPECT_TRUE(near) << "strand " << s << " at t=" << t;
        }
    }
}

TEST(Dotplot, SvgHoldsOneLinePerAlignmentInItsStrandColour) {
    std::string svg = scratch_dir() + "/plot.svg";
    RunResult r = run_trevo("-d 2 --dotplot " + svg + " " + kPair);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string doc = read_file(svg);
    ASSERT_EQ(doc.rfind("<?xml", 0), 0u);
    EXPECT_EQ(doc.substr(doc.size() - 7), "</svg>\n");
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t p = doc.find(what); p != std::string::npos; p = doc.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("stroke=\"#145ac8\" stroke-width=\"2\""), 1u);  // forward
    EXPECT_EQ(count("stroke=\"#d72323\" stroke-width=\"2\""), 1u);  // reverse
    EXPECT_NE(doc.find(">planted_target.fa</text>"), std::string::npos);
    EXPECT_NE(doc.find(">query_seq</text>"), std::string::npos);
    // well-formed XML, where an XML parser is at hand
    if (std::system("command -v python3 >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' " + svg)
                                  .c_str()),
                  0);
    }
}

TEST(Dotplot, MultiSequenceFilesDrawEverySequenceName) {
    std::string svg = scratch_dir() + "/multi.svg";
    RunResult r = run_trevo("-d 0 --dotplot " + svg + " " + data_path("golden/query.fa") + " " +
                            data_path("golden/target.fa"));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string doc = read_file(svg);
    for (const char* id : {"q_one", "q_two", "q_three", "t_one", "t_two"})
        EXPECT_NE(doc.find(std::string(">") + id + "</text>"), std::string::npos) << id;
    EXPECT_NE(doc.find(" kb</text>"), std::string::npos);
}

// The numbers of every element of a kind in an SVG document: <line> coordinates,
// or a <text>'s x, y and its content.
struct SvgLine {
    double x1, y1, x2, y2;
    std::string stroke;
};
std::vector<SvgLine> svg_lines(const std::string& doc) {
    std::vector<SvgLine> lines;
    for (size_t p = doc.find("<line "); p != std::string::npos; p = doc.find("<line ", p + 1)) {
        SvgLine l{};
        char stroke[16] = {};
        if (std::sscanf(doc.c_str() + p, "<line x1=\"%lf\" y1=\"%lf\" x2=\"%lf\" y2=\"%lf\" stroke=\"%7s", &l.x1, &l.y1, &l.x2,
                        &l.y2, stroke) == 5) {
            l.stroke = stroke;
            lines.push_back(l);
        }
    }
    return lines;
}

// One sequence against itself: each alignment also drawn mirrored across the main
// diagonal, which is drawn too, so the picture is symmetric as LAST's is.
TEST(Dotplot, SelfComparisonDrawsBothTrianglesAndTheMainDiagonal) {
    const std::string svg = scratch_dir() + "/self.svg";
    RunResult r = run_trevo("-d 0 --dotplot " + svg + " " + std::string(TREVO_EXAMPLES) + "/dwv.fasta");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string doc = read_file(svg);
    // the plot area: x from 150 to 930, y from 850 up to 50, one sequence on both
    auto mirrored = [](double x, double y) { return std::make_pair(150 + (850 - y) / 800 * 780, 850 - (x - 150) / 780 * 800); };
    std::vector<SvgLine> strands;
    for (const SvgLine& l : svg_lines(doc))
        if (l.stroke != "#000000" && l.stroke != "#bebebe" && l.stroke != "#3c3c3c") strands.push_back(l);
    ASSERT_GE(strands.size(), 4u);
    bool diagonal = false;
    for (const SvgLine& l : strands) {
        diagonal |= l.stroke == "#145ac8" && std::fabs(l.x1 - 150) < 0.01 && std::fabs(l.y1 - 850) < 0.01 &&
                    std::fabs(l.x2 - 930) < 0.01 && std::fabs(l.y2 - 50) < 0.01;
        if (l.y1 < 40) continue;  // the legend's samples
        // plain variables: clang 14 cannot capture structured bindings in a lambda
        const auto m1 = mirrored(l.x1, l.y1);
        const auto m2 = mirrored(l.x2, l.y2);
        const double mx1 = m1.first, my1 = m1.second, mx2 = m2.first, my2 = m2.second;
        const bool found = std::any_of(strands.begin(), strands.end(), [&](const SvgLine& m) {
            return m.stroke == l.stroke && std::fabs(m.x1 - mx1) < 0.05 && std::fabs(m.y1 - my1) < 0.05 &&
                   std::fabs(m.x2 - mx2) < 0.05 && std::fabs(m.y2 - my2) < 0.05;
        });
        EXPECT_TRUE(found) << "no mirror image of the line from " << l.x1 << "," << l.y1;
    }
    EXPECT_TRUE(diagonal);
    EXPECT_NE(doc.find(">forward strand</text>"), std::string::npos);
    EXPECT_NE(doc.find(">reverse strand</text>"), std::string::npos);
}

// Sixty sequences: each boundary's tick names the sequence starting there, as
// many as fit, the longest sequences' first and never overlapping; positions are
// labelled only within a named sequence, counted from its start, so that each
// reads against the name below it.
TEST(Dotplot, ContigSetsNameTheirBoundariesAndLabelPositionsWithinNamedContigs) {
    std::string fasta;
    std::vector<double> start{0};  // of each contig along the axis, in bases
    for (int k = 1; k <= 60; ++k) {
        const int length = k == 60 ? 150000 : 2000 + 400 * (k % 7);
        fasta += ">contig_" + std::to_string(k) + "\n" + random_dna(length, 7 + k) + "\n";
        start.push_back(start.back() + length);
    }
    const std::string query = scratch_dir() + "/contigs.fa", svg = scratch_dir() + "/contigs.svg";
    write_file(query, fasta);
    RunResult r = run_trevo("-d 0 -E 1e-30 --dotplot " + svg + " " + query + " " + data_path("planted_target.fa"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string doc = read_file(svg);
    struct Label {
        double y, height;
        std::string text;
    };
    std::vector<Label> labels;  // left of the plot, along y (from 850 up to 50)
    for (size_t p = doc.find("<text x=\"141.00\""); p != std::string::npos; p = doc.find("<text x=\"141.00\"", p + 1)) {
        double x = 0, y = 0, size = 0;
        ASSERT_EQ(std::sscanf(doc.c_str() + p, "<text x=\"%lf\" y=\"%lf\"", &x, &y), 2);
        const size_t font = doc.find("font-size=\"", p);
        ASSERT_EQ(std::sscanf(doc.c_str() + font, "font-size=\"%lf", &size), 1);
        const size_t open = doc.find('>', p) + 1;
        labels.push_back({y, size, doc.substr(open, doc.find("</text>", open) - open)});
    }
    auto axis_y = [&](double bases) { return 850 - bases / start.back() * 800; };
    std::vector<int> named;
    for (const Label& l : labels) {
        if (l.text.rfind("contig_", 0) != 0) continue;
        const int k = std::stoi(l.text.substr(7));
        named.push_back(k);
        EXPECT_NEAR(l.y, axis_y(start[static_cast<size_t>(k - 1)]), 8) << l.text;  // at its boundary
    }
    EXPECT_GE(named.size(), 25u);
    EXPECT_LT(named.size(), 60u);
    EXPECT_NE(std::find(named.begin(), named.end(), 60), named.end());  // the longest first
    std::sort(labels.begin(), labels.end(), [](const Label& x, const Label& y) { return x.y < y.y; });
    for (size_t i = 1; i < labels.size(); ++i)
        EXPECT_GE(labels[i].y - labels[i - 1].y, (labels[i].height + labels[i - 1].height) / 2 * 0.7)
            << labels[i - 1].text << " and " << labels[i].text << " overlap";
    // positions within the long sequence, read from its own start
    bool hundred = false;
    for (const Label& l : labels) {
        if (l.text.rfind("contig_", 0) == 0) continue;
        hundred |= l.text == "100 kb";
        // inside a named contig's stretch (y grows downwards)
        const bool inside = std::any_of(named.begin(), named.end(), [&](int k) {
            return l.y < axis_y(start[static_cast<size_t>(k - 1)]) && l.y > axis_y(start[static_cast<size_t>(k)]);
        });
        EXPECT_TRUE(inside) << l.text << " at y=" << l.y;
    }
    EXPECT_TRUE(hundred);
}

}  // namespace
