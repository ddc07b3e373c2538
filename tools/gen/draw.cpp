/*
 * Draws shapes, shading, dither patterns and small pixel text straight into an Image. Curved
 * shapes and polygons test pixel centres, at +0.5 in x and y, and blend the pixels that pass, with
 * no smoothing at the edges. Simple shapes hand over to general ones: circles to ellipses,
 * capsules to tapers, triangles to polygons. Outline and rim light are applied to a finished
 * drawing, as they look at which pixels are already opaque. Text is built from filled rectangles,
 * so it is clipped in the same way as they are.
 */
#include "draw.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvok::gen {

// The loop bounds are cut to the image, so a rectangle may lie partly or wholly outside: y = -3
// with h = 5 fills rows 0 and 1. A zero or negative size draws nothing.
void fillRect(Image& img, int x, int y, int w, int h, Rgba c) {
  for (int j = std::max(0, y); j < std::min(img.height(), y + h); ++j)
    for (int i = std::max(0, x); i < std::min(img.width(), x + w); ++i) img.blend(i, j, c);
}

void strokeRect(Image& img, int x, int y, int w, int h, Rgba c) {
  fillRect(img, x, y, w, 1, c);
  fillRect(img, x, y + h - 1, w, 1, c);
  // The sides start one row down and are two rows shorter, so they skip the corners that the top
  // and bottom edges have drawn. A translucent colour would otherwise be darker or denser there.
  fillRect(img, x, y + 1, 1, h - 2, c);
  fillRect(img, x + w - 1, y + 1, 1, h - 2, c);
}

// Offsets are divided by the radii, which turns the test into one against a unit circle. With cx =
// 4 and rx = 4 the middle rows cover columns 0 to 7: the centre of column 0 is at -0.875 and that
// of column -1 at -1.125. The bounds follow the shape, not the image, so coordinates outside the
// image reach blend.
void fillEllipse(Image& img, float cx, float cy, float rx, float ry, Rgba c) {
  if (rx <= 0 || ry <= 0) return;
  const int x0 = int(std::floor(cx - rx)), x1 = int(std::ceil(cx + rx));
  const int y0 = int(std::floor(cy - ry)), y1 = int(std::ceil(cy + ry));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float dx = (float(x) + 0.5f - cx) / rx, dy = (float(y) + 0.5f - cy) / ry;
      if (dx * dx + dy * dy <= 1.0f) img.blend(x, y, c);
    }
}

void fillCircle(Image& img, float cx, float cy, float r, Rgba c) { fillEllipse(img, cx, cy, r, r, c); }

// Both radii are inclusive, and r1 alone sets the box to scan. With r0 at 0 or below, the ring
// becomes a full disc.
void ring(Image& img, float cx, float cy, float r0, float r1, Rgba c) {
  const int x0 = int(std::floor(cx - r1)), x1 = int(std::ceil(cx + r1));
  const int y0 = int(std::floor(cy - r1)), y1 = int(std::ceil(cy + r1));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy, d = std::sqrt(dx * dx + dy * dy);
      if (d >= r0 && d <= r1) img.blend(x, y, c);
    }
}

// Fills a stroke whose radius changes evenly from ra at a to rb at b. Each pixel is tested once
// against the whole stroke, so a translucent colour does not build up as it would with overlapping
// circles.
void taper(Image& img, Vec2 a, Vec2 b, float ra, float rb, Rgba c) {
  const float rmax = std::max(ra, rb);
  const int x0 = int(std::floor(std::min(a.x, b.x) - rmax)), x1 = int(std::ceil(std::max(a.x, b.x) + rmax));
  const int y0 = int(std::floor(std::min(a.y, b.y) - rmax)), y1 = int(std::ceil(std::max(a.y, b.y) + rmax));
  const Vec2 ab = b - a;
  const float len2 = ab.x * ab.x + ab.y * ab.y;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const Vec2 p{float(x) + 0.5f, float(y) + 0.5f};
      // t is the position along the segment of the point nearest to the pixel, and clamping it
      // gives the round ends. If a and b coincide, t stays 0, which avoids a division by zero and
      // leaves a circle of radius ra. From radius 4 to 2, the middle (t = 0.5) has radius 3.
      float t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0.f;
      t = std::clamp(t, 0.f, 1.f);
      const Vec2 q = a + ab * t;
      const float dx = p.x - q.x, dy = p.y - q.y, r = ra + (rb - ra) * t;
      if (dx * dx + dy * dy <= r * r) img.blend(x, y, c);
    }
}

void capsule(Image& img, Vec2 a, Vec2 b, float radius, Rgba c) { taper(img, a, b, radius, radius, c); }

// Bresenham's line, with both end points drawn. dy is kept negative so that one error term serves
// every direction. From (0,0) to (2,1), err starts at 2 - 1 = 1 and the pixels are (0,0), (1,1)
// and (2,1).
void line(Image& img, int x0, int y0, int x1, int y1, Rgba c) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    img.blend(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    // Both tests must use the error from before either step; that lets x and y move together on a
    // diagonal.
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

// Fills row by row with the even-odd rule, so overlapping parts of a self-crossing outline can
// stay empty. The last point is joined to the first, and fewer than three points draw nothing.
void fillPolygon(Image& img, const std::vector<Vec2>& pts, Rgba c) {
  if (pts.size() < 3) return;
  float ymin = pts[0].y, ymax = pts[0].y;
  for (auto& p : pts) ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
  std::vector<float> xs;
  for (int y = int(std::floor(ymin)); y <= int(std::ceil(ymax)); ++y) {
    const float sy = float(y) + 0.5f;
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      const Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
      // One end of an edge counts as on the row and the other does not, so a row through a vertex
      // where the outline passes on counts it once and crossings stay paired. Horizontal edges
      // never pass this test, which also keeps b.y - a.y from being zero below.
      if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
        xs.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
    }
    std::sort(xs.begin(), xs.end());
    // Sorted crossings are taken in pairs, and pixels whose centres lie between them are filled.
    // Crossings at 1.2 and 4.0 give columns 1 to 3, with centres 1.5 to 3.5.
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      for (int x = int(std::ceil(xs[i] - 0.5f)); x <= int(std::floor(xs[i + 1] - 0.5f)); ++x) img.blend(x, y, c);
  }
}

void fillTriangle(Image& img, Vec2 a, Vec2 b, Vec2 c, Rgba col) { fillPolygon(img, {a, b, c}, col); }

void outline(Image& img, Rgba c, bool diagonals) {
  // Neighbours are read from the untouched copy. Reading img would make fresh outline pixels count
  // as part of the shape, and the outline would spread across the image during the scan.
  Image src = img;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (src.opaque(x, y)) continue;
      bool touch = src.opaque(x - 1, y) || src.opaque(x + 1, y) || src.opaque(x, y - 1) || src.opaque(x, y + 1);
      if (!touch && diagonals)
        touch = src.opaque(x - 1, y - 1) || src.opaque(x + 1, y - 1) || src.opaque(x - 1, y + 1) ||
                src.opaque(x + 1, y + 1);
      // The outline replaces pixels that are not opaque and leaves the shape alone. The image does
      // not grow, so a shape needs a free margin to be outlined on all sides.
      if (touch) img.set(x, y, c);
    }
}

// Shades edge pixels as if lit from the upper left. The copy keeps the edge tests independent of
// pixels already changed.
void rimLight(Image& img, float light, float dark) {
  Image src = img;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const Rgba p = src.get(x, y);
      if (p.a == 0) continue;
      // The dark side is tested first, so a pixel exposed on both sides, as in a line one pixel
      // wide, gets dark and not light.
      if (!src.opaque(x + 1, y + 1) || !src.opaque(x + 1, y))
        img.set(x, y, shade(p, dark));
      else if (!src.opaque(x - 1, y - 1) || !src.opaque(x, y - 1))
        img.set(x, y, shade(p, light));
    }
}

void recolor(Image& img, Rgba from, Rgba to) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.get(x, y) == from) img.set(x, y, to);
}

// Thresholds repeat every 4 pixels and run from 0.5/16 to 15.5/16. They never reach 0 or 1, so an
// amount of 0 selects no pixel and 1 selects all of them.
float bayer(int x, int y) {
  static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (float(m[y & 3][x & 3]) + 0.5f) / 16.f;
}

void ditherGradient(Image& img, int x, int y, int w, int h, const std::vector<Rgba>& colors) {
  if (colors.empty() || h <= 0) return;
  for (int j = 0; j < h; ++j) {
    // t runs from 0 in the first row to the last colour's index in the last row. With three
    // colours and h = 5, row 1 has t = 0.5: half of its thresholds in the 4 x 4 pattern lie below
    // that and take the second colour. The max keeps a height of 1 from dividing by zero.
    const float t = colors.size() == 1 ? 0.f : float(j) / float(std::max(1, h - 1)) * float(colors.size() - 1);
    const int band = std::min(int(t), int(colors.size()) - 1);
    const float frac = t - float(band);
    for (int i = 0; i < w; ++i) {
      // In the last row band is already the last colour, so the next one is held at the same index
      // to stay inside the vector.
      const int next = std::min(band + 1, int(colors.size()) - 1);
      img.set(x + i, y + j, frac > bayer(x + i, y + j) ? colors[size_t(next)] : colors[size_t(band)]);
    }
  }
}

void ditherFill(Image& img, int x, int y, int w, int h, Rgba c, float amount) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (bayer(i, j) < amount) img.blend(i, j, c);
}

namespace {

// Seven rows from top to bottom, with '#' for a drawn pixel. drawText reads five characters of
// each row, so a row must not be shorter.
struct Glyph {
  char ch;
  std::array<const char*, 7> rows;
};

// clang-format off
const Glyph kGlyphs[] = {
  {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
  {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
  {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
  {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
  {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
  {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
  {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
  {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
  {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
  {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
  {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
  {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
  {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
  {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
  {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
  {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
  {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
  {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
  {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
  {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
  {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
  {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
  {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
  {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
  {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
  {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
  {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
  {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
  {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
  {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
  {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
  {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
  {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
  {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
  {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
  {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
  {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
  {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
  {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
  {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
  {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
  {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
  {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
  {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
  {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
  {'%', {"##  #", "##  #", "   # ", "  #  ", " #   ", "#  ##", "#  ##"}},
  {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
  {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
  {'*', {"     ", "     ", "#   #", " # # ", "  #  ", " # # ", "#   #"}},
  {'<', {"   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "}},
  {'>', {" #   ", "  #  ", "   # ", "    #", "   # ", "  #  ", " #   "}},
  {'\'', {"  #  ", "  #  ", "     ", "     ", "     ", "     ", "     "}},
  {'=', {"     ", "     ", "#####", "     ", "#####", "     ", "     "}},
};
// clang-format on

const Glyph* findGlyph(char c) {
  // The table has capitals only, so small letters are drawn as capitals. Characters without an
  // entry, the space among them, give nullptr.
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  for (const auto& g : kGlyphs)
    if (g.ch == c) return &g;
  return nullptr;
}

}  // namespace

// Each character takes 5 px plus a gap of 1, and the gap after the last one is dropped: "AB" is 2
// * 6 - 1 = 11 px wide, or 22 at scale 2. The empty string is handled apart, as the formula would
// give -1.
int textWidth(std::string_view s, int scale) { return s.empty() ? 0 : (int(s.size()) * 6 - 1) * scale; }

void drawText(Image& img, int x, int y, std::string_view s, Rgba c, int scale) {
  for (size_t i = 0; i < s.size(); ++i) {
    const Glyph* g = findGlyph(s[i]);
    // The position comes from the index i, so a skipped character still leaves its blank cell and
    // the width agrees with textWidth.
    if (!g) continue;
    for (int r = 0; r < 7; ++r)
      for (int k = 0; k < 5; ++k)
        if (g->rows[size_t(r)][k] == '#') fillRect(img, x + (int(i) * 6 + k) * scale, y + r * scale, scale, scale, c);
  }
}

void drawTextOutlined(Image& img, int x, int y, std::string_view s, Rgba c, Rgba outlineColor, int scale) {
  // The text gets its own layer because outline works on every opaque pixel it finds and would
  // also trace what is already in img. The margin of scale pixels on each side leaves room for the
  // outline: "AB" at scale 2 needs 26 x 18.
  Image layer(textWidth(s, scale) + 2 * scale, 7 * scale + 2 * scale);
  drawText(layer, scale, scale, s, c, scale);
  // Each pass adds one pixel, so the outline is as thick as one font pixel. Later passes grow from
  // the earlier ones, which requires an outlineColor that counts as opaque.
  for (int i = 0; i < scale; ++i) outline(layer, outlineColor, true);
  // Shifting back by the margin puts the letters at (x, y), just where drawText would, with the
  // outline outside them.
  img.blit(layer, x - scale, y - scale);
}

}  // namespace tarvok::gen
