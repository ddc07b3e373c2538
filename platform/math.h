#pragma once
// Vector, rotation and colour types shared by every layer.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace tarvok {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Quat = glm::quat;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

// Two 2D vectors are equal when the square of their distance is below the square of 0.00001.
inline constexpr float kVectorEqualitySquared = 9.99999944e-11f;
bool vectorsEqual(Vec2 a, Vec2 b);
bool vectorsEqual(Vec3 a, Vec3 b);

// Euler angles in degrees about x, y and z. A rotation applies z first, then x, then y, so that
// a turn of 180 about y mirrors whatever the z angle aims.
Quat quatFromEuler(Vec3 degrees);
// The inverse of quatFromEuler; each angle in [0, 360).
Vec3 eulerFromQuat(const Quat& q);

}  // namespace tarvok
