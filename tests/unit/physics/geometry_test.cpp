// Shapes through transforms, and the layer file's "ignore" list.

#include "engine/physics/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/collision_matrix.h"

namespace tarvok::engine {
namespace {

// Sums the cross product of each edge's two ends and halves it. The result is positive for
// counter-clockwise vertices and negative for clockwise ones, so one number checks both winding
// and size. The modulo joins the last vertex to the first.
float signedArea(const ShapeGeometry& g) {
  float a = 0;
  for (int i = 0; i < g.count; ++i) {
    const Vec2 p = g.vertices[i], q = g.vertices[(i + 1) % g.count];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

TEST(PhysicsGeometry, MirroredAndScaledShapesStayCounterClockwise) {
  // The determinant is -1, so vertices carried over in their old order would run clockwise.
  const Affine2 mirror{-1, 0, 0, 1, 0, 0};  // a turn of 180° about y
  const Affine2 squash{2, 0, 0, 0.5f, 0, 0};
  ShapeDesc box;
  box.size = {1, 2};
  box.offset = {0.5f, 0};
  for (const Affine2& rel : {Affine2{}, mirror, squash}) {
    const ShapeGeometry g = buildGeometry(box, rel);
    ASSERT_EQ(g.count, 4);
    EXPECT_GT(signedArea(g), 0);
    // The box covers 1 × 2 = 2, and a transform scales area by the size of its determinant. Here
    // mirror gives |-1| and squash 2 × 0.5 = 1, so the area stays 2.
    EXPECT_NEAR(signedArea(g), 2 * std::abs(rel.det()), 1e-5f);
  }
  // The offset mirrors with the shape.
  float minX = 10;
  // Half a unit wide on each side of 0.5, the box spans x from 0 to 1. Mirrored, it spans -1 to 0.
  for (const Vec2& v : buildGeometry(box, mirror).vertices) minX = std::min(minX, v.x);
  EXPECT_NEAR(minX, -1, 1e-6f);
}

TEST(PhysicsGeometry, CapsuleFlatFacesTouchItsTrueOutline) {
  ShapeDesc capsule;
  capsule.kind = ColliderShape::Capsule;
  capsule.size = {0.5f, 2};
  // The size is swapped along with the direction, so both capsules are 2 long and 0.5 wide and
  // must give the same two extents.
  for (CapsuleDirection d : {CapsuleDirection::Vertical, CapsuleDirection::Horizontal}) {
    capsule.direction = d;
    capsule.size = d == CapsuleDirection::Vertical ? Vec2(0.5f, 2) : Vec2(2, 0.5f);
    const ShapeGeometry g = buildGeometry(capsule, Affine2{});
    ASSERT_EQ(g.count, 8);
    EXPECT_GT(signedArea(g), 0);
    float maxAlong = 0, maxAcross = 0;
    for (const Vec2& v : g.vertices) {
      maxAlong = std::max(maxAlong, d == CapsuleDirection::Vertical ? v.y : v.x);
      maxAcross = std::max(maxAcross, d == CapsuleDirection::Vertical ? v.x : v.y);
    }
    EXPECT_NEAR(maxAlong, 1, 1e-5f);       // the end's flat face at half the length
    EXPECT_NEAR(maxAcross, 0.25f, 1e-5f);  // the sides at half the width
  }
}

TEST(PhysicsGeometry, CircleTakesTheLargerScaleAndZeroScaleKeepsASliver) {
  ShapeDesc circle;
  circle.kind = ColliderShape::Circle;
  circle.radius = 0.5f;
  circle.offset = {1, 0};
  const ShapeGeometry g = buildGeometry(circle, Affine2{-1, 0, 0, 3, 0, 0});
  // The scales are 1 and 3 in size, so the radius becomes 0.5 × 3 = 1.5, while the centre goes
  // from x = 1 to -1.
  EXPECT_NEAR(g.radius, 1.5f, 1e-6f);
  EXPECT_NEAR(g.center.x, -1, 1e-6f);
  ShapeDesc box;
  // The x scale of 0 would squeeze the box to a line, yet the polygon must keep some area.
  const ShapeGeometry flat = buildGeometry(box, Affine2{0, 0, 0, 1, 0, 0});
  EXPECT_GT(signedArea(flat), 0);
}

TEST(PhysicsGeometry, RigidPartSeesATurnAboutYAsAMirror) {
  const Affine2 turned{-1, 0, 0, 1, 3, 4};
  const Frame2 f = rigidPart(turned);
  EXPECT_EQ(f.position, Vec2(3, 4));
  // Seen in the plane, a half turn about y flips x only. The frame must therefore report no
  // rotation and leave the flip to the relative transform, where a is -1.
  EXPECT_NEAR(f.angle, 0, 1e-6f);
  const Affine2 rel = relativeTo(f, turned);
  EXPECT_NEAR(rel.a, -1, 1e-6f);
  // The frame has already taken the position (3, 4), so no offset is left over.
  EXPECT_NEAR(rel.tx, 0, 1e-6f);
}

struct MatrixCase {
  const char* json;
  const char* pointer;  // nullptr: accepted
};

TEST(PhysicsCollisionMatrix, IgnoreListAndItsErrors) {
  const std::vector<std::string> names{"Default", "Floor", "Enemy"};
  const CollisionMatrix m = CollisionMatrix::fromJson(Json::parse(R"({"ignore": [["Enemy", "Floor"]]})"), names);
  // Layer ids are positions in names, so Enemy is 2 and Floor is 1. One listed pair works in both
  // directions.
  EXPECT_FALSE(m.collides(2, 1));
  EXPECT_FALSE(m.collides(1, 2));
  EXPECT_TRUE(m.collides(2, 2));
  // Id 63 lies beyond the three names and still collides, as does any pair not on the list.
  EXPECT_TRUE(m.collides(0, 63));

  const MatrixCase cases[] = {
      {R"({"layers": []})", nullptr},
      {R"({"ignore": {}})", "/ignore"},
      {R"({"ignore": [["Enemy"]]})", "/ignore/0"},
      {R"({"ignore": [["Enemy", "Floor"], ["Enemy", "Ghost"]]})", "/ignore/1/1"},
  };
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      CollisionMatrix::fromJson(Json::parse(c.json), names);
      // Reached only if nothing was thrown, so a broken list that is accepted fails here.
      EXPECT_EQ(c.pointer, nullptr);
    } catch (const ContentError& e) {
      ASSERT_NE(c.pointer, nullptr) << e.what();
      EXPECT_EQ(e.pointer(), c.pointer);
    }
  }
}

}  // namespace
}  // namespace tarvok::engine
