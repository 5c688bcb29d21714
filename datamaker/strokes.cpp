/*
 * Samples arcs, rounded boxes, stars and hearts into polylines. The functions share no state and
 * each returns a new Stroke. Star and heart widen x by the pixel aspect themselves, while an arc
 * takes its radii as given.
 */
#include "datamaker/strokes.h"

#include <cmath>
#include <numbers>

Stroke stroke_arc(double cx, double cy, double rx, double ry, double from, double to)
{
    Stroke s;
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        const double a = (from + (to - from) * i / steps) * std::numbers::pi / 180;
        s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return s;
}

Stroke stroke_rounded_box(double x0, double y0, double x1, double y1, double r)
{
    Stroke s;
    auto add = [&s](const Stroke& part) { s.insert(s.end(), part.begin(), part.end()); };
    add(stroke_arc(x1 - r, y0 + r, r, r, -90, 0));
    add(stroke_arc(x1 - r, y1 - r, r, r, 0, 90));
    add(stroke_arc(x0 + r, y1 - r, r, r, 90, 180));
    add(stroke_arc(x0 + r, y0 + r, r, r, 180, 270));
    // The straight sides are the gaps between one arc's end and the next one's start; repeating
    // the first point draws the top edge and closes the outline.
    s.push_back(s.front());
    return s;
}

Stroke stroke_star(double cx, double cy, double outer)
{
    const double inner = outer * 0.42;
    Stroke s;
    for (int i = 0; i <= 10; ++i) {
        const double a = (-90 + 36 * i) * std::numbers::pi / 180;
        const double radius = i % 2 == 0 ? outer : inner;
        s.push_back({cx + SHAPE_PIXEL_ASPECT * radius * std::cos(a), cy + radius * std::sin(a)});
    }
    return s;
}

Stroke stroke_heart(double cx, double cy, double k)
{
    Stroke s;
    const int steps = 400;
    for (int i = 0; i <= steps; ++i) {
        const double t = 2 * std::numbers::pi * i / steps;
        const double hx = 16 * std::pow(std::sin(t), 3);
        const double hy = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) -
                          std::cos(4 * t);
        // hy is subtracted because y grows downwards: t = 0 gives hy = 5, the notch, and t = pi
        // gives -17, the tip.
        s.push_back({cx + SHAPE_PIXEL_ASPECT * k * hx, cy - k * hy});
    }
    return s;
}
