// --dotplot on the planted pair (one forward and one reverse homology): the
// picture decodes, its strand colours lie along the two alignments and nowhere
// else, and the text output is what it is without the picture.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "run_binary.h"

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

}  // namespace
