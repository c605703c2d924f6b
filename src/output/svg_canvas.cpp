/*
 * Builds an SVG picture as text: the constructor writes the opening tag and a background
 * rectangle, and each drawing call appends one element to body_. Later elements are painted over
 * earlier ones, so the order of the calls is the stacking order.
 */
#include "output/svg_canvas.h"

#include <cmath>

#include "base/messages.h"

namespace {

std::string colour(Colour c) { return strprintf("#%02x%02x%02x", c.r, c.g, c.b); }

// Works on one input character at a time, so the & of an inserted entity is not escaped again.
std::string escaped(const std::string& s) {
    std::string out;
    for (char ch : s) {
        // Unsigned, so bytes above 0x7e compare as large values; a two-byte UTF-8 letter becomes
        // two question marks.
        unsigned char u = static_cast<unsigned char>(ch);
        if (ch == '&')
            out += "&amp;";
        else if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else if (ch == '"')
            out += "&quot;";
        else if (u < 0x20 || u > 0x7e)
            out += '?';  // the bitmap font's rule: names stay ASCII
        else
            out += ch;
    }
    return out;
}

}  // namespace

SvgCanvas::SvgCanvas(int width, int height, Colour background) {
    body_ = strprintf(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
        width, height, width, height);
    body_ += strprintf("<rect width=\"%d\" height=\"%d\" fill=\"%s\"/>\n", width, height, colour(background).c_str());
}

void SvgCanvas::line(double x0, double y0, double x1, double y1, Colour c, double width) {
    // a sub-pixel alignment still shows: round caps draw its end points
    body_ += strprintf(
        "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" stroke-width=\"%g\" "
        "stroke-linecap=\"round\"/>\n",
        x0, y0, x1, y1, colour(c).c_str(), width);
}

void SvgCanvas::outline(double x, double y, double w, double h, Colour c) {
    body_ += strprintf(
        "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" stroke=\"%s\" "
        "stroke-width=\"1\"/>\n",
        x, y, w, h, colour(c).c_str());
}

// y is the middle of the text's height, x its start, middle or end depending on the anchor. Scale
// 2 gives font size 20, hence characters about 12 wide.
void SvgCanvas::text(double x, double y, const std::string& s, int scale, Colour c, Anchor a, bool vertical) {
    const char* anchor = a == Anchor::start ? "start" : a == Anchor::middle ? "middle" : "end";
    // a monospace character is about 0.6 em wide: the bitmap font's advance
    double size = 6.0 * scale / 0.6;
    // Turns the text about its own anchor point, so it reads upwards and (x, y) stays in place.
    std::string rotate = vertical ? strprintf(" transform=\"rotate(-90 %.2f %.2f)\"", x, y) : "";
    body_ += strprintf(
        "<text x=\"%.2f\" y=\"%.2f\" font-family=\"monospace\" font-size=\"%.1f\" fill=\"%s\" "
        "text-anchor=\"%s\" dominant-baseline=\"central\"%s>%s</text>\n",
        x, y, size, colour(c).c_str(), anchor, rotate.c_str(), escaped(s).c_str());
}
