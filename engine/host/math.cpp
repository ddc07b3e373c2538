#include "platform/math.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

namespace tarvok {

bool vectorsEqual(Vec2 a, Vec2 b) {
  const Vec2 d = a - b;
  return d.x * d.x + d.y * d.y < kVectorEqualitySquared;
}

bool vectorsEqual(Vec3 a, Vec3 b) {
  const Vec3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z < kVectorEqualitySquared;
}

namespace {
Quat axisAngle(float degrees, Vec3 axis) { return glm::angleAxis(glm::radians(degrees), axis); }

float normalizeDegrees(float d) {
  float r = std::fmod(d, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f - 1e-4f) r = 0;  // a rounding hair below a full turn reads as 0
  if (std::fabs(r) < 1e-4f) r = 0;
  return r;
}
}  // namespace

Quat quatFromEuler(Vec3 degrees) {
  // z first, then x, then y.
  return axisAngle(degrees.y, {0, 1, 0}) * axisAngle(degrees.x, {1, 0, 0}) * axisAngle(degrees.z, {0, 0, 1});
}

Vec3 eulerFromQuat(const Quat& qIn) {
  const Quat q = glm::normalize(qIn);
  // Rotation matrix of R = Ry * Rx * Rz; element m[col][row] in glm.
  const glm::mat3 m = glm::mat3_cast(q);
  // For Ry*Rx*Rz: m(1,2) (row 1, col 2) = -sin(x).
  const float sx = -m[2][1];
  float x, y, z;
  if (std::fabs(sx) < 0.99999f) {
    x = std::asin(sx);
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: x = ±90°, put the whole turn into y.
    x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {normalizeDegrees(glm::degrees(x)), normalizeDegrees(glm::degrees(y)), normalizeDegrees(glm::degrees(z))};
}

}  // namespace tarvok
