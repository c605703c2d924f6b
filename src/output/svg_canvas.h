// A canvas that collects SVG elements.
#pragma once

#include <string>

#include "output/canvas.h"

// Keeps the picture as one growing string; document() returns a closed copy, so drawing can go on
// after it.
class SvgCanvas : public Canvas {
public:
    SvgCanvas(int width, int height, Colour background);
    void line(double x0, double y0, double x1, double y1, Colour c, double width) override;
    void outline(double x, double y, double w, double h, Colour c) override;
    void text(double x, double y, const std::string& s, int scale, Colour c, Anchor a, bool vertical) override;
    // The whole document.
    std::string document() const { return body_ + "</svg>\n"; }

private:
    // Header and elements so far, without the closing svg tag.
    std::string body_;
};
