#pragma once
// The drawing library of the art generators: filled shapes, outlines, rim light, dithering and text.
// Coordinates are pixels with y down; shapes are sampled at pixel centres, so they stay crisp.
#include <string_view>
#include <vector>

#include "image.h"

namespace tarvok::gen {

struct Vec2 {
  float x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }

void fillRect(Image& img, int x, int y, int w, int h, Rgba c);
void strokeRect(Image& img, int x, int y, int w, int h, Rgba c);
void fillCircle(Image& img, float cx, float cy, float r, Rgba c);
void fillEllipse(Image& img, float cx, float cy, float rx, float ry, Rgba c);
void ring(Image& img, float cx, float cy, float r0, float r1, Rgba c);
// A round-ended thick segment: a limb, a pipe, a chain link.
void capsule(Image& img, Vec2 a, Vec2 b, float radius, Rgba c);
// A tapered segment, radius ra at a and rb at b.
void taper(Image& img, Vec2 a, Vec2 b, float ra, float rb, Rgba c);
void line(Image& img, int x0, int y0, int x1, int y1, Rgba c);
// Even-odd scanline fill.
void fillPolygon(Image& img, const std::vector<Vec2>& pts, Rgba c);
void fillTriangle(Image& img, Vec2 a, Vec2 b, Vec2 c, Rgba col);

// Paints every transparent pixel that touches an opaque one (4-neighbours) with c: the dark outline.
void outline(Image& img, Rgba c, bool diagonals = false);
// Lightens opaque pixels whose upper-left neighbour is empty and darkens those whose lower-right is:
// a cheap light from the upper left that makes flat shapes read as volumes.
void rimLight(Image& img, float light = 1.25f, float dark = 0.72f);
// Replaces every pixel of colour `from` by `to`.
void recolor(Image& img, Rgba from, Rgba to);

// 4x4 ordered dither threshold in 0..1 for a pixel.
float bayer(int x, int y);
// Fills with a vertical gradient through the given colours, dithered between bands.
void ditherGradient(Image& img, int x, int y, int w, int h, const std::vector<Rgba>& colors);
// Fills the pixels where bayer < amount with c (amount 0..1): a dithered veil.
void ditherFill(Image& img, int x, int y, int w, int h, Rgba c, float amount);

// The built-in 5x7 pixel font (upper case; lower case is drawn as upper case).
int textWidth(std::string_view s, int scale = 1);
void drawText(Image& img, int x, int y, std::string_view s, Rgba c, int scale = 1);
// Text with a one-pixel (times scale) dark outline.
void drawTextOutlined(Image& img, int x, int y, std::string_view s, Rgba c, Rgba outlineColor, int scale = 1);

}  // namespace tarvok::gen
