// Flat shapes drawn as strokes: polylines in units of the swarm's 80 x 50
// grid of 4-pixel cells, y growing downwards.
#pragma once

#include <vector>

struct StrokePoint {
    double x;
    double y;
};
using Stroke = std::vector<StrokePoint>;
using StrokeShape = std::vector<Stroke>;

constexpr int SHAPE_GRID_W = 80;
constexpr int SHAPE_GRID_H = 50;
// Mode 13h pixels are 1.2 times taller than wide on a 4:3 screen: figures
// are widened by that much so that they look round there.
constexpr double SHAPE_PIXEL_ASPECT = 1.2;

// An arc of the ellipse about (cx, cy), angles in degrees, 0 = right, 90 = down.
Stroke stroke_arc(double cx, double cy, double rx, double ry, double from, double to);
// A rectangle with rounded corners, drawn clockwise from the top edge.
Stroke stroke_rounded_box(double x0, double y0, double x1, double y1, double r);
// A five-pointed star outline, point up, outer radius `outer` and inner
// radius outer * 0.42 (heights; widths are SHAPE_PIXEL_ASPECT times larger).
Stroke stroke_star(double cx, double cy, double outer);
// The classic heart curve, point down, scaled by k about (cx, cy) (heights;
// widths are SHAPE_PIXEL_ASPECT times larger).
Stroke stroke_heart(double cx, double cy, double k);
