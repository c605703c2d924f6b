// What the dot plot draws with: lines, outlines and text, on a raster image or
// in SVG. Both share the text metrics of the bitmap font, so one layout fits both.
#pragma once

#include <cstdint>
#include <string>

struct Colour {
    uint8_t r, g, b;
};

enum class Anchor { start, middle, end };

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void line(double x0, double y0, double x1, double y1, Colour c, double width) = 0;
    virtual void outline(double x, double y, double w, double h, Colour c) = 0;
    // (x, y) is the middle of the text's height at its start, middle or end;
    // vertical text reads upwards.
    virtual void text(double x, double y, const std::string& s, int scale, Colour c, Anchor a, bool vertical) = 0;
};

// Width in pixels of a text at a scale.
inline double text_width(const std::string& s, int scale) {
    return s.empty() ? 0.0 : static_cast<double>(s.size() * 6 - 1) * scale;
}
inline double text_height(int scale) { return 7.0 * scale; }
