#include "engine/physics/geometry.h"

#include <algorithm>
#include <cmath>

namespace tarvok::engine {

namespace {
// Transforms set by code may hold anything; physics takes them within its range.
float within(float v, float limit) { return std::isnan(v) ? 0.0f : std::clamp(v, -limit, limit); }
}  // namespace

Affine2 affineFromMatrix(const glm::mat4& m) {
  // glm is column-major: m[column][row].
  return Affine2{within(m[0][0], kMaxLinear), within(m[1][0], kMaxLinear),     within(m[0][1], kMaxLinear),
                 within(m[1][1], kMaxLinear), within(m[3][0], kMaxCoordinate), within(m[3][1], kMaxCoordinate)};
}

Frame2 rigidPart(const Affine2& m) {
  Frame2 f;
  f.position = {m.tx, m.ty};
  // Image of the y axis is (b, d); angle of a rotation that takes (0, 1) there.
  if (m.b != 0 || m.d != 0) f.angle = std::atan2(-m.b, m.d);
  return f;
}

Affine2 relativeTo(const Frame2& frame, const Affine2& m) {
  const float cs = std::cos(frame.angle), sn = std::sin(frame.angle);
  // R(-angle) * (m - position)
  Affine2 r;
  r.a = cs * m.a + sn * m.c;
  r.b = cs * m.b + sn * m.d;
  r.c = -sn * m.a + cs * m.c;
  r.d = -sn * m.b + cs * m.d;
  const float px = m.tx - frame.position.x, py = m.ty - frame.position.y;
  r.tx = cs * px + sn * py;
  r.ty = -sn * px + cs * py;
  return r;
}

namespace {

void finishPolygon(ShapeGeometry& g, const Affine2& rel) {
  // A mirror reverses the winding; Box2D wants counter-clockwise.
  if (rel.det() < 0) std::reverse(g.vertices.begin(), g.vertices.begin() + g.count);
}

// Local outline of a capsule before the transform: eight points, counter-clockwise.
void capsuleOutline(ShapeGeometry& g, const ShapeDesc& s) {
  const bool vertical = s.direction == CapsuleDirection::Vertical;
  const float w = std::max(vertical ? s.size.x : s.size.y, kMinShapeExtent);
  const float h = std::max(vertical ? s.size.y : s.size.x, kMinShapeExtent);
  const float r = w * 0.5f;
  const float core = std::max(h * 0.5f - r, 0.0f);
  const float outer = r / std::cos(0.39269908f);  // corners of the octagon around a circle of r
  constexpr float kPi = 3.14159265f;
  for (int i = 0; i < 8; ++i) {
    const float ang = -3 * kPi / 8 + i * kPi / 4;  // -67.5°, -22.5°, 22.5°, ...: counter-clockwise
    Vec2 p{outer * std::cos(ang), outer * std::sin(ang)};
    p.y += p.y >= 0 ? core : -core;
    if (!vertical) p = Vec2{-p.y, p.x};
    g.vertices[i] = p + s.offset;
  }
  g.count = 8;
}

// Box2D takes a body's inertia about its origin and subtracts the part from the distance to the
// centre of mass, in floats: for a shape small next to its distance from the body, nothing is
// left and Box2D aborts. Such a shape is grown about its centre until it is large enough.
void keepAwayFromTheBodyInProportion(ShapeGeometry& g) {
  Vec2 c{0, 0};
  for (int i = 0; i < g.count; ++i) c += g.vertices[i];
  c /= static_cast<float>(g.count);
  float reach = 0;
  for (int i = 0; i < g.count; ++i) reach = std::max(reach, glm::length(g.vertices[i] - c));
  const float least = kMinExtentPerDistance * glm::length(c);
  if (reach >= least || reach <= 0) return;
  for (int i = 0; i < g.count; ++i) g.vertices[i] = c + (g.vertices[i] - c) * (least / reach);
}

}  // namespace

ShapeGeometry buildGeometry(const ShapeDesc& s, const Affine2& rel, bool massless) {
  ShapeGeometry g;
  switch (s.kind) {
    case ColliderShape::Circle: {
      g.circle = true;
      g.center = rel.apply(s.offset);
      const float sx = std::hypot(rel.a, rel.c), sy = std::hypot(rel.b, rel.d);
      g.center = {within(g.center.x, kMaxShapeExtent), within(g.center.y, kMaxShapeExtent)};
      g.radius = std::clamp(std::abs(s.radius) * std::max(sx, sy), kMinShapeExtent, kMaxShapeExtent);
      if (!massless) g.radius = std::max(g.radius, kMinExtentPerDistance * std::hypot(g.center.x, g.center.y));
      return g;
    }
    case ColliderShape::Box: {
      const float hx = std::max(std::abs(s.size.x), kMinShapeExtent) * 0.5f;
      const float hy = std::max(std::abs(s.size.y), kMinShapeExtent) * 0.5f;
      const Vec2 corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
      for (int i = 0; i < 4; ++i) g.vertices[i] = corners[i] + s.offset;
      g.count = 4;
      break;
    }
    case ColliderShape::Capsule:
      capsuleOutline(g, s);
      break;
  }
  for (int i = 0; i < g.count; ++i) {
    const Vec2 v = rel.apply(g.vertices[i]);
    g.vertices[i] = {within(v.x, kMaxShapeExtent), within(v.y, kMaxShapeExtent)};
  }
  // A zero scale flattens the shape; keep a sliver so Box2D stays valid.
  const float area2 = std::abs(rel.det());
  if (area2 < kMinShapeExtent * kMinShapeExtent) {
    const Vec2 at = rel.apply(s.offset);
    const Vec2 c{within(at.x, kMaxShapeExtent), within(at.y, kMaxShapeExtent)};
    const float e = kMinShapeExtent * 0.5f;
    const Vec2 sliver[4] = {{-e, -e}, {e, -e}, {e, e}, {-e, e}};
    for (int i = 0; i < 4; ++i) g.vertices[i] = c + sliver[i];
    g.count = 4;
  }
  if (!massless) keepAwayFromTheBodyInProportion(g);
  if (area2 >= kMinShapeExtent * kMinShapeExtent) finishPolygon(g, rel);
  return g;
}

}  // namespace tarvok::engine
