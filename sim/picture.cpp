/*
 * Turns one scene into SVG text in two ways, a map from above and a perspective view, which share
 * the helpers for escaping, numbers, colours and label placement. The map first collects the
 * extent of everything in the scene, then fits a scale to it, and only then converts points to
 * pixels. The perspective view moves points into camera space, cuts them at the near plane and
 * then divides by depth. SVG paints later elements over earlier ones, so the order in which text
 * is appended is the drawing order in both. The scene is only read, and no state is kept between
 * calls.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace sim {

namespace {

// Text from the scene has to pass through here before it goes into an element or an attribute. The
// apostrophe needs no case because the attributes written in this code use double quotes.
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

// One decimal in fixed notation keeps the file small and never yields an exponent. snprintf cuts a
// longer result at the buffer's end instead of writing past it.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Where a drawn thing stands in the world, for a reader of the file.
std::string world_at(double x, double y, double z) {
    return " data-at=\"" + number(x) + " " + number(y) + " " + number(z) + "\"";
}

// A kind that is neither glass nor crate gets the wall's grey. The map's legend repeats these
// three values as literals, so a change here needs the same change there.
const char* box_fill(const std::string& kind) {
    if (kind == "glass") return "#9fd8f0";
    if (kind == "crate") return "#c89b5a";
    return "#777777";
}

// Any other team, such as a spectator, is grey. The two team colours are repeated in both legends
// and, as numbers, in team_rgb.
const char* team_fill(const std::string& team) {
    if (team == "t") return "#c0392b";
    if (team == "ct") return "#2e5fa8";
    return "#999999";
}

// World units to picture pixels: the scene's extent fitted into the drawing area, y flipped.
struct Frame {
    // The defaults keep an empty scene valid with an extent of 1 by 1. For any other scene
    // picture_svg replaces them with the first point, since take() can only widen the extent.
    double min_x = 0, min_y = 0, max_x = 1, max_y = 1, scale = 1;
    static constexpr double kSize = 640, kMargin = 40, kLabels = 140;  // room on the right for names
    void take(double x, double y) {
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
    }
    // Call this after the last take() and before x() or y(). The smaller of the two scales serves
    // both axes, so shapes keep their proportions: the area is 460 by 540 pixels, and an extent of
    // 920 by 540 units gives min(0.5, 1) = 0.5. The floor of 1.0 prevents a division by zero when
    // all points share a coordinate.
    void fit() {
        scale = std::min((kSize - kMargin - kLabels) / std::max(max_x - min_x, 1.0),
                         (kSize - 2 * kMargin - 20) / std::max(max_y - min_y, 1.0));
    }
    double x(double world) const { return kMargin + (world - min_x) * scale; }
    // Subtracting from max_y turns the axis over, because y grows downwards in SVG. The extra 20
    // pixels leave room for the title, so max_y lands on pixel 60.
    double y(double world) const { return kMargin + 20 + (max_y - world) * scale; }
};

// Text labels placed so that none covers another: a label that would overlap one placed before
// moves down a line at a time.
class Labels {
public:
    // Takes the left end of the text's baseline and returns the y to draw it at; x stays as given.
    // The width is an estimate of 7 pixels a byte. With one label at y 100, a second at the same
    // place moves to 114, where the two only touch. After 20 moves the label is accepted wherever
    // it is, which bounds the loop.
    double place(double x, double y, const std::string& text) {
        const double width = 7.0 * static_cast<double>(text.size()), height = 14;
        for (int tries = 0; tries < 20; ++tries) {
            // Each try tests all placed labels again, because the move that cleared one may have
            // run into another.
            bool free = true;
            for (const Rect& r : placed_)
                free = free && (x + width <= r.x || r.x + r.w <= x || y <= r.y - r.h || r.y <= y - height);
            if (free) break;
            y += height;
        }
        placed_.push_back({x, y, width, height});
        return y;
    }

private:
    struct Rect {
        double x, y, w, h;
    };
    // The rectangles reach from y - h up to the baseline y. Earlier labels never move, so the
    // order of the place() calls decides which ones stay next to their points.
    std::vector<Rect> placed_;
};

// The mask keeps each channel to two hex digits, so the result always has seven characters; a
// value of 300 wraps to 2c.
std::string colour_text(int r, int g, int b) {
    char colour[16];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", r & 0xff, g & 0xff, b & 0xff);
    return colour;
}

// The distinct beam colours of a scene, for the legend: what is drawn is what it names.
struct BeamKind {
    // The box flag is part of the comparison, so a box beam and a line beam of the same colour get
    // an entry each in the legend.
    bool box;
    int r, g, b;
    bool operator==(const BeamKind&) const = default;
};

// Kinds come out in the order they first appear. The map calls this twice, once to size the legend
// and once to fill it, and relies on both calls giving the same count.
std::vector<BeamKind> beam_kinds(const PictureScene& scene) {
    std::vector<BeamKind> kinds;
    for (const auto& beam : scene.beams) {
        const BeamKind kind{beam.box, beam.r, beam.g, beam.b};
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
    }
    return kinds;
}

// Used for world points, camera-space points and directions alike. The type does not tell them
// apart, so a caller must know which space a value is in before mixing two of them.
struct V3 {
    double x = 0, y = 0, z = 0;
};

V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The camera's axes as the engine builds them from the view angles (no roll).
struct Eye {
    V3 at, forward, right, up;
    static constexpr double kWidth = 640, kHeight = 480, kNear = 1;
    // A horizontal field of 90 degrees: the focal length is half the width.
    static constexpr double kFocal = kWidth / 2;

    // The three axes are unit length and at right angles, so view() needs only dot products. With
    // pitch and yaw 0, forward is +x, right is -y and up is +z. The minus on the sine makes a
    // positive pitch look down: at 90 degrees forward is (0, 0, -1).
    explicit Eye(const PictureScene::Camera& c) : at{c.x, c.y, c.z} {
        const double pi = std::acos(-1.0);
        const double pitch = c.pitch * pi / 180, yaw = c.yaw * pi / 180;
        forward = {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), -std::sin(pitch)};
        right = {std::sin(yaw), -std::cos(yaw), 0};
        up = {std::sin(pitch) * std::cos(yaw), std::sin(pitch) * std::sin(yaw), std::cos(pitch)};
    }
    // Camera space: x right, y up, z the depth.
    V3 view(V3 world) const {
        // The depth is measured along the view direction, not as the straight distance. From an
        // eye at the origin with both angles 0, the point (100, 50, 0) becomes x -50, y 0, z 100,
        // which is to the left.
        const V3 d = world - at;
        return {dot(d, right), dot(d, up), dot(d, forward)};
    }
    // Divides by the depth, so the point must already be at or beyond kNear. A point with x -50
    // and z 100 lands at 320 - 160 = 160.
    double sx(V3 v) const { return kWidth / 2 + v.x / v.z * kFocal; }
    // The 30 is the height of the title strip and has to equal top in first_person_svg. The sign
    // is turned because y grows downwards in SVG.
    double sy(V3 v) const { return 30 + kHeight / 2 - v.y / v.z * kFocal; }
};

// The part of a polygon in front of the near plane (camera space).
std::vector<V3> clipped(const std::vector<V3>& polygon) {
    // Walks the edges in order, keeps the corners in front and adds a point where an edge crosses
    // the plane. A four-cornered face with one corner behind comes out with five; one wholly
    // behind comes out empty, so callers test for at least three corners.
    std::vector<V3> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const V3 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const bool a_in = a.z >= Eye::kNear, b_in = b.z >= Eye::kNear;
        if (a_in) out.push_back(a);
        if (a_in != b_in) {
            // The divisor cannot be zero here, since the two ends lie on different sides of the
            // plane. With depths -3 and 5, t is 4 / 8 = 0.5.
            const double t = (Eye::kNear - a.z) / (b.z - a.z);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, Eye::kNear});
        }
    }
    return out;
}

// One polygon waiting to be sorted. The faces of all boxes and players go into a single list, and
// depth, the straight distance from the eye to the face's centre, decides the order they are
// painted in.
struct Face {
    std::vector<V3> corners;  // camera space
    std::string fill;
    std::string css;
    double opacity = 1;
    double depth = 0;
};

// The six faces of a box, each shaded by the way it faces, as a lit world would show them.
void add_box_faces(const Eye& eye, V3 lo, V3 hi, const std::string& css, int r, int g, int b, double opacity,
                   std::vector<Face>& faces) {
    // Corners 0 to 3 go round the bottom and 4 to 7 round the top in the same order, so corner k +
    // 4 stands above corner k. The side table below depends on this numbering.
    const V3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                     {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    struct Side {
        int corners[4];
        V3 normal;
        double light;
    };
    // Each side lists its corners in order round the edge; any other order would draw a crossed
    // shape. The last value scales the colour, so the top keeps its full colour and a wall's 150
    // becomes 82 on the underside.
    const Side sides[6] = {{{0, 1, 2, 3}, {0, 0, -1}, 0.55}, {{4, 5, 6, 7}, {0, 0, 1}, 1.0},
                           {{0, 1, 5, 4}, {0, -1, 0}, 0.8},  {{2, 3, 7, 6}, {0, 1, 0}, 0.7},
                           {{1, 2, 6, 5}, {1, 0, 0}, 0.9},   {{0, 3, 7, 4}, {-1, 0, 0}, 0.65}};
    const V3 middle{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    for (const Side& side : sides) {
        // The direction from this centre to the eye, compared with the outward normal, tells
        // whether the face is turned to the viewer. A translucent box keeps its far sides as well,
        // because they show through it.
        V3 centre{};
        for (int k : side.corners)
            centre = {centre.x + c[k].x / 4, centre.y + c[k].y / 4, centre.z + c[k].z / 4};
        // Only the faces turned to the eye; the others are behind their box.
        if (dot(side.normal, eye.at - centre) <= 0 && opacity >= 1) continue;
        std::vector<V3> polygon;
        for (int k : side.corners)
            polygon.push_back(eye.view(c[k]));
        polygon = clipped(polygon);
        if (polygon.size() < 3) continue;
        const V3 near = eye.view(middle);
        faces.push_back({polygon,
                         colour_text(static_cast<int>(r * side.light), static_cast<int>(g * side.light),
                                     static_cast<int>(b * side.light)),
                         css, opacity, std::sqrt(dot(centre - eye.at, centre - eye.at)) + near.z * 0});
    }
}

}  // namespace

// The extent must be complete before anything is converted, so every list is walked once for
// measuring and again for drawing. Boxes are painted first, then beams, players and markers, so
// the symbols stay on top of the walls.
std::string picture_svg(const PictureScene& scene) {
    Frame f;
    bool first = true;
    auto take = [&](double x, double y) {
        // The first point replaces the default extent. Without this, a scene around (1000, 2000)
        // would be stretched to include the origin and drawn small in a corner.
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

    const double legend_top = Frame::kSize + 10;
    // Six fixed entries plus the beam kinds, three to a row and rounded up by integer division:
    // two kinds give 10 / 3 = 3 rows. The 6 must match the number of fixed entries in the legend
    // below, or the picture's height will not fit it.
    const double legend_rows = static_cast<double>((6 + beam_kinds(scene).size() + 2) / 3);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(Frame::kSize) + "\" height=\"" +
                      number(legend_top + 15 + legend_rows * 22 + 30) +
                      "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<title>" + escaped(scene.title) + "</title>\n";
    // The stroke is painted before the fill, which gives the labels an outline in the background's
    // colour and keeps them readable over lines and boxes.
    svg += "<style>.marker text, .player text { paint-order: stroke; stroke: #fbfbf6; stroke-width: 3px; }</style>\n";
    svg += "<rect class=\"background\" x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#fbfbf6\"/>\n";
    svg += "<text x=\"10\" y=\"20\" font-size=\"14\">" + escaped(scene.title) + "</text>\n";
    for (const auto& b : scene.boxes) {
        // An SVG rectangle starts at its top left corner, which is the smaller x but the larger y
        // in the world. The corners of a box may come in either order.
        double x = f.x(std::min(b.x1, b.x2)), y = f.y(std::max(b.y1, b.y2));
        // At least one pixel each way, so that a thin wall does not vanish at a small scale.
        double w = std::max(std::abs(b.x2 - b.x1) * f.scale, 1.0), h = std::max(std::abs(b.y2 - b.y1) * f.scale, 1.0);
        svg += "<rect class=\"" + escaped(b.kind) + "\" x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" +
               number(w) + "\" height=\"" + number(h) + "\" fill=\"" + box_fill(b.kind) + "\"/>\n";
    }
    for (const auto& b : scene.beams) {
        double x1 = b.x1, y1 = b.y1, x2 = b.x2, y2 = b.y2;
        // A vertical beam seen from above is its strip: its width across the line from the eye.
        const double across_x = -(b.y1 - scene.camera.y), across_y = b.x1 - scene.camera.x;
        // Zero when the beam stands exactly above or below the eye; there is then no direction to
        // turn the strip to, and the beam stays a dot.
        const double length = std::hypot(across_x, across_y);
        if (b.box && std::hypot(x2 - x1, y2 - y1) < 1 && length > 0) {
            // Scales the across vector to half the beam's width. With the eye at (0, 0) and a beam
            // of width 10 at (100, 0), the strip runs from (100, -5) to (100, 5).
            const double half = b.width / 2 / length;
            x1 = b.x1 - across_x * half, y1 = b.y1 - across_y * half;
            x2 = b.x1 + across_x * half, y2 = b.y1 + across_y * half;
        }
        svg += std::string("<line class=\"beam ") + (b.box ? "box" : "line") + "\" x1=\"" + number(f.x(x1)) +
               "\" y1=\"" + number(f.y(y1)) + "\" x2=\"" + number(f.x(x2)) + "\" y2=\"" + number(f.y(y2)) +
               "\" stroke=\"" + colour_text(b.r, b.g, b.b) + "\" stroke-width=\"3\" stroke-linecap=\"round\"/>\n";
    }
    // Players' names first, then the markers' labels where they do not cover a name.
    Labels labels;
    for (const auto& p : scene.players) {
        double x = f.x(p.x), y = f.y(p.y);
        // The suffixes are added before the label is placed, so that they count towards its width.
        // The width is taken from the plain text, and only the written text is escaped.
        const std::string label = p.name + (p.watched ? " (watched)" : "") + (p.alive ? "" : " (dead)");
        svg += "<g class=\"player\"" + world_at(p.x, p.y, p.z) + "><circle cx=\"" + number(x) + "\" cy=\"" + number(y) +
               "\" r=\"8\" fill=\"" + (p.alive ? team_fill(p.team) : "none") + "\" stroke=\"" +
               (p.watched ? "#000000" : team_fill(p.team)) + "\" stroke-width=\"" + (p.watched ? "3" : "1.5") +
               "\"/><text x=\"" + number(x + 11) + "\" y=\"" + number(labels.place(x + 11, y + 4, label)) + "\">" +
               escaped(label) + "</text></g>\n";
    }
    for (const auto& m : scene.markers) {
        // A diamond reaching 7 pixels each way from the point. Its label starts above the point,
        // while a player's starts beside the circle, which already separates many pairs at the
        // same spot.
        double x = f.x(m.x), y = f.y(m.y);
        svg += "<g class=\"marker\"" + world_at(m.x, m.y, m.z) + "><path d=\"M" + number(x) + " " + number(y - 7) +
               " L" + number(x + 7) + " " + number(y) + " L" + number(x) + " " + number(y + 7) + " L" + number(x - 7) +
               " " + number(y) + " Z\" fill=\"#f1c40f\" stroke=\"#7a6200\"/><text x=\"" + number(x + 9) + "\" y=\"" +
               number(labels.place(x + 9, y - 8, m.label)) + "\" fill=\"#7a6200\">" + escaped(m.label) +
               "</text></g>\n";
    }
    // The legend.
    struct Entry {
        const char* shape;
        const char* colour;
        const char* text;
    };
    // The beams in the colours they were received in.
    std::vector<std::string> beam_colours;
    std::vector<std::string> beam_texts;
    for (const BeamKind& kind : beam_kinds(scene)) {
        beam_colours.push_back(colour_text(kind.r, kind.g, kind.b));
        beam_texts.push_back(kind.box ? "box beam (from above)" : "line beam");
    }
    std::vector<Entry> legend = {
        {"rect", "#777777", "wall"},
        {"rect", "#c89b5a", "crate"},
        {"rect", "#9fd8f0", "glass"},
        {"circle", "#c0392b", "terrorist"},
        {"circle", "#2e5fa8", "counter-terrorist"},
        {"marker", "#f1c40f", "entity sent to him (marker)"},
    };
    // The entries keep pointers into these strings, so both vectors must be complete by now:
    // adding to one could move its strings and leave the pointers dangling. They must also outlive
    // the drawing loop.
    for (std::size_t i = 0; i < beam_colours.size(); ++i)
        legend.push_back({"line", beam_colours[i].c_str(), beam_texts[i].c_str()});
    svg += "<g class=\"legend\">\n";
    for (std::size_t i = 0; i < legend.size(); ++i) {
        // Columns are 210 pixels apart and rows 22, as the height above assumes. Entry 7 falls in
        // column 1 of row 2, at x 220 and 59 pixels below legend_top.
        double x = 10 + static_cast<double>(i % 3) * 210, y = legend_top + 15 + static_cast<double>(i / 3) * 22;
        const Entry& e = legend[i];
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
    svg += "<text x=\"10\" y=\"" + number(legend_top + 15 + legend_rows * 22 + 8) +
           "\" fill=\"#555555\">top-down (x right, y up); a hollow circle is a dead player, a thick ring the "
           "watched one</text>\n";
    svg += "</g>\n</svg>\n";
    return svg;
}

namespace {

// Numbers rather than hex text, because add_box_faces multiplies each channel by the light of the
// side.
struct Rgb {
    int r, g, b;
};

// Glass and crate equal the colours in box_fill. The wall is lighter here than on the map, 150
// against 119, so this view's legend has its own grey, #969696.
Rgb box_rgb(const std::string& kind) {
    if (kind == "glass") return {159, 216, 240};
    if (kind == "crate") return {200, 155, 90};
    return {150, 150, 150};
}

Rgb team_rgb(const std::string& team) {
    if (team == "t") return {192, 57, 43};
    if (team == "ct") return {46, 95, 168};
    return {153, 153, 153};
}

// The marker sprite's frames: the inside and the edge of each team's outline.
struct MarkerColours {
    const char* inside;
    const char* edge;
};

// Frame 0 is the red outline and any other frame the blue one. The caller tests for a negative
// frame first, since that stands for an entity without this sprite.
MarkerColours marker_colours(int frame) {
    return frame == 0 ? MarkerColours{"#401010", "#ff4040"} : MarkerColours{"#101848", "#508cff"};
}

// Expects corners in camera space that have been through clipped(), because the projection divides
// by their depth.
std::string polygon_points(const Eye& eye, const std::vector<V3>& corners) {
    std::string points;
    for (const V3& v : corners)
        points += (points.empty() ? "" : " ") + number(eye.sx(v)) + "," + number(eye.sy(v));
    return points;
}

// Feet to the standing hull's top around a player's origin.
constexpr double kHullHalfWidth = 16, kHullHalfHeight = 36;

}  // namespace

// Paints from back to front: sky, floor, sorted faces, then beams, markers, names and the
// crosshair. What follows the faces is not tested against them, so it shows through walls.
std::string first_person_svg(const PictureScene& scene) {
    const Eye eye(scene.camera);
    const double top = 30, legend_top = top + Eye::kHeight + 10;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(Eye::kWidth) + "\" height=\"" +
                      number(legend_top + 100) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<title>" + escaped(scene.title) + " (first person)</title>\n";
    svg +=
        "<style>.marker text, .entity text, .name { paint-order: stroke; stroke: #fbfbf6; stroke-width: 3px; "
        "}</style>\n";
    svg += "<rect class=\"background\" x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#fbfbf6\"/>\n";
    svg += "<text x=\"10\" y=\"20\" font-size=\"14\">" + escaped(scene.title) + ", his own view</text>\n";
    // The inner svg element cuts off whatever projects outside the view, which keeps large near
    // faces off the title and the legend. Its viewBox starts at top, so coordinates inside and
    // outside are the same.
    svg += "<svg class=\"view\" x=\"0\" y=\"" + number(top) + "\" width=\"" + number(Eye::kWidth) + "\" height=\"" +
           number(Eye::kHeight) + "\" viewBox=\"0 " + number(top) + " " + number(Eye::kWidth) + " " +
           number(Eye::kHeight) + "\">\n";
    svg += "<rect x=\"0\" y=\"" + number(top) + "\" width=\"" + number(Eye::kWidth) + "\" height=\"" +
           number(Eye::kHeight) + "\" fill=\"#cfe3f2\"/>\n";

    // The floor the players stand on, as far as the eye sees.
    double floor_z = scene.camera.z - 64;
    // Lowered to the feet of the lowest player, the dead included. With the camera at z 100 the
    // floor starts at 36, and a player whose origin is at 40 brings it down to 4.
    for (const auto& p : scene.players)
        floor_z = std::min(floor_z, static_cast<double>(p.z) - kHullHalfHeight);
    std::vector<Face> faces;
    {
        // A square centred under the eye. Part of it normally lies behind the camera, so it has to
        // be clipped before it is projected. It is written at once and not sorted, which puts it
        // beneath every face.
        const double reach = 8192;
        std::vector<V3> floor = {eye.view({eye.at.x - reach, eye.at.y - reach, floor_z}),
                                 eye.view({eye.at.x + reach, eye.at.y - reach, floor_z}),
                                 eye.view({eye.at.x + reach, eye.at.y + reach, floor_z}),
                                 eye.view({eye.at.x - reach, eye.at.y + reach, floor_z})};
        floor = clipped(floor);
        if (floor.size() >= 3)
            svg += "<polygon class=\"floor\" points=\"" + polygon_points(eye, floor) + "\" fill=\"#b9ad8f\"/>\n";
    }
    for (const auto& b : scene.boxes) {
        const Rgb c = box_rgb(b.kind);
        // The corners are put in order first, because add_box_faces takes lo as the smaller corner
        // on each axis; swapped ones would turn its normals inwards and hide the wrong sides.
        add_box_faces(eye, {std::min(b.x1, b.x2), std::min(b.y1, b.y2), std::min(b.z1, b.z2)},
                      {std::max(b.x1, b.x2), std::max(b.y1, b.y2), std::max(b.z1, b.z2)}, b.kind, c.r, c.g, c.b,
                      b.kind == "glass" ? 0.45 : 1.0, faces);
    }
    // The watched player is the camera; the dead lie out of sight.
    for (const auto& p : scene.players) {
        if (p.watched || !p.alive) continue;
        const Rgb c = team_rgb(p.team);
        add_box_faces(eye, {p.x - kHullHalfWidth, p.y - kHullHalfWidth, p.z - kHullHalfHeight},
                      {p.x + kHullHalfWidth, p.y + kHullHalfWidth, p.z + kHullHalfHeight}, "player " + p.team, c.r, c.g,
                      c.b, 1.0, faces);
    }
    // Farthest first, so that nearer faces cover the ones behind them. The stable sort keeps faces
    // of equal depth in the order they were added, so the same scene gives the same file.
    std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.depth > b.depth; });
    for (const Face& face : faces) {
        svg += "<polygon class=\"" + escaped(face.css) + "\" points=\"" + polygon_points(eye, face.corners) +
               "\" fill=\"" + face.fill + "\"" +
               (face.opacity < 1 ? " fill-opacity=\"" + number(face.opacity) + "\"" : std::string()) +
               " stroke=\"#00000030\"/>\n";
    }

    // The beams and markers the client draws over the world where they were sent.
    for (const auto& b : scene.beams) {
        std::vector<V3> segment = {eye.view({b.x1, b.y1, b.z1}), eye.view({b.x2, b.y2, b.z2})};
        // Once this is passed, at most one end is behind the near plane, so the division in the
        // loop below cannot be by zero.
        if (segment[0].z < Eye::kNear && segment[1].z < Eye::kNear) continue;
        for (int k = 0; k < 2; ++k) {
            V3& inside = segment[static_cast<std::size_t>(k)];
            const V3 other = segment[static_cast<std::size_t>(1 - k)];
            if (inside.z >= Eye::kNear) continue;
            // Slides the hidden end along the beam to the near plane. With depths -9 and 11, t is
            // 10 / 20 = 0.5, the middle of the beam.
            const double t = (Eye::kNear - inside.z) / (other.z - inside.z);
            inside = {inside.x + (other.x - inside.x) * t, inside.y + (other.y - inside.y) * t, Eye::kNear};
        }
        // A strip of the beam's width facing the eye, to scale (a near end held to a readable width).
        const double ax = eye.sx(segment[0]), ay = eye.sy(segment[0]), bx = eye.sx(segment[1]), by = eye.sy(segment[1]);
        // The lower limit avoids a division by zero when the beam points straight at the eye and
        // both ends project to the same spot.
        const double length = std::max(std::hypot(bx - ax, by - ay), 1e-6);
        // A unit vector at right angles to the beam on the screen; the strip's corners lie this
        // way and the opposite way from each end.
        const double nx = -(by - ay) / length, ny = (bx - ax) / length;
        // Half the width in pixels, worked out for each end so that the strip narrows with
        // distance. A beam of width 10 at depth 320 gives 5. The limits keep a far beam visible
        // and a near one from filling the view.
        const double ha = std::clamp(b.width / 2 * Eye::kFocal / segment[0].z, 0.5, 12.0);
        const double hb = std::clamp(b.width / 2 * Eye::kFocal / segment[1].z, 0.5, 12.0);
        svg += std::string("<polygon class=\"beam ") + (b.box ? "box" : "line") + "\" points=\"" +
               number(ax + nx * ha) + "," + number(ay + ny * ha) + " " + number(bx + nx * hb) + "," +
               number(by + ny * hb) + " " + number(bx - nx * hb) + "," + number(by - ny * hb) + " " +
               number(ax - nx * ha) + "," + number(ay - ny * ha) + "\" fill=\"" + colour_text(b.r, b.g, b.b) +
               "\" fill-opacity=\"0.85\"/>\n";
    }
    // Shared by the markers and the names below. The markers are placed first, so here it is the
    // names that give way, the reverse of the map.
    Labels labels;
    for (const auto& m : scene.markers) {
        const V3 v = eye.view({m.x, m.y, m.z});
        if (v.z < Eye::kNear) continue;
        const double x = eye.sx(v), y = eye.sy(v);
        if (m.frame >= 0) {
            // The sprite shrinks with depth like the world around it: at scale 0.5 and depth 320
            // it is 38.5 by 90.5 pixels. The entity dot in the other branch keeps one size at any
            // distance.
            const double w = kMarkerFrameWidth * m.scale * Eye::kFocal / v.z;
            const double h = kMarkerFrameHeight * m.scale * Eye::kFocal / v.z;
            const MarkerColours colours = marker_colours(m.frame);
            svg += "<g class=\"marker\"" + world_at(m.x, m.y, m.z) + "><rect x=\"" + number(x - w / 2) + "\" y=\"" +
                   number(y - h / 2) + "\" width=\"" + number(w) + "\" height=\"" + number(h) + "\" rx=\"" +
                   number(w / 3) + "\" fill=\"" + colours.inside + "\" fill-opacity=\"0.7\" stroke=\"" + colours.edge +
                   "\" stroke-width=\"2\"/><text x=\"" + number(x + w / 2 + 4) + "\" y=\"" +
                   number(labels.place(x + w / 2 + 4, y, m.label)) + "\" fill=\"#7a6200\">" + escaped(m.label) +
                   "</text></g>\n";
        } else {
            svg += "<g class=\"entity\"" + world_at(m.x, m.y, m.z) + "><circle cx=\"" + number(x) + "\" cy=\"" +
                   number(y) + "\" r=\"4\" fill=\"#f1c40f\"/><text x=\"" + number(x + 6) + "\" y=\"" +
                   number(labels.place(x + 6, y, m.label)) + "\" fill=\"#7a6200\">" + escaped(m.label) +
                   "</text></g>\n";
        }
    }
    for (const auto& p : scene.players) {
        // The same test as for the bodies above, so a name appears only for a player whose body
        // was added.
        if (p.watched || !p.alive) continue;
        const V3 v = eye.view({p.x, p.y, p.z + kHullHalfHeight + 8});
        if (v.z < Eye::kNear) continue;
        // Shifts the start left by half of the 7 pixels a character that Labels assumes, which
        // centres the name over the player: six characters move it by 21.
        const double x = eye.sx(v) - 3.5 * static_cast<double>(p.name.size());
        svg += "<text class=\"name\"" + world_at(p.x, p.y, p.z) + " x=\"" + number(x) + "\" y=\"" +
               number(labels.place(x, eye.sy(v), p.name)) + "\" fill=\"#333333\">" + escaped(p.name) + "</text>\n";
    }
    svg += "<path class=\"crosshair\" d=\"M" + number(Eye::kWidth / 2 - 6) + " " + number(top + Eye::kHeight / 2) +
           " h12 M" + number(Eye::kWidth / 2) + " " + number(top + Eye::kHeight / 2 - 6) +
           " v12\" stroke=\"#00000080\"/>\n";
    svg += "</svg>\n";

    // The legend names what is drawn, in the colours it is drawn in.
    svg += "<g class=\"legend\">\n";
    // These pairs own their text, unlike the map's entries, so the list can grow while it is being
    // filled.
    std::vector<std::pair<std::string, std::string>> entries = {{"#969696", "wall"},
                                                                {"#c89b5a", "crate"},
                                                                {"#9fd8f0", "glass"},
                                                                {"#c0392b", "terrorist"},
                                                                {"#2e5fa8", "counter-terrorist"}};
    for (const BeamKind& kind : beam_kinds(scene))
        entries.push_back({colour_text(kind.r, kind.g, kind.b), kind.box ? "box beam" : "line beam"});
    entries.push_back({"#ff4040", "marker sprite (terrorist)"});
    entries.push_back({"#508cff", "marker sprite (counter-terrorist)"});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const double x = 10 + static_cast<double>(i % 3) * 210, y = legend_top + 10 + static_cast<double>(i / 3) * 20;
        svg += "<rect x=\"" + number(x) + "\" y=\"" + number(y - 6) + "\" width=\"14\" height=\"12\" fill=\"" +
               entries[i].first + "\"/><text x=\"" + number(x + 20) + "\" y=\"" + number(y + 4) + "\">" +
               escaped(entries[i].second) + "</text>\n";
    }
    svg += "<text x=\"10\" y=\"" + number(legend_top + 90) +
           "\" fill=\"#555555\">from the watched player's eyes, 90 degrees across; beams and markers where "
           "sent</text>\n";
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace sim
