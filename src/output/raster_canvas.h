// A canvas of RGB pixels, written out as PNG.
#pragma once

#include <cstdio>
#include <vector>

#include "output/canvas.h"

class RasterCanvas : public Canvas {
public:
    RasterCanvas(int width, int height, Colour background);
    void line(double x0, double y0, double x1, double y1, Colour c, double width) override;
    void outline(double x, double y, double w, double h, Colour c) override;
    void text(double x, double y, const std::string& s, int scale, Colour c, Anchor a, bool vertical) override;

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return rgb_; }  // rows top down, 3 bytes a pixel

private:
    void plot(long x, long y, Colour c);
    void square(long x, long y, int size, Colour c);
    int width_, height_;
    std::vector<uint8_t> rgb_;
};

// Writes the canvas as an 8-bit RGB PNG; false when libpng or the stream fails.
bool write_png(FILE* f, const RasterCanvas& canvas);
