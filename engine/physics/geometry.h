#pragma once
// Pure 2D geometry of the physics module: how a collider's shape, offset and size, seen through
// its object's transform, become a Box2D shape in the frame of the body that carries it.

#include <array>

#include "engine/host/transform_limits.h"
#include "platform/math.h"
#include "platform/physics.h"

namespace tarvok::engine {

// x' = a x + b y + tx, y' = c x + d y + ty: the picture-plane part of a 3D transform.
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Vec2 apply(Vec2 p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
  Vec2 applyLinear(Vec2 v) const { return {a * v.x + b * v.y, c * v.x + d * v.y}; }
  float det() const { return a * d - b * c; }
  friend bool operator==(const Affine2&, const Affine2&) = default;
};

Affine2 affineFromMatrix(const glm::mat4& m);

// A rigid placement (what a Box2D body can hold): position and angle in radians.
struct Frame2 {
  Vec2 position{0, 0};
  float angle = 0;
};

// The rigid part of a placement. The angle follows the image of the y axis, which a turn of 180°
// about y leaves alone, so that turn shows up as a mirror of x in what remains.
Frame2 rigidPart(const Affine2& m);
// inverse(frame) * m.
Affine2 relativeTo(const Frame2& frame, const Affine2& m);

// A collider's own description, before any transform.
struct ShapeDesc {
  ColliderShape kind = ColliderShape::Box;
  Vec2 offset{0, 0};
  Vec2 size{1, 1};  // box and capsule
  float radius = 0.5f;  // circle
  CapsuleDirection direction = CapsuleDirection::Vertical;
  friend bool operator==(const ShapeDesc&, const ShapeDesc&) = default;
};

// A convex polygon (counter-clockwise) or a circle, in body coordinates.
struct ShapeGeometry {
  bool circle = false;
  Vec2 center{0, 0};
  float radius = 0;
  int count = 0;
  std::array<Vec2, 8> vertices{};
};

// Shapes smaller than this in any direction are grown to it, so that Box2D gets a valid shape.
inline constexpr float kMinShapeExtent = 0.001f;
// Where physics reads a transform, its positions are kept within kMaxCoordinate and its scale
// parts within kMaxLinear; shape points and radii within kMaxShapeExtent of their body. So a
// shape's mass and inertia stay finite, whatever code did to the transforms.
inline constexpr float kMaxLinear = 1e6f;
inline constexpr float kMaxShapeExtent = 4 * kMaxCoordinate;
// A shape reaches at least this fraction of its distance from its body's origin from its centre
// (a 1 m box may sit 200 m from its body), so that the body's inertia stays positive in floats.
inline constexpr float kMinExtentPerDistance = 5e-3f;

// The shape as seen through rel (the collider object's placement relative to its body). A circle
// scales by the larger axis scale; a capsule is an octagon around its true outline whose flat
// faces touch it at the ends and sides. A shape on a static body has no mass, so `massless` keeps
// it at its size wherever it sits (kMinExtentPerDistance is for inertia).
ShapeGeometry buildGeometry(const ShapeDesc& desc, const Affine2& rel, bool massless = false);

}  // namespace tarvok::engine
