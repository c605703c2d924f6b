/*
 * Draws lines, rectangles and text into one array of RGB bytes, three per pixel, row after row
 * from the top. Shapes are broken down into single pixels that all pass through plot, which drops
 * those outside the canvas, so callers need not clip. Later pixels replace earlier ones without
 * blending, so drawing order decides what stays visible.
 */
#include "output/raster_canvas.h"

#include <cmath>

#include "output/bitmap_font.h"

RasterCanvas::RasterCanvas(int width, int height, Colour background)
    : width_(width), height_(height), rgb_(static_cast<size_t>(width) * height * 3) {
    for (size_t i = 0; i < rgb_.size(); i += 3) {
        rgb_[i] = background.r;
        rgb_[i + 1] = background.g;
        rgb_[i + 2] = background.b;
    }
}

void RasterCanvas::plot(long x, long y, Colour c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // The cast comes first so that the index is computed in size_t and not in int.
    uint8_t* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void RasterCanvas::square(long x, long y, int size, Colour c) {
    // Division truncates toward zero: size 3 covers -1 to 1, but size 2 covers 0 to 1, reaching
    // right and down of the point.
    long lo = -(size - 1) / 2;
    for (long dy = lo; dy < lo + size; ++dy)
        for (long dx = lo; dx < lo + size; ++dx) plot(x + dx, y + dy, c);
}

// Steps along the longer axis, one brush square per step: even an alignment
// shorter than a pixel leaves a mark.
void RasterCanvas::line(double x0, double y0, double x1, double y1, Colour c, double width) {
    int size = width < 1.5 ? 1 : static_cast<int>(std::lround(width));
    double dx = x1 - x0, dy = y1 - y0;
    long steps = static_cast<long>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    for (long k = 0; k <= steps; ++k) {
        // A line with equal ends has no steps; t is then 0, which avoids 0/0 and still plots one
        // square.
        double t = steps == 0 ? 0.0 : static_cast<double>(k) / static_cast<double>(steps);
        square(std::lround(x0 + t * dx), std::lround(y0 + t * dy), size, c);
    }
}

void RasterCanvas::outline(double x, double y, double w, double h, Colour c) {
    line(x, y, x + w, y, c, 1);
    line(x + w, y, x + w, y + h, c, 1);
    line(x + w, y + h, x, y + h, c, 1);
    line(x, y + h, x, y, c, 1);
}

void RasterCanvas::text(double x, double y, const std::string& s, int scale, Colour c, Anchor a, bool vertical) {
    double w = text_width(s, scale);
    double shift = a == Anchor::start ? 0.0 : a == Anchor::middle ? w / 2 : w;
    // the text's own frame: u along the reading direction, v down its height
    double u0 = -shift, v0 = -text_height(scale) / 2;
    for (size_t i = 0; i < s.size(); ++i) {
        const uint8_t* rows = glyph_rows(s[i]);
        for (int gy = 0; gy < kGlyphHeight; ++gy)
            for (int gx = 0; gx < kGlyphWidth; ++gx) {
                // The glyph's leftmost column is the highest of the kGlyphWidth bits in a row.
                if (!(rows[gy] >> (kGlyphWidth - 1 - gx) & 1)) continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) {
                        double u = u0 + static_cast<double>((static_cast<int>(i) * kGlyphAdvance + gx) * scale + sx);
                        double v = v0 + static_cast<double>(gy * scale + sy);
                        // Vertical text reads upward: u is taken from y and v is added to x, a
                        // quarter turn counterclockwise.
                        long px = vertical ? std::lround(x + v) : std::lround(x + u);
                        long py = vertical ? std::lround(y - u) : std::lround(y + v);
                        plot(px, py, c);
                    }
            }
    }
}
