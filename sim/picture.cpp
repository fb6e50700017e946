/*
 * Turns a scene of flat world coordinates into one SVG string. A first pass over boxes, players,
 * beams and markers grows a frame around their points, and the frame then fixes one scale for both
 * axes. Only after that are the shapes written, because converting a coordinate needs the finished
 * extent. Shapes go out in the order boxes, beams, markers, players, and SVG paints later elements
 * over earlier ones, so players end up on top. Scene text is escaped on its way into the markup,
 * and a fixed legend follows below the drawing area.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace sim {

namespace {

// Covers the characters that could end a text node or a double-quoted attribute. Apostrophes pass
// unchanged, so attributes built here must keep using double quotes.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One decimal keeps a tenth of a pixel: 12.34 becomes 12.3. The buffer size passed to snprintf
// bounds the text.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Any other kind, "wall" included, gets the grey. The legend in picture_svg repeats these colours,
// so both have to change together.
const char* box_fill(const std::string& kind) {
    if (kind == "glass") return "#9fd8f0";
    if (kind == "crate") return "#c89b5a";
    return "#777777";
}

const char* team_fill(const std::string& team) {
    if (team == "t") return "#c0392b";
    if (team == "ct") return "#2e5fa8";
    return "#999999";
}

// World units to picture pixels: the scene's extent fitted into the drawing area, y flipped.
struct Frame {
    // The unit square stands for an empty scene; the first point taken replaces it. The scale
    // means nothing until fit() has run.
    double min_x = 0, min_y = 0, max_x = 1, max_y = 1, scale = 1;
    static constexpr double kSize = 640, kMargin = 40, kLabels = 140;  // room on the right for names
    void take(double x, double y) {
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
    }
    // Call after the last take(). The drawing gets 640 - 40 - 140 = 460 pixels across and 640 - 80
    // - 20 = 540 down, and the smaller ratio serves both axes so that shapes keep their
    // proportions: 920 by 540 units give min(0.5, 1) = 0.5. Taking an extent as at least 1 unit
    // avoids dividing by zero for a single point or a straight line.
    void fit() {
        scale = std::min((kSize - kMargin - kLabels) / std::max(max_x - min_x, 1.0),
                         (kSize - 2 * kMargin - 20) / std::max(max_y - min_y, 1.0));
    }
    double x(double world) const { return kMargin + (world - min_x) * scale; }
    // SVG's y grows downward, so the distance is measured from max_y, which lands on pixel 60,
    // below the title.
    double y(double world) const { return kMargin + 20 + (max_y - world) * scale; }
};

}  // namespace

std::string picture_svg(const PictureScene& scene) {
    Frame f;
    bool first = true;
    auto take = [&](double x, double y) {
        // The first point has to replace the default extent, not widen it; otherwise a scene
        // around x = 1000 would be stretched to reach 0.
        if (first) f.min_x = f.max_x = x, f.min_y = f.max_y = y, first = false;
        f.take(x, y);
    };
    for (const auto& b : scene.boxes)
        take(b.x1, b.y1), take(b.x2, b.y2);
    for (const auto& p : scene.players)
        take(p.x, p.y);
    for (const auto& b : scene.beams)
        take(b.x1, b.y1), take(b.x2, b.y2);
    for (const auto& m : scene.markers)
        take(m.x, m.y);
    f.fit();

    // The legend starts at pixel 650, and the whole picture is 650 + 110 = 760 pixels high.
    const double legend_top = Frame::kSize + 10;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(Frame::kSize) + "\" height=\"" +
                      number(legend_top + 110) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<title>" + escaped(scene.title) + "</title>\n";
    svg += "<rect class=\"background\" x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#fbfbf6\"/>\n";
    svg += "<text x=\"10\" y=\"20\" font-size=\"14\">" + escaped(scene.title) + "</text>\n";
    for (const auto& b : scene.boxes) {
        // The corners may come in either order. SVG wants the top left one, which is the smallest
        // x and, with y flipped, the largest world y.
        double x = f.x(std::min(b.x1, b.x2)), y = f.y(std::max(b.y1, b.y2));
        // At least one pixel each way, so a thin wall stays visible at a small scale.
        double w = std::max(std::abs(b.x2 - b.x1) * f.scale, 1.0), h = std::max(std::abs(b.y2 - b.y1) * f.scale, 1.0);
        svg += "<rect class=\"" + escaped(b.kind) + "\" x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" +
               number(w) + "\" height=\"" + number(h) + "\" fill=\"" + box_fill(b.kind) + "\"/>\n";
    }
    for (const auto& b : scene.beams) {
        char colour[16];
        // The mask holds each part to two hex digits, so the text is 7 characters and fits the
        // buffer; 256 would wrap to 00.
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", b.r & 0xff, b.g & 0xff, b.b & 0xff);
        svg += std::string("<line class=\"beam ") + (b.box ? "box" : "line") + "\" x1=\"" + number(f.x(b.x1)) +
               "\" y1=\"" + number(f.y(b.y1)) + "\" x2=\"" + number(f.x(b.x2)) + "\" y2=\"" + number(f.y(b.y2)) +
               "\" stroke=\"" + colour + "\" stroke-width=\"3\" stroke-linecap=\"round\"/>\n";
    }
    for (const auto& m : scene.markers) {
        // The diamond has a fixed size in pixels, whatever the scale. Its label sits 8 above the
        // centre and a player's 4 below, which keeps the two readable at one spot.
        double x = f.x(m.x), y = f.y(m.y);
        svg += "<g class=\"marker\"><path d=\"M" + number(x) + " " + number(y - 7) + " L" + number(x + 7) + " " +
               number(y) + " L" + number(x) + " " + number(y + 7) + " L" + number(x - 7) + " " + number(y) +
               " Z\" fill=\"#f1c40f\" stroke=\"#7a6200\"/><text x=\"" + number(x + 9) + "\" y=\"" + number(y - 8) +
               "\" fill=\"#7a6200\">" + escaped(m.label) + "</text></g>\n";
    }
    for (const auto& p : scene.players) {
        double x = f.x(p.x), y = f.y(p.y);
        // A dead player is a ring without fill. Being watched turns the ring black and thick, so a
        // player who is both shows a hollow black ring and carries both suffixes.
        svg += "<g class=\"player\"><circle cx=\"" + number(x) + "\" cy=\"" + number(y) + "\" r=\"8\" fill=\"" +
               (p.alive ? team_fill(p.team) : "none") + "\" stroke=\"" + (p.watched ? "#000000" : team_fill(p.team)) +
               "\" stroke-width=\"" + (p.watched ? "3" : "1.5") + "\"/><text x=\"" + number(x + 11) + "\" y=\"" +
               number(y + 4) + "\">" + escaped(p.name) + (p.watched ? " (watched)" : "") + (p.alive ? "" : " (dead)") +
               "</text></g>\n";
    }
    // The legend.
    struct Entry {
        const char* shape;
        const char* colour;
        const char* text;
    };
    // These texts are written without escaping, so they must not contain markup characters. A
    // shape other than rect, circle or line is drawn as the marker diamond.
    const Entry legend[] = {
        {"rect", "#777777", "wall"},
        {"rect", "#c89b5a", "crate"},
        {"rect", "#9fd8f0", "glass"},
        {"circle", "#c0392b", "terrorist"},
        {"circle", "#2e5fa8", "counter-terrorist"},
        {"line", "#00aa00", "beam received (box or line)"},
        {"marker", "#f1c40f", "entity sent to him (marker)"},
    };
    svg += "<g class=\"legend\">\n";
    for (std::size_t i = 0; i < std::size(legend); ++i) {
        // Three entries to a row, 210 pixels apart, with rows 22 apart: entry 4 falls in column 1,
        // row 1, at x 220 and y 687.
        double x = 10 + static_cast<double>(i % 3) * 210, y = legend_top + 15 + static_cast<double>(i / 3) * 22;
        const Entry& e = legend[i];
        // Held as a std::string so that the comparisons below look at the characters and not at
        // pointers.
        std::string shape = e.shape;
        if (shape == "rect")
            svg += "<rect x=\"" + number(x) + "\" y=\"" + number(y - 6) + "\" width=\"14\" height=\"12\" fill=\"" +
                   e.colour + "\"/>";
        else if (shape == "circle")
            svg += "<circle cx=\"" + number(x + 7) + "\" cy=\"" + number(y) + "\" r=\"6\" fill=\"" + e.colour + "\"/>";
        else if (shape == "line")
            svg += "<path d=\"M" + number(x) + " " + number(y) + " H" + number(x + 14) + "\" stroke=\"" + e.colour +
                   "\" stroke-width=\"2\"/>";
        else
            svg += "<path d=\"M" + number(x + 7) + " " + number(y - 6) + " l6 6 l-6 6 l-6 -6 Z\" fill=\"" + e.colour +
                   "\"/>";
        svg += "<text x=\"" + number(x + 20) + "\" y=\"" + number(y + 4) + "\">" + e.text + "</text>\n";
    }
    svg += "<text x=\"10\" y=\"" + number(legend_top + 90) +
           "\" fill=\"#555555\">top-down (x right, y up); a hollow circle is a dead player, a thick ring the "
           "watched one</text>\n";
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace sim
