#pragma once
// The ranges of the values physics works in. A content file with a value outside them is refused
// when it loads (with the file and place); a value set by code at run time is clamped into them,
// and one that is not a number leaves the old value. So Box2D never sees an infinity, and never
// aborts on one of its checks.

#include <algorithm>
#include <cmath>

#include "engine/host/transform_limits.h"
#include "platform/math.h"

namespace tarvok::engine::physics_limits {

inline constexpr float kMaxSpeed = 1e5f;         // m/s, each axis (a step moves a body 2 m at most)
inline constexpr float kMaxAngularSpeed = 1e7f;  // degrees per second
inline constexpr float kMaxGravity = 1e5f;       // m/s², each axis
inline constexpr float kMaxGravityScale = 1e3f;
inline constexpr float kMinMass = 1e-4f, kMaxMass = 1e9f;
inline constexpr float kMaxDamping = 1e6f;
inline constexpr float kMaxFriction = 1e3f;
inline constexpr float kMaxBounciness = 1e3f;
inline constexpr float kMaxForce = 1e12f;        // N (N·s for an impulse, N·m for a torque), each axis
inline constexpr float kMaxColliderSize = 1e5f;  // box and capsule size, circle radius (either sign)

inline float keep(float value, float lo, float hi, float previous) {
  return std::isnan(value) ? previous : std::clamp(value, lo, hi);
}
inline Vec2 keep(Vec2 value, float limit, Vec2 previous) {
  return {keep(value.x, -limit, limit, previous.x), keep(value.y, -limit, limit, previous.y)};
}

}  // namespace tarvok::engine::physics_limits
